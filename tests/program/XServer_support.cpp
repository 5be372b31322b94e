/*
 * Starts a virtual X server as a child process, connects to it, and drives and inspects the
 * windows on it, optionally with a window manager as a second child. Keys and taps go in through
 * the test extension, so they reach whichever window the server would give real input. Windows are
 * found afresh for each step: window() takes the largest mapped child of the root, findClient()
 * the largest window that carries a process id, mapped or not. A failed start leaves display_ null
 * and a reason in error_; the lookups then give 0 and the steps built on them do nothing or fail.
 */
#include "XServer_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/gui/PaintBuffer.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 800;
constexpr int kStartWaitMs = 10000;
constexpr int kKeyGapMs = 30;
constexpr int kManagerWaitMs = 10000;
// How often a wait for the ping's answer asks whether its time is up.
constexpr int kPingLookMs = 20;

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

// A request that fails (a window gone meanwhile) fails the step that made
// it, not the whole test program as Xlib's own handler would.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The first item of a window's property of 32-bit items; false without it.
bool cardinal(Display* d, Window window, const char* name, long* out) {
    // Any property type is accepted, because the properties read through here differ in type. A
    // missing property still returns Success, with format 0 and no data, so the check on the data
    // decides. *out stays untouched on false, so callers keep the value they set beforehand.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(d, name, False);
    if (XGetWindowProperty(d, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
        return false;
    }
    // Xlib hands 32-bit items over as an array of long, even where long has 64 bits, hence the
    // cast to long below.
    const bool got = data != nullptr && format == 32 && count == 1;
    if (got) {
        *out = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return got;
}

// The window of pid with the largest area under window, at most depth levels down.
void findByPid(Display* d, Window window, long pid, int depth, Window* found, long* largest) {
    // The map state is not tested, so an iconified window is found too; activate() and map()
    // depend on that. Input-only windows are passed over. The best result is shared through found
    // and largest across the whole recursion, so the caller must start them at 0, and a found of 0
    // afterwards means no match. Of equal areas the first one visited stays.
    long owner = 0;
    XWindowAttributes attributes;
    if (cardinal(d, window, "_NET_WM_PID", &owner) && owner == pid &&
        XGetWindowAttributes(d, window, &attributes) != 0 && attributes.c_class == InputOutput &&
        long(attributes.width) * attributes.height > *largest) {
        *largest = long(attributes.width) * attributes.height;
        *found = window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > 0 && XQueryTree(d, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            findByPid(d, children[i], pid, depth - 1, found, largest);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
}

}  // namespace

XServer::XServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        error_ = "no pipe for the display number";
        return;
    }
    // The write end stays open across the exec, so Xvfb can be told its number and write to it.
    const std::string fd = std::to_string(pipeEnds[1]);
    const std::string screen =
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    serverPid_ = fork();
    if (serverPid_ == 0) {
        close(pipeEnds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when the exec fails. _exit skips the exit handlers and the stdio buffers
        // copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent must drop its own write end: without that, the read below would never see the end
    // of the pipe if Xvfb died before writing, and would block for good. The same end of file
    // covers a failed fork.
    close(pipeEnds[1]);
    // Xvfb writes the display number it took once it listens.
    std::string number;
    char c = 0;
    // Reads up to the newline: "99\n" becomes the display name ":99".
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (serverPid_ < 0 || number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    // The handler holds for the whole process, and must be in place before the first request that
    // may fail.
    XSetErrorHandler(ignoreError);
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
        // Closing and clearing display_ makes a server without the extension look like no server
        // to the other methods, so no key or tap is tried on it.
        XCloseDisplay(display(display_));
        display_ = nullptr;
    }
}

XServer::~XServer() {
    // The pids are tested for being above 0 because kill with -1 would signal every process the
    // user may signal; -1 is what a failed fork or a failed manager start leaves here. The manager
    // ends before its server, and each waitpid reaps the child so that no zombie remains.
    if (managerPid_ > 0) {
        kill(managerPid_, SIGTERM);
        int status = 0;
        waitpid(managerPid_, &status, 0);
    }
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
    // The children come in stacking order from the bottom up, and only a strictly larger area
    // replaces the choice, so of two equal windows the lower one is returned.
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

bool XServer::key(const std::string& keyName) {
    // An unknown key name gives NoSymbol, which press() reports as a failure.
    return press(XStringToKeysym(keyName.c_str()), keyName);
}

bool XServer::type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 character tells its length, and the mask keeps its payload
        // bits. For "é" (C3 A9) the length is 2, C3 & 1F is 3, and 3 << 6 | 29 gives E9, a Latin-1
        // keysym. For "€" (E2 82 AC) the result is 20AC, so the keysym is 0x10020AC.
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        const std::string character = text.substr(i, length);
        i += length;
        // Latin-1 characters are keysyms of their own number, the others
        // of theirs above 0x1000000; control characters are the keys'.
        const KeySym keysym = c == '\n'   ? XK_Return
                              : c == '\b' ? XK_BackSpace
                              : c == '\t' ? XK_Tab
                              : (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)
                                  ? KeySym(c)
                                  : KeySym(0x1000000 + c);
        // Typing stops at the first character that no key gives; the ones before it have already
        // been sent.
        if (!press(keysym, "the character '" + character + "'")) {
            return false;
        }
    }
    return true;
}

// The key that gives keysym on its first level, else on its second (Shift).
bool XServer::press(unsigned long keysym, const std::string& what) {
    // Returns false in every case, so that a caller can report and leave in one statement.
    const auto failed = [&](const std::string& why) {
        if (keyFailure_) {
            keyFailure_(why);
        } else {
            std::fprintf(stderr, "%s\n", why.c_str());
        }
        return false;
    };
    if (display_ == nullptr) {
        return failed("no X server to press " + what + " on");
    }
    Display* d = display(display_);
    int first = 0;
    int last = 0;
    XDisplayKeycodes(d, &first, &last);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
    KeyCode code = 0;
    bool shift = false;
    // The level is the outer loop, so a key that gives the keysym without Shift wins over a
    // shifted one with a lower code. The limit by perCode keeps level 1 from reading into the next
    // key's entries when there is one keysym per key.
    for (int level = 0; level < std::min(perCode, 2) && code == 0; ++level) {
        for (int k = first; k <= last && code == 0; ++k) {
            // Unused places in the map hold NoSymbol, so an unknown keysym would match one of them
            // without this test. With first 8 and 7 keysyms per key, key 38 on level 1 is entry 30
            // * 7 + 1 = 211.
            if (keysym != NoSymbol && map[(k - first) * perCode + level] == keysym) {
                code = static_cast<KeyCode>(k);
                shift = level == 1;
            }
        }
    }
    if (map != nullptr) {
        XFree(map);
    }
    if (code == 0) {
        return failed("no key of the X server's map gives " + what);
    }
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    // Shift goes down before the key and up after it; left down, it would change the keys that
    // follow.
    if (shift) {
        XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) {
        XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    }
    // Waits until the server has processed the events, not just until they are sent.
    XSync(d, False);
    if (keyGap_) {
        pause(kKeyGapMs);
    }
    return true;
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
    // x and y count from the window's corner, while the faked motion takes screen coordinates.
    XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &screenX, &screenY, &child);
    XTestFakeMotionEvent(d, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    if (keyGap_) {
        pause(kKeyGapMs);
    }
}

bool XServer::expose() {
    Window target = window();
    if (target == 0) {
        return false;
    }
    Display* d = display(display_);
    // A width and height of 0 reach to the window's edges, and True asks for Expose events, so the
    // program has to paint again.
    XClearArea(d, target, 0, 0, 0, 0, True);
    XSync(d, False);
    return true;
}

bool XServer::ping(pid_t pid, const std::function<bool()>& expired) {
    const Window client = findClient(pid);
    if (client == 0) {
        return false;
    }
    Display* d = display(display_);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The answer comes to the root window, as to a window manager.
    XSelectInput(d, root, SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    // Each ping has its own number, so a late answer to an earlier ping is not taken for this
    // one's.
    event.xclient.data.l[1] = ++pings_;
    event.xclient.data.l[2] = static_cast<long>(client);
    XSendEvent(d, client, False, NoEventMask, &event);
    XFlush(d);
    for (;;) {
        // What else the root window tells is of no interest here.
        while (XPending(d) > 0) {
            XEvent answer;
            XNextEvent(d, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                answer.xclient.data.l[0] == static_cast<long>(ping) &&
                answer.xclient.data.l[1] == pings_) {
                return true;
            }
        }
        // Asked only after the queue is drained, so an answer that has already arrived counts even
        // when the time is up.
        if (expired()) {
            return false;
        }
        pollfd fd = {ConnectionNumber(d), POLLIN, 0};
        // Xlib may already have read events off the connection, which poll would not see; waiting
        // is right only because XPending has just returned 0. The short timeout lets expired() be
        // asked again without any traffic.
        poll(&fd, 1, kPingLookMs);
    }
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
    // The server refuses this for a window that is unmapped or partly off the screen; with errors
    // ignored, that arrives here as a null image.
    XImage* image =
        XGetImage(d, target, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    out.resize(attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // Keeps the 24 colour bits, which the screen's depth of 24 provides, and leaves the
            // top byte 0.
            out.data()[static_cast<size_t>(y) * attributes.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return true;
}

bool XServer::startWindowManager() {
    if (display_ == nullptr) {
        return false;
    }
    managerPid_ = fork();
    if (managerPid_ == 0) {
        // The package's own settings, whatever the user running the tests keeps.
        setenv("DISPLAY", name_.c_str(), 1);
        // The manager's output goes nowhere, so it does not mix with the tests' own.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execlp("openbox", "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // A window manager that runs names itself on the root window.
    Display* d = display(display_);
    long check = 0;
    for (int waited = 0; waited < kManagerWaitMs; waited += 100) {
        if (cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", &check)) {
            return true;
        }
        int status = 0;
        // WNOHANG only looks: it returns the pid once the manager has ended, and reaps it. The pid
        // is then set to -1 so that the destructor does not signal a number the system may have
        // given to another process. After a plain timeout the pid stays, and the destructor ends
        // the manager.
        if (managerPid_ < 0 || waitpid(managerPid_, &status, WNOHANG) == managerPid_) {
            managerPid_ = -1;
            break;
        }
        pause(100);
    }
    error_ = "the window manager (openbox) did not start within 10 s";
    return false;
}

unsigned long XServer::findClient(pid_t pid) {
    if (display_ == nullptr) {
        return 0;
    }
    Display* d = display(display_);
    Window found = 0;
    long largest = 0;
    // The root is level 0, so a depth of 2 covers its children and theirs, which finds a client
    // both directly under the root and inside a window manager's frame.
    findByPid(d, DefaultRootWindow(d), pid, 2, &found, &largest);
    return found;
}

XServer::ClientWindow XServer::clientWindow(pid_t pid) {
    ClientWindow result;
    const Window client = findClient(pid);
    XWindowAttributes attributes;
    if (client == 0 || XGetWindowAttributes(display(display_), client, &attributes) == 0) {
        return result;
    }
    Display* d = display(display_);
    result.found = true;
    result.viewable = attributes.map_state == IsViewable;
    // Without a WM_STATE property the state keeps its default.
    cardinal(d, client, "WM_STATE", &result.state);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // The focus may sit on a window inside the client's: walk up from it.
    for (int depth = 0; focus > PointerRoot && depth < 8 && !result.focused; ++depth) {
        result.focused = focus == client;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, focus, &root, &parent, &children, &count) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        focus = parent == root ? 0 : parent;
    }
    Window child = 0;
    // The attributes' own position is relative to the parent, which may be a frame, so the
    // client's corner is translated to the root instead.
    XTranslateCoordinates(d, client, DefaultRootWindow(d), 0, 0, &result.x, &result.y, &child);
    result.width = attributes.width;
    result.height = attributes.height;
    XTextProperty name{};
    if (XGetWMName(d, client, &name) != 0 && name.value != nullptr) {
        result.title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
    }
    return result;
}

void XServer::activate(pid_t pid) {
    const Window client = findClient(pid);
    if (client == 0) {
        return;
    }
    Display* d = display(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with these masks, the message reaches the window manager, which listens
    // there; the client itself does not get it.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(d, False);
}

void XServer::map(pid_t pid) {
    if (const Window client = findClient(pid)) {
        // Where a window manager has claimed the parent's map requests, the server passes this on
        // to it instead of mapping the window itself.
        XMapWindow(display(display_), client);
        XSync(display(display_), False);
    }
}

int XServer::screenWidth() const {
    return kScreenWidth;
}

int XServer::screenHeight() const {
    return kScreenHeight;
}
