#pragma once

#include <memory>
#include <string>

#include "gui/Form.h"
#include "gui/KeyCode.h"
#include "settings_ui/SettingsForm.h"
#include "tests/settings_ui/SettingsFixture_support.h"

// The settings menu as the main form opens it (account rows listed), its
// pages opened through their rows and driven with keys and taps the way a
// user does.
class PagesFixture {
  public:
    PagesFixture();
    ~PagesFixture();

    // Chooses the menu row of key and returns the page it opened.
    Form& open(const char* key);
    Form& page() { return *page_; }
    bool pageShown() { return screens.ui.gui.forms->current() == page_; }
    void ok() { screens.ui.key(KeyCode::SoftLeft); }
    void cancel() { screens.ui.key(KeyCode::SoftRight); }

    // Fire on a row: a check box toggles.
    void toggle(int row);
    // Opens the drop-down of a row and chooses the entry shown as label.
    void choose(int row, const String& label);
    // Empties the text field of a row and types text.
    void retype(int row, const std::u16string& text);
    // Moves the slider of a row by steps of 10 (negative: to the left).
    void slide(int row, int steps);

    ScreenFixture screens;
    FakeSettingsOwner owner;
    std::unique_ptr<SettingsForm> menu;

  private:
    Form* page_ = nullptr;
};

// The text the settings file holds for key; "<none>" when the key is missing.
std::string StoredText(const std::string& key);
// The whole settings file.
std::string SettingsFileText();
