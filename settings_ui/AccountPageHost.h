#pragma once

#include <memory>

#include "foundation/String.h"

class Form;
class FormManager;
class SettingsOwner;

// What the account page holds when the user confirms it, as typed.
struct AccountFields {
    String type;
    String username;
    String password;
    String confirmation;
    String phone;
};

// The first thing wrong with the fields: the language string of the note and
// the content row of the field it goes under; langId 0 when nothing is.
struct AccountNote {
    int langId = 0;
    int row = 0;
};

// The application's side of the account page: the account rules, the
// settings and the start of the main form live there. GUI thread only.
class AccountPageHost {
  public:
    virtual ~AccountPageHost() = default;

    virtual AccountNote check(const AccountFields& fields) = 0;
    // Stores checked fields in the settings, loads a language the new
    // account switched to and saves the settings file.
    virtual void store(const AccountFields& fields) = 0;
    // Marks the account as changed and makes a new main form that connects.
    // The page that asks may be deleted by it, so it must not run before the
    // next turn of the loop.
    virtual void showMainForm() = 0;
    // The side the settings menu and the connection page opened from the
    // account page report to.
    virtual SettingsOwner* settingsOwner() = 0;
    // The about screen, made with formManager: the program's own unless a
    // host has another.
    virtual std::unique_ptr<Form> makeAboutForm(FormManager* formManager);
};
