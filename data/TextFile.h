#pragma once

#include <functional>

#include "foundation/String.h"
#include "foundation/WholeFile.h"

// The small files of the stores, read and written whole.

// Calls line(text) for every line of the UTF-8 file (CR LF ends a line), each
// trimmed of blanks; false when the file cannot be opened.
bool ForEachTrimmedLine(const String& path, const std::function<void(const String&)>& line);

// Splits "key<TAB>value" at the first TAB, both sides trimmed of blanks; false
// when there is no TAB or a side is empty.
bool SplitTabLine(const String& line, String& key, String& value);

// Replaces the file with the text in UTF-8 through WholeFileWriter: the old
// file stays whole when the write fails.
WriteResult WriteTextFile(const String& path, const String& text);

// A fresh name beside path for a file that is about to replace it.
String TemporaryPathFor(const String& path);
