#pragma once

#include <functional>

#include "foundation/String.h"

// The small UTF-8 text files of the stores, read and written whole.

// Calls line(text) for every line of the file (CR LF ends a line), each
// trimmed of blanks; false when the file cannot be opened.
bool ForEachTrimmedLine(const String& path, const std::function<void(const String&)>& line);

// Replaces the file's content with the text in UTF-8; false when it cannot be
// opened or written.
bool WriteTextFile(const String& path, const String& text);
