#include "XServer_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/gui/PaintBuffer.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 800;
constexpr int kStartWaitMs = 10000;
constexpr int kKeyGapMs = 30;

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

XServer::XServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        error_ = "no pipe for the display number";
        return;
    }
    const std::string fd = std::to_string(pipeEnds[1]);
    const std::string screen =
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    serverPid_ = fork();
    if (serverPid_ == 0) {
        close(pipeEnds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    // Xvfb writes the display number it took once it listens.
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (serverPid_ < 0 || number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    for (int waited = 0; display_ == nullptr && waited < kStartWaitMs; waited += 100) {
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) {
            pause(100);
        }
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (display_ == nullptr) {
        error_ = "cannot open the display " + name_;
    } else if (!XTestQueryExtension(display(display_), &event, &error, &major, &minor)) {
        error_ = "the display has no test extension";
        XCloseDisplay(display(display_));
        display_ = nullptr;
    }
}

XServer::~XServer() {
    if (display_ != nullptr) {
        XCloseDisplay(display(display_));
    }
    if (serverPid_ > 0) {
        kill(serverPid_, SIGTERM);
        int status = 0;
        waitpid(serverPid_, &status, 0);
    }
}

// The largest mapped top-level window: the program's (no window manager
// runs, so it is a child of the root).
unsigned long XServer::window() {
    if (display_ == nullptr) {
        return 0;
    }
    Display* d = display(display_);
    Window root = DefaultRootWindow(d);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    long largest = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                long area = long(attributes.width) * attributes.height;
                if (area > largest) {
                    largest = area;
                    found = children[i];
                }
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool XServer::hasWindow() {
    return window() != 0;
}

void XServer::key(const std::string& keyName, bool shift) {
    if (display_ == nullptr) {
        return;
    }
    Display* d = display(display_);
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keyName.c_str()));
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (code == 0) {
        return;
    }
    if (shift) {
        XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) {
        XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    }
    XSync(d, False);
    pause(kKeyGapMs);
}

void XServer::type(const std::string& text) {
    for (char c : text) {
        if (c == ' ') {
            key("space");
        } else if (c == '.') {
            key("period");
        } else {
            bool upper = c >= 'A' && c <= 'Z';
            key(std::string(1, upper ? char(c - 'A' + 'a') : c), upper);
        }
    }
}

void XServer::tap(int x, int y) {
    Window target = window();
    if (target == 0) {
        return;
    }
    Display* d = display(display_);
    int screenX = 0;
    int screenY = 0;
    Window child = 0;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &screenX, &screenY, &child);
    XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    pause(kKeyGapMs);
}

bool XServer::expose() {
    Window target = window();
    if (target == 0) {
        return false;
    }
    Display* d = display(display_);
    XClearArea(d, target, 0, 0, 0, 0, True);
    XSync(d, False);
    return true;
}

bool XServer::screenshot(PaintBuffer& out) {
    Window target = window();
    if (target == 0) {
        return false;
    }
    Display* d = display(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, target, &attributes) == 0) {
        return false;
    }
    XImage* image =
        XGetImage(d, target, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    out.resize(attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            out.data()[static_cast<size_t>(y) * attributes.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return true;
}
