#pragma once

#include "foundation/Timer.h"
#include "gui/EditField.h"
#include "gui/Form.h"

class CommandListener;

// Asks for one line or a few lines of text: a titled form whose content is
// one edit field, as tall as the screen allows unless it asks for one line,
// under a prompt saying what to type when the owner gives one. The owner sets
// the soft keys and their commands and reads text() when its command arrives.
// UI thread only.
class InputDialog : public Form {
  public:
    static constexpr int TimerBaseId = 581;
    static constexpr int FocusDelayMs = 100;

    InputDialog(FormManager* formManager, CommandListener* listener, const String& title,
                const String& initialText, int inputMode);
    ~InputDialog() override;

    String text() { return field_.getText(); }
    void setText(const String& text) { field_.setText(text); }
    EditField& getField() { return field_; }
    // What to type, as the field's caption, and a hint under it (empty: none);
    // a one-line answer gets a one-line field.
    void setPrompt(const String& prompt, const String& hint, bool oneLine);
    // Says in the note line, in red, why the owner did not take the text.
    void refuse(const String& why);

    void onSizeChanged(int width, int height) override;
    // Selects the field once the dialog is current, which shows its edit.
    void onTimer(int baseId, std::int64_t instance) override;

  private:
    EditField field_;
    Timer timer_;
    bool oneLine_ = false;
};
