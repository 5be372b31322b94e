#pragma once

#include <vector>

#include "data/SipAccount.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

class CommandListener;

// One preset of a SIP provider, one line of the delivered "sip.txt":
// "name;second;server;numberText". A preset without a server fills nothing.
struct SipProviderEntry {
    String name;
    String second;  // kept; no screen uses it
    String server;
    String numberText;
};

// The presets of a "sip.txt" file in file order: one per line of at least
// four ";"-separated pieces, shorter lines skipped; none for a missing file.
std::vector<SipProviderEntry> ReadSipPresets(const String& path);

// The editor of one SIP account at the calling service. A preset chosen from
// the provider list fills the server, the port, the number and the option.
// OK checks the user name and the server, refuses a ";" or a line break in
// the password or the number (they would break the record the service
// stores), copies the fields into the account and sends the OK command to
// the listener; the form stays open. A new account (empty user name) opens
// the provider list as soon as it is shown. UI thread only.
class SipAccountForm : public Form {
  public:
    static constexpr int OkCommand = 254;
    static constexpr int PresetChosen = 253;
    // The picture of each preset in the provider list.
    static constexpr int PresetImage = 32;

    SipAccountForm(FormManager* formManager, const SipAccount& account, CommandListener* listener,
                   int okCommand);
    ~SipAccountForm() override;

    // The edited record, as of the last accepted OK.
    SipAccount account() const { return account_; }
    void show(Screen* previous);
    int onCommand(int id) override;

    EditField& userNameField() { return userName_; }
    EditField& serverField() { return server_; }
    EditField& passwordField() { return password_; }
    EditField& portField() { return port_; }
    EditField& numberField() { return number_; }
    CheckItem& enabledBox() { return enabled_; }
    CheckItem& optionBox() { return option_; }
    TextBox& statusLine() { return status_; }
    ChoiceList& providerList() { return providers_; }
    const std::vector<SipProviderEntry>& presets() const { return presets_; }

  private:
    void applyPreset();
    void confirm();

    CommandListener* listener_;
    int32_t okCommand_;
    EditField userName_;
    EditField server_;
    EditField password_;
    EditField port_;
    EditField number_;
    CheckItem enabled_;
    CheckItem option_;
    SipAccount account_;
    TextBox status_;
    ChoiceList providers_;
    std::vector<SipProviderEntry> presets_;
};
