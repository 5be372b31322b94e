/*
 * Records, as short strings in call order, what the settings pages ask of their owner, and reads
 * the settings file back for comparison. A test hands the fake to a page as its owner, presses
 * keys and compares the recorded list with the one it expects.
 */
#pragma once

#include <string>
#include <vector>

#include "data/Settings.h"
#include "settings_ui/SettingsOwner.h"
#include "tests/screens/ScreenFixture_support.h"

// Writes down what the settings pages ask of the application's side.
class FakeSettingsOwner : public SettingsOwner {
  public:
    bool hasMainForm() override { return mainForm; }
    void reload() override { calls.push_back("reload"); }
    void setHeaderVisible(bool visible) override {
        calls.push_back(visible ? "header shown" : "header hidden");
    }
    void setMainSoftkeys() override { calls.push_back("soft keys"); }
    void layOutToScreen() override { calls.push_back("layout"); }
    void applyFonts() override { calls.push_back("fonts"); }
    void applyNotifyPosition() override { calls.push_back("notify position"); }
    void addTrafficCounters() override { calls.push_back("traffic"); }
    AccountPageHost* accountPageHost() override { return account; }

    // Empties the list as it returns it, so a second check sees only later calls.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    // False stands for an application that has no main form yet.
    bool mainForm = true;
    AccountPageHost* account = nullptr;
    std::vector<std::string> calls;
};

// The settings as the settings file holds them now.
Settings SavedSettings();
