#pragma once

#include <ostream>

#include "foundation/String.h"

// Lets test failures show a String as its UTF-8 text.
inline void PrintTo(const String& s, std::ostream* os) {
    *os << '"' << s.toUtf8Bytes() << '"';
}
