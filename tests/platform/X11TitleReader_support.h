#pragma once

#include <optional>
#include <string>

// Reads the title properties of this process's window as another client of
// the display does (a window manager, a task bar), over a connection of its
// own. Xlib stays in its .cpp: its macros (Expose, KeyPress, None) would
// clash with the toolkit's names.
class X11TitleReader {
  public:
    struct Property {
        std::string type;  // the type atom's name; empty when unset
        std::string bytes;
    };

    X11TitleReader();
    ~X11TitleReader();
    X11TitleReader(const X11TitleReader&) = delete;
    X11TitleReader& operator=(const X11TitleReader&) = delete;

    // Looks for the window whose _NET_WM_PID is ours, under a frame or not.
    bool findOurs();
    Property property(const char* name);
    // Compound text as UTF-8, by Xlib's own decoder under a UTF-8 locale;
    // nullopt when it cannot decode it.
    std::optional<std::string> decodeCompound(const Property& property);

  private:
    unsigned long find(unsigned long under);
    Property propertyOf(unsigned long window, const char* name);

    void* display_;
    unsigned long window_ = 0;
};
