#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

class PaintBuffer;

// A virtual X display of its own (Xvfb on the first free display number) and
// a client of it that acts as the user does: key presses and pointer clicks
// through the server's test extension, which reach the program as real input,
// and screenshots of the program's window. Gone, with its server, at the end.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Whether the server runs and answers; why not, when it does not.
    bool running() const { return display_ != nullptr; }
    const std::string& error() const { return error_; }
    // ":N", for the program's DISPLAY.
    const std::string& name() const { return name_; }
    // The X server's process, which passes every key and answer on.
    pid_t serverPid() const { return serverPid_; }

    // Whether a top-level window is mapped (the program's).
    bool hasWindow();
    // Presses and releases the key of an X key name ("Escape", "F1", "Down",
    // "Return", "a", "asterisk") as a keyboard with the server's key map
    // does: Shift held when the name is on the shifted level of its key (on
    // a US map '*' and '#' are Shift+8 and Shift+3). False, told to the
    // failure handler and nothing sent, when no key of the map gives the name.
    bool key(const std::string& keyName);
    // Types the UTF-8 text character by character, each as key() sends it;
    // false, told to the failure handler, at the first character no key of
    // the map gives (the ones before it are sent).
    bool type(const std::string& text);
    // Where a key that cannot be sent is told: standard error unless set (a
    // test makes it a failure).
    void setKeyFailure(std::function<void(const std::string&)> handler) {
        keyFailure_ = std::move(handler);
    }
    // A tap with the first button at (x, y) of the program's window.
    void tap(int x, int y);
    // Asks the program to paint its window again, as when a window over it
    // went away (an Expose event); false without a window.
    bool expose();
    // Without a gap after each key and tap: for a caller that waits for the
    // program itself (ping) instead.
    void setKeyGap(bool gap) { keyGap_ = gap; }
    // Sends the window of pid the window manager's ping (_NET_WM_PING) and
    // waits for its answer until expired() holds: the program has then read
    // every event sent to it before, in order. False without an answer, or
    // without a window of pid.
    bool ping(pid_t pid, const std::function<bool()>& expired);
    // The program's window as the server shows it; false without one.
    bool screenshot(PaintBuffer& out);

    // Starts a window manager (openbox) on the display, ended with the
    // server; false, with error() set, when none came up.
    bool startWindowManager();

    // The top-level window of a process (by _NET_WM_PID), as the window
    // manager and a desktop's task bar see it.
    struct ClientWindow {
        bool found = false;
        bool viewable = false;  // mapped, with its frame
        // WM_STATE: 0 withdrawn (or no window manager), 1 normal, 3 iconic.
        long state = 0;
        bool focused = false;  // the keyboard's focus on it or inside it
        int x = 0;             // the client area's place on the screen
        int y = 0;
        int width = 0;
        int height = 0;
        std::string title;  // WM_NAME
    };
    ClientWindow clientWindow(pid_t pid);
    // Asks the window manager to activate the process's window, as a task
    // bar or a pager does (_NET_ACTIVE_WINDOW).
    void activate(pid_t pid);
    // Maps the process's window, as a tool that shows windows does.
    void map(pid_t pid);
    int screenWidth() const;
    int screenHeight() const;

  private:
    unsigned long window();
    bool press(unsigned long keysym, const std::string& what);
    unsigned long findClient(pid_t pid);

    std::string name_;
    std::string error_;
    int serverPid_ = -1;
    int managerPid_ = -1;
    void* display_ = nullptr;  // the Xlib Display
    bool keyGap_ = true;
    std::function<void(const std::string&)> keyFailure_;
    long pings_ = 0;  // the last ping's number, which its answer carries back
};
