#pragma once

#include "gui/CheckItem.h"
#include "gui/CommandListener.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

struct ImGateway;

// The login of one IM network ("msn", "icq", "yahoo" or "aim"): user name,
// password and an on/off switch, read from and saved to the settings. OK
// saves a login with both texts filled and sends the OK command; remove
// (from the menu) saves an empty login with the switch on and sends the
// remove command; the listener then brings the gateway registration in line
// with the saved login. Any other kind has no stored login: its fields start
// empty and the switch off, and saving it stores nothing. A red notice line
// above the fields shows why the form was opened (empty when the user chose
// it). The password is shown masked only. UI thread only.
class GatewayAccountsForm : public Form {
  public:
    static constexpr int OkCommand = 254;
    static constexpr int RemoveCommand = 253;
    static constexpr int MenuCommand = 255;

    GatewayAccountsForm(FormManager* formManager, CommandListener* listener, int okCommand,
                        int removeCommand, const String& kind, const String& notice);
    ~GatewayAccountsForm() override;

    int onCommand(int id) override;
    // The network edited, for the handler of the two result commands.
    String gateway() const { return kind_; }

    EditField& usernameField() { return username_; }
    EditField& passwordField() { return password_; }
    CheckItem& switchBox() { return switch_; }
    TextBox& noticeLine() { return notice_; }

  private:
    void confirm();
    void remove();
    void openMenu();
    void store();

    CommandListener* listener_;
    int32_t okCommand_;
    int32_t removeCommand_;
    String kind_;
    const ImGateway* gateway_;  // null for a kind without settings
    EditField username_;
    EditField password_;
    CheckItem switch_;
    TextBox notice_;
};
