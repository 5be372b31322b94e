#pragma once

#include <atomic>
#include <functional>

class AccountPageHost;

// The application's side of the settings menu and its pages: the main form
// implements it, and so does whatever opens the account page before a main
// form exists. GUI thread only.
class SettingsOwner {
  public:
    virtual ~SettingsOwner() = default;

    // False before the main form is made (the menu opened from the account
    // page); the main-form steps below are skipped then.
    virtual bool hasMainForm() = 0;
    // The main form's steps after a page's values changed.
    virtual void reload() = 0;
    virtual void setHeaderVisible(bool visible) = 0;
    virtual void setMainSoftkeys() = 0;
    virtual void layOutToScreen() = 0;
    virtual void applyFonts() = 0;
    virtual void applyNotifyPosition() = 0;
    // Adds the running connection's byte counts to the stored totals; needs
    // no main form.
    virtual void addTrafficCounters() = 0;
    // What an account page opened from the menu checks and stores with; null
    // leaves the menu's account row without a page.
    virtual AccountPageHost* accountPageHost() = 0;
    // A forced measuring pass over the call engine's relay servers for the
    // connectivity test, stopping early once cancel is set; empty without a
    // main form (the test then shows the stored measurements). The servers
    // outlive every page of the menu.
    using RelayProbe = std::function<void(const std::atomic<bool>& cancel)>;
    virtual RelayProbe relayProbe() { return {}; }
};
