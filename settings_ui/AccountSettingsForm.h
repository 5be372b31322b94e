#pragma once

#include <memory>

#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/TextBox.h"
#include "settings_ui/AccountPageHost.h"

class SettingsForm;

// The account page: the kind of account, the user name, the password (and
// its confirmation for a new registration) and the own phone number. It
// checks them, shows the first problem as a red note under its field and
// stores them; then it starts the main form, or returns to the settings menu
// it was opened from. Type changes rebuild the rows through working copies,
// so nothing typed is lost. GUI thread only.
class AccountSettingsForm : public Form {
  public:
    static constexpr int OpenSettings = 240;
    static constexpr int TypeChanged = 245;
    static constexpr int OpenAbout = 246;
    static constexpr int OpenConnection = 247;
    static constexpr int Exit = 249;
    static constexpr int PhoneChanged = 251;
    static constexpr int StoreAndConnect = 252;
    static constexpr int Back = 253;
    static constexpr int StoreAndReturn = 254;
    static constexpr int OpenMenu = 255;
    static constexpr int MessageColor = 0xFF0000;

    // fromSettingsMenu: opened by the settings menu's account row.
    AccountSettingsForm(FormManager* formManager, AccountPageHost* host, const String& message,
                        bool fromSettingsMenu);
    ~AccountSettingsForm() override;

    int onCommand(int id) override;
    void applyFonts() override;

    // The controls, for tests.
    TextBox& messageRow() { return message_; }
    ChoiceList& typeList() { return types_; }
    EditField& userNameField() { return userName_; }
    EditField& passwordField() { return password_; }
    EditField& confirmationField() { return confirmation_; }
    EditField& phoneField() { return phone_; }
    // The owned sub-forms; null when none.
    SettingsForm* settingsMenu() const { return settingsMenu_.get(); }
    Form* connectionPage() const { return connectionPage_.get(); }

  private:
    void rebuild();
    void readFields();
    void typeChanged();
    void showDestination();
    void checkAndStore(int command);
    bool registering() const;

    AccountPageHost* host_;
    TextBox message_;
    ChoiceList types_;
    EditField userName_;
    EditField password_;
    EditField confirmation_;
    EditField phone_;
    // The working copies the rows are filled from.
    String messageCopy_;
    String userNameCopy_;
    String passwordCopy_;
    String confirmationCopy_;
    String phoneCopy_;
    String typeCopy_;
    bool fromSettingsMenu_;
    std::unique_ptr<SettingsForm> settingsMenu_;
    std::unique_ptr<Form> aboutForm_;
    std::unique_ptr<Form> connectionPage_;
};
