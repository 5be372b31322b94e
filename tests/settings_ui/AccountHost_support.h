#pragma once

#include <memory>
#include <vector>

#include "data/Settings.h"
#include "settings_ui/AccountPageHost.h"
#include "settings_ui/AccountSettingsForm.h"
#include "tests/settings_ui/SettingsFixture_support.h"

// The account page's host as the application gives it: the account rules of
// the start-up, the prefix table and the language files delivered. Starting
// the main form is written down with the settings at that moment, and the
// page is deleted at the next turn of the loop, as the start-up does.
class AccountHost : public AccountPageHost {
  public:
    AccountNote check(const AccountFields& fields) override;
    void store(const AccountFields& fields) override;
    void showMainForm() override;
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
};
