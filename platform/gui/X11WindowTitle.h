#pragma once

#include <string>

struct SDL_Window;

// The two title properties of an X window, written so that every reader
// sees the same title whatever the program's locale: _NET_WM_NAME as the
// UTF-8 bytes, and the legacy WM_NAME as ICCCM wants it, ISO 8859-1 STRING
// when the title fits it, else COMPOUND_TEXT. SDL converts the title through
// the locale, which leaves _NET_WM_NAME unchanged for a title the C locale
// cannot hold and labels UTF-8 bytes as ISO 8859-1 in WM_NAME.
class X11WindowTitle {
  public:
    struct Legacy {
        bool compound = false;  // COMPOUND_TEXT; else STRING
        std::string bytes;
    };

    // WM_NAME for a UTF-8 title. Latin-1 characters stay as single bytes
    // (the initial state of compound text holds them too); any other runs
    // become UTF-8 segments (ESC % G ... ESC % @). Control characters other
    // than tab and newline, which neither type allows, are left out.
    static Legacy legacyName(const std::string& utf8);

    // Writes both properties when window is an X11 window; nothing on other
    // video drivers. Returns once the display server has them.
    static void set(SDL_Window* window, const std::string& utf8);
};
