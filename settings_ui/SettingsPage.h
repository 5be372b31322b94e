#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "gui/Form.h"

class CheckItem;
class ChoiceList;
class EditField;
class SettingsOwner;
class Slider;
class Widget;

// The integer a text field or a drop-down value stands for: blanks, an
// optional sign and the decimal digits that follow; 0 without digits. A
// value beyond the 32-bit range is clamped to its nearest end.
int32_t SettingsNumber(const String& text);

// The value a drop-down of (value, label) entries stores: the selected
// entry's, or stored unchanged when the list shows none of its entries (the
// setting held a value the page does not offer).
String StoredChoice(const ChoiceList& list, const String& stored);

// The pattern of a settings page: a full-screen form built from the current
// settings values, one content row per control. OK (255) reads the controls
// into the settings, saves the settings file, applies what must show at
// once and goes back to the menu; cancel (254) goes back and stores nothing.
// A page's constructor adds its rows and ends with row 0 selected. A page
// never deletes itself: the menu that opened it does. GUI thread only.
class SettingsPage : public Form {
  public:
    static constexpr int OkCommand = 255;
    static constexpr int CancelCommand = 254;

    // owner may be null (no application side, as in tests).
    SettingsPage(FormManager* formManager, SettingsOwner* owner, int titleLangId);
    ~SettingsPage() override;

    int onCommand(int id) override;

  protected:
    // Reads every control into its settings value.
    virtual void store() = 0;
    // What must show at once, after saving; nothing by default.
    virtual void applyNow() {}

    SettingsOwner* owner() const { return owner_; }
    // What OK does before it goes back: the controls into the settings,
    // saved and applied.
    void apply();
    // The owner when a main form exists, else null.
    SettingsOwner* mainForm() const;

    // Controls appended as the next content row, owned by the page.
    CheckItem* addCheck(const String& text, bool checked);
    ChoiceList* addChoice(const String& caption);
    EditField* addEdit(const String& caption, const String& text, int inputMode, int lines = 1);
    Slider* addSlider(const String& caption, int value);
    // A widget the page owns, for rows added later or by the page itself.
    template <class W>
    W* keep(std::unique_ptr<W> widget) {
        W* raw = widget.get();
        owned_.push_back(std::move(widget));
        return raw;
    }

  private:
    SettingsOwner* owner_;
    // Out of the content panel before they go (the destructor's body).
    std::vector<std::unique_ptr<Widget>> owned_;
};
