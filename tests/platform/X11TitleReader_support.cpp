#include "X11TitleReader_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <clocale>

namespace {

Display* Of(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

X11TitleReader::X11TitleReader() : display_(XOpenDisplay(nullptr)) {}

X11TitleReader::~X11TitleReader() {
    if (display_ != nullptr) {
        XCloseDisplay(Of(display_));
    }
}

bool X11TitleReader::findOurs() {
    window_ = display_ == nullptr ? 0 : find(DefaultRootWindow(Of(display_)));
    return window_ != 0;
}

X11TitleReader::Property X11TitleReader::property(const char* name) {
    return propertyOf(window_, name);
}

X11TitleReader::Property X11TitleReader::propertyOf(unsigned long window, const char* name) {
    Property result;
    Display* display = Of(display_);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return result;
    }
    if (type != 0) {
        char* typeName = XGetAtomName(display, type);
        result.type = typeName;
        XFree(typeName);
    }
    // Items of format 32 come as longs.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    result.bytes.assign(reinterpret_cast<char*>(data), count * unit);
    XFree(data);
    return result;
}

std::optional<std::string> X11TitleReader::decodeCompound(const Property& property) {
    Display* display = Of(display_);
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    XTextProperty text;
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(property.bytes.data()));
    text.encoding = XInternAtom(display, "COMPOUND_TEXT", False);
    text.format = 8;
    text.nitems = property.bytes.size();
    char** list = nullptr;
    int count = 0;
    std::optional<std::string> result;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) == Success && count == 1) {
        result = list[0];
    }
    if (list != nullptr) {
        XFreeStringList(list);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
}

unsigned long X11TitleReader::find(unsigned long under) {
    const Property pid = propertyOf(under, "_NET_WM_PID");
    if (pid.type == "CARDINAL" && pid.bytes.size() >= sizeof(long) &&
        *reinterpret_cast<const long*>(pid.bytes.data()) == getpid()) {
        return under;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(Of(display_), under, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            found = find(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}
