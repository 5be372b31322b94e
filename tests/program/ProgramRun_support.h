#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BusyDeadline_support.h"
#include "XServer_support.h"
#include "tests/gui/GuiFixture_support.h"

// The real program (tools/zelvorant-gui of this build, or the one the
// environment's ZEL_TEST_PROGRAM names) started on a display of its own as
// a user starts it, with the user folder given; what is on screen read back
// from its screenshots and its text dump (ZEL_TEXT_DUMP). Ended with the run.
class ProgramRun {
  public:
    // platform: "PocketPC" or "SmartPhone"; env: more variables for the
    // program (an empty value leaves one out); args: more options, after
    // the run's own (a later option wins).
    ProgramRun(XServer& x, const std::string& home, const std::string& platform,
               const std::map<std::string, std::string>& env,
               const std::vector<std::string>& args = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits at most ms for the program to end by itself; its exit code, or
    // -1 when it still runs (or ended by a signal).
    int waitExit(int ms);
    // How the program ended ("killed by signal 11", "exited with status 0");
    // empty while it runs.
    std::string ended();
    // Whether it ended by a signal, a failure status or a sanitizer's abort.
    bool crashed();
    // The first sanitizer report in its output ("ERROR: AddressSanitizer...",
    // "runtime error: ..."), from its line on; empty when there is none.
    std::string sanitizerReport() const;
    const std::string& platform() const { return platform_; }
    // The program's HOME, a folder of the run's own.
    std::string home() const { return scratch_.file("home"); }
    XServer& x() { return x_; }

    // The texts of the last frame painted (drawing order; the soft-key
    // labels last, as "soft-key: " lines), and how many frames were painted.
    std::vector<std::string> texts() const;
    int frames() const;
    // What the program wrote to its standard output and error so far.
    std::string log() const;
    // The title bar's text: the first text painted.
    std::string title() const;
    std::string softKey(bool right) const;
    // Whether some text on screen holds part.
    bool shows(const std::string& part) const;
    // Waits (the program running on) until done() holds; at most ms of the
    // time in which the program and its display were not kept from a CPU
    // (BusyDeadline), asking every pollMs.
    bool waitFor(const std::function<bool()>& done, int ms, int pollMs = 50) const;
    // The bound of a wait for the program, its display and its peers: ms,
    // stretched by the time they wait for a CPU.
    BusyDeadline deadline(int ms) const;
    // The processes the program's answers wait on besides itself and its
    // display (its server), asked anew at each wait.
    void setPeers(std::function<std::vector<pid_t>()> peers) { peers_ = std::move(peers); }
    // Waits until a frame after the frames-th is painted; at most ms.
    bool waitForFrameAfter(int frames, int ms) const;
    // Waits until no frame has been painted for quietMs, at most ms, both as
    // waitFor counts them.
    void settle(int quietMs = 400, int ms = 5000) const;
    // Waits until the program has handled every key and tap sent to it so
    // far and painted what they changed: it answered a ping sent after them,
    // then came back to its wait for events. At most ms as waitFor counts
    // them; false when it did not within them (lastWait says how long that
    // was), or ended.
    bool caughtUp(int ms);
    const std::string& lastWait() const { return lastWait_; }

    // The window as the display shows it, saved as <name>.png in the test
    // output folder; the path, empty when there is no window.
    std::string screenshot(const std::string& name);
    // The screenshot against tests/reference/program-<name>-<W>x<H>.png (see
    // Reference_support.h; ZEL_REFRESH_REFERENCES=1 rewrites it).
    testing::AssertionResult matchesReference(const std::string& name);

  private:
    // Whether the program's UI thread waits for its next event or timer.
    bool waitingForEvents() const;

    XServer& x_;
    std::string platform_;
    ScratchFolder scratch_;
    pid_t pid_ = 0;
    bool reaped_ = false;
    int status_ = 0;        // its wait status, once reaped
    std::string log_;       // the program's output, in the test output folder
    std::string lastWait_;  // the last caughtUp that ran out: how long it took
    std::function<std::vector<pid_t>()> peers_;
};

// Where the program's screenshots go: the test output folder.
std::string ProgramOutputFolder();
