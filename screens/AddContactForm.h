#pragma once

#include <map>

#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

// The screen on which the user adds a contact: its kind (an address of the
// own service, Jabber, Google Talk, Gizmo Project, a phone number, a SIP
// phone, or one of the four gateways when it is set up), the address, a
// nickname and a group. OK checks the address for the kind; only a passing
// check sends the result command, after which the owner reads the getters.
// While a phone number is typed the destination of its prefix is shown.
// UI thread only.
class AddContactForm : public Form {
  public:
    static constexpr int KindChanged = 251;
    static constexpr int AddressChanged = 252;
    static constexpr int OkKey = 254;

    // groups: only the keys (the group names in use) count.
    AddContactForm(FormManager* formManager, CommandListener* target, int command,
                   const std::map<String, int>& groups);
    ~AddContactForm() override;

    String kindText() const { return kinds_.text(); }
    String address() { return address_.getText().toLowerCase(); }
    String phoneDigits();
    String nickname() { return nickname_.getText(); }
    String group() const { return groups_.selectedValue().trim(); }

    // For the owner's tests and the kind switch.
    ChoiceList& kinds() { return kinds_; }
    ChoiceList& groups() { return groups_; }
    EditField& addressField() { return address_; }
    EditField& nicknameField() { return nickname_; }
    String hint() const { return hint_.getText(); }
    String note() const;
    int noteColor() const;

    int onCommand(int id) override;

  private:
    void kindChanged();
    void addressChanged();
    void ok();
    void refuse(int langId);

    ChoiceList kinds_;
    EditField address_;
    EditField nickname_;
    TextBox hint_;
    ChoiceList groups_;
    CommandListener* const target_;
    const int command_;
    String noteText_;  // the address field's note as last set
    int noteColour_ = 0;
};
