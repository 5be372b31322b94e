#pragma once

#include <memory>
#include <vector>

#include "app/StartupAccountHost.h"
#include "data/Settings.h"
#include "settings_ui/AccountSettingsForm.h"
#include "tests/settings_ui/SettingsFixture_support.h"

// The account page's host of the start-up, its account rules, prefix table
// and language files as they are. Starting the main form is written down
// with the settings at that moment, and the page is deleted at the next turn
// of the loop, as the start-up does; the settings menu's owner is a fake.
class AccountHost : public StartupAccountHost {
  public:
    AccountHost() : StartupAccountHost([this] { recordMainForm(); }) {}

    void store(const AccountFields& fields) override;
    SettingsOwner* settingsOwner() override { return &owner; }

    FakeSettingsOwner owner;
    int stores = 0;
    // The settings each time the main form was asked for.
    std::vector<Settings> mainForms;
    // Deleted when the main form is made.
    std::unique_ptr<AccountSettingsForm>* page = nullptr;
    // Deletes the page inside the call, the harshest a host can be: the page
    // must not touch itself after asking (ASan sees it).
    bool deleteAtOnce = false;

  private:
    void recordMainForm();
};
