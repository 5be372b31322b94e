#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoPeers_support.h"
#include "ProgramRun_support.h"
#include "XServer_support.h"

// What a test asks of the demo beyond its peers and its display.
struct DemoSetup {
    std::map<std::string, std::string> env;  // more variables for the program
    bool windowManager = false;              // a window manager on the display
    bool started = true;                     // the program started at once
};

// The demo's peers, a display and the program signed in to the demo, as a
// user's desktop has it: every start of the program on the display shares
// one lock folder, so a second start finds the running copy.
struct Demo {
    explicit Demo(const std::string& platform, DemoSetup setup = DemoSetup());
    // Why the run cannot go on; empty when it can.
    std::string problem() const;
    // A start of the program as its user starts it; env adds to the setup's
    // (an empty value leaves one out), args come after the run's own.
    std::unique_ptr<ProgramRun> start(const std::vector<std::string>& args = {},
                                      const std::map<std::string, std::string>& env = {});
    // Ends the program and starts it again on the same display, on the user
    // folder as the demo made it (what the program changed there is gone)
    // and the account's password on the server as the demo made it.
    void restart();

    std::string platform;
    std::map<std::string, std::string> env;
    DemoPeers peers;
    XServer x;
    std::unique_ptr<ProgramRun> program;

  private:
    ScratchFolder scratch_;  // the lock folder, and a copy of the demo's user folder as made
    bool ready_ = false;
};

// How long the program may take over the keys sent to it before a test
// calls it hung (ProgramRun::caughtUp): a key takes tens of milliseconds, a
// loaded machine may stretch that a lot.
constexpr int kCaughtUpMs = 10000;
// How long a submenu may come after the key that opened it.
constexpr int kSubmenuMs = 2000;

// The texts, one to a line, for a test's message.
std::string Joined(const std::vector<std::string>& texts);
std::vector<std::string> WithoutSoftKeys(const std::vector<std::string>& texts);
// What a menu added to the screen: the texts after those the screen had
// before (a menu is painted over the form, last).
std::vector<std::string> Added(const std::vector<std::string>& before,
                               const std::vector<std::string>& after);
// Opens the menu of the soft key (X key name "F1" or "F2") and chooses the
// item at the end of labels (the items' texts, a submenu's after its item)
// by the arrow keys; false, the menus closed again, when one is missing.
bool ChooseFromMenu(ProgramRun& program, const std::string& key,
                    const std::vector<std::string>& labels);
