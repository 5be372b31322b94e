#pragma once

#include "gui/ChoiceList.h"
#include "gui/CommandListener.h"
#include "gui/EditField.h"
#include "gui/Form.h"

// The own presence: a show, a status text and a priority, filled with the
// values in use. The form sends nothing itself: its OK command goes to the
// target, which reads the three values back and sets the presence; back
// returns to the previous form. UI thread only.
class StatusForm : public Form {
  public:
    static constexpr int LowestPriority = -128;
    static constexpr int HighestPriority = 127;

    // show is the XMPP client's show number (1 available ... 6 invisible).
    StatusForm(FormManager* formManager, CommandListener* target, int okCommand, int show,
               const String& statusText, int priority);
    ~StatusForm() override;

    using Form::show;
    // The selected show's number.
    int show() const;
    String statusText() { return text_.getText(); }
    // The typed priority within -128..127; 0 when the field holds no number.
    int priority();

    ChoiceList& showList() { return shows_; }
    EditField& textField() { return text_; }
    EditField& priorityField() { return priority_; }

  private:
    ChoiceList shows_;
    EditField text_;
    EditField priority_;
};
