#pragma once

#include <memory>

#include "foundation/String.h"

class CommandListener;
class ContactRecords;
class FormManager;
class GatewayAccountsForm;
class XmppClient;
struct Settings;

// The user's logins at the four IM gateways, as the main form applies them:
// registering at a gateway whose login is active and leaving one whose login
// is not, and the one gateway account screen, opened by the user or by a
// gateway's complaint. GUI thread only.

// Brings the registration at the gateway named "aim", "icq", "msn" or
// "yahoo" in line with its saved login; any other name does nothing. An
// active gateway missing from the contacts enters them at once and is
// registered with the login; an inactive one that is among the contacts is
// left (the server's roster push then removes its record).
void ApplyGatewayAccount(const String& gateway, const Settings& values, ContactRecords& contacts,
                         XmppClient& client);

// The gateway account screen the main form holds.
class GatewayAccountScreen {
  public:
    // The screen's OK and remove commands as the listener receives them.
    static constexpr int OkCommand = 51027;
    static constexpr int RemoveCommand = 51173;
    // The notice shown when a gateway refused the stored login.
    static const char* const WrongLoginNotice;

    GatewayAccountScreen(FormManager* formManager, CommandListener* listener);
    ~GatewayAccountScreen();
    GatewayAccountScreen(const GatewayAccountScreen&) = delete;
    GatewayAccountScreen& operator=(const GatewayAccountScreen&) = delete;

    // Shows a fresh screen for gateway with the notice over the current
    // form, unless the screen held is the current form already (a notice
    // for a screen the user is looking at is dropped).
    void open(const String& gateway, const String& notice);
    // An error message from a gateway whose text says it refused the login
    // opens that gateway's screen with WrongLoginNotice; true then. The
    // sender must be exactly the gateway's JID: a contact behind the gateway,
    // or a look-alike domain, gets false and its error is an ordinary line.
    bool openOnLoginFailure(const String& from, const String& text);
    // The screen held, or null.
    GatewayAccountsForm* form() const { return form_.get(); }
    // Deletes the screen held (the main form closing its sub-forms).
    void close();

    // The gateway name whose login failure (from, text) reports; empty for
    // any other sender or text.
    static String LoginFailureGateway(const String& from, const String& text);

  private:
    FormManager* formManager_;
    CommandListener* listener_;
    std::unique_ptr<GatewayAccountsForm> form_;  // GUI thread
};
