#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoPeers_support.h"
#include "ProgramRun_support.h"
#include "XServer_support.h"

// The demo's peers, a display and the program signed in to the demo.
struct Demo {
    explicit Demo(const std::string& platform, std::map<std::string, std::string> env = {});
    // Why the run cannot go on; empty when it can.
    std::string problem() const;
    // Ends the program and starts it again on the same display, on the user
    // folder as the demo made it (what the program changed there is gone).
    void restart();

    std::string platform;
    std::map<std::string, std::string> env;
    DemoPeers peers;
    XServer x;
    std::unique_ptr<ProgramRun> program;

  private:
    ScratchFolder saved_;  // a copy of the demo's user folder, as made
};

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
