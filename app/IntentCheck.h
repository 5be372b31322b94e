#pragma once

#include <functional>
#include <string>

#include "foundation/String.h"

class FormManager;
class MainForm;
class Screen;

// Checks that the program does what the user asked, beyond not crashing:
// a command of the main form's menu (the contact's card, its removal, its
// new name, its move to a group) acts on the contact chosen when that menu
// opened, the list on screen never stands scrolled past its end, and Back
// leaves every screen but the main one (it neither stays nor sends the
// window away there). Run at
// the end of each round of the UI thread's loop (MainWindow::setRoundWatch);
// the chosen contact is read from the screen's own widgets, the open chat's
// or the list's selected row, not from what the main form holds for its
// commands. UI thread only.
class IntentCheck {
  public:
    // form: the main form once there is one (null before).
    IntentCheck(FormManager& forms, std::function<MainForm*()> form)
        : forms_(forms), form_(std::move(form)) {}

    // What the round just ended did wrong, in words; empty when nothing.
    // input: whether the round handled a key or the pen.
    std::string afterRound(bool input);

    // With ZEL_INTENT_CHECK=1 in the environment, runs the check after
    // every round of the window's loop and ends the program at the first
    // fault, with a line "intent: " and the fault on standard error.
    static void InstallFromEnvironment(FormManager& forms, std::function<MainForm*()> form);

    // The address of the contact or room the main form shows chosen: the
    // open chat's, else the selected row's; empty when none.
    static String ChosenContact(MainForm& form);
    // The current screen's list scrolled past its end, in words; empty when
    // it is within its ends or there is none.
    static std::string ListPastItsEnd(FormManager& forms);

  private:
    std::string actedOnChosen(MainForm& form);

    FormManager& forms_;
    std::function<MainForm*()> form_;
    // As the round before left them.
    bool menuWasOpen_ = false;
    Screen* screen_ = nullptr;
    // The contact chosen when the main form's menu last opened.
    String chosen_;
};
