/*
 * Writes an X11 window's title straight into its two name properties through Xlib, with the
 * display and window handle taken from SDL. The legacy bytes come from one pass over the UTF-8
 * that switches between single Latin-1 bytes and escaped UTF-8 runs, and whether such a run
 * occurred decides the property's type.
 */
#include "platform/gui/X11WindowTitle.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Continuation bytes have the form 10xxxxxx: 0xA9 matches, the lead byte 0xC3 does not.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Tab and newline are the only controls either type allows.
bool IsAllowedControl(unsigned code) {
    return code == '\t' || code == '\n';
}

void Replace(Display* display, Window window, const char* property, Atom type,
             const std::string& bytes) {
    XChangeProperty(display, window, XInternAtom(display, property, False), type, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

}  // namespace

X11WindowTitle::Legacy X11WindowTitle::legacyName(const std::string& utf8) {
    static const std::string kToUtf8 = "\x1B%G";
    static const std::string kFromUtf8 = "\x1B%@";
    Legacy out;
    std::string text;
    bool inUtf8 = false;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t end = i + 1;
        while (end < utf8.size() && IsContinuation(static_cast<unsigned char>(utf8[end]))) {
            ++end;
        }
        unsigned latin1 = 0x100;  // none
        if (lead < 0x80) {
            latin1 = lead;
        } else if ((lead == 0xC2 || lead == 0xC3) && end == i + 2) {
            // Leads C2 and C3 cover 0x80 to 0xFF: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            latin1 = ((lead & 0x03u) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        }
        const bool control = latin1 < 0x20 || (latin1 >= 0x7F && latin1 < 0xA0);
        // Skipped before the segment switch, so a dropped control never splits a run, and an ESC
        // in the title cannot be read as the start of an escape sequence.
        if (control && !IsAllowedControl(latin1)) {
            i = end;
            continue;
        }
        const bool fits = latin1 < 0x100;
        // Equal means the current segment is wrong for this character, so an escape is written
        // only where a run begins or ends.
        if (fits == inUtf8) {
            text += fits ? kFromUtf8 : kToUtf8;
            inUtf8 = !fits;
        }
        if (fits) {
            text += static_cast<char>(latin1);
        } else {
            out.compound = true;
            text.append(utf8, i, end - i);
        }
        i = end;
    }
    // A title ending in a UTF-8 run still has its segment closed.
    if (inUtf8) {
        text += kFromUtf8;
    }
    out.bytes = std::move(text);
    return out;
}

void X11WindowTitle::set(SDL_Window* window, const std::string& utf8) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to know which layout the caller was built with, so it
    // is filled in before the call.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Legacy legacy = legacyName(utf8);
    Replace(display, xwindow, "WM_NAME",
            legacy.compound ? XInternAtom(display, "COMPOUND_TEXT", False) : XA_STRING,
            legacy.bytes);
    Replace(display, xwindow, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False), utf8);
    // Whoever reads the title next, on any connection, reads this one.
    XSync(display, False);
}
