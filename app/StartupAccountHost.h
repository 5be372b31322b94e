#pragma once

#include <functional>
#include <memory>

#include "foundation/String.h"
#include "settings_ui/AccountPageHost.h"
#include "settings_ui/SettingsOwner.h"

// Whether the language has its file among the delivered ones.
bool HasLanguageFile(const String& code);

// The application's side of the account page: the account rules, the
// settings file and the start of the main form; and the settings menu's
// owner while the page is open without a main form. GUI thread only.
class StartupAccountHost : public AccountPageHost, public SettingsOwner {
  public:
    // showMainForm: makes a new main form that connects, at the next turn
    // of the loop, for an account that changed.
    explicit StartupAccountHost(std::function<void()> showMainForm)
        : showMainForm_(std::move(showMainForm)) {}

    // AccountPageHost
    AccountNote check(const AccountFields& fields) override;
    void store(const AccountFields& fields) override;
    void showMainForm() override { showMainForm_(); }
    SettingsOwner* settingsOwner() override { return this; }

    // SettingsOwner: the main-form steps are skipped, there being none.
    bool hasMainForm() override { return false; }
    void reload() override {}
    void setHeaderVisible(bool) override {}
    void setMainSoftkeys() override {}
    void layOutToScreen() override {}
    void applyFonts() override {}
    void applyNotifyPosition() override {}
    // No connection runs without a main form; a running one counts its own.
    void addTrafficCounters() override;
    AccountPageHost* accountPageHost() override { return this; }

  private:
    std::function<void()> showMainForm_;
};
