#pragma once

#include <vector>

#include "foundation/Files.h"
#include "foundation/String.h"
#include "foundation/Utf8Decoder.h"

// Reads a UTF-8 text file line by line. Only CR LF ends a line: a lone LF or
// CR stays in the line's text. A byte-order mark is kept, as U+FEFF at the
// start of the first line. Malformed UTF-8 never fails; it decodes leniently.
class LineReader {
  public:
    // capacity: the first size of the line buffer in units; it doubles for
    // longer lines.
    explicit LineReader(int capacity);

    // Closes any open file and opens path; 0 or -1.
    int Open(const String& path);
    // True and the next line without its CR LF, or false at the end of the
    // file. A file that ends with CR LF gives no empty line after it.
    bool ReadLine(String& line);
    void Close() { file_.close(); }

  private:
    Utf8Decoder decoder_{1024};
    FileReader file_;
    std::vector<char16_t> units_;
    int start_ = 0;    // first held unit
    int length_ = -1;  // held units; -1 once the file is exhausted
};
