#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Files.h"
#include "foundation/String.h"

// Reads a UTF-8 text file from its end, one line at a time: the last line
// first. Only CR LF ends a line. Used to show the newest chat history first
// without reading whole files.
class ReverseLineReader {
  public:
    // capacity: the first size of the byte buffer; it doubles for longer
    // lines. maxLine above 0: a longer line is given cut to its first
    // maxLine bytes (at a character's start), and the buffer stops growing
    // at about twice that.
    explicit ReverseLineReader(int capacity, int maxLine = 0);

    // Closes any open file and opens path; 0 or -1.
    int Open(const String& path);
    // True and the line before the one returned last, without its CR LF, or
    // false once the start of the file has been passed. A file that ends with
    // CR LF gives an empty line first.
    bool ReadLine(String& line);
    void Close() { file_.close(); }
    // The bytes of the file before the line returned last: what is still to
    // be read back.
    int64_t Unread() const { return length_ < 0 ? 0 : file_.position() + length_; }

  private:
    FileTailReader file_;
    // The line's first bytes, at most maxLine_ of them, ending before a
    // character that does not fit.
    int lineLength(const uint8_t* line, int count) const;

    std::vector<uint8_t> bytes_;
    int maxLine_ = 0;
    int start_ = 0;    // first held byte
    int length_ = -1;  // held bytes; -1 once the file is exhausted
};
