#include "app/GatewayAccounts.h"

#include "app/ContactRecords.h"
#include "data/GatewayAddresses.h"
#include "data/Settings.h"
#include "foundation/GuiThread.h"
#include "gui/FormManager.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "xmpp/XmppClient.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppVocabulary.h"

const char* const GatewayAccountScreen::WrongLoginNotice = "Wrong password or username!";

void ApplyGatewayAccount(const String& name, const Settings& values, ContactRecords& contacts,
                         XmppClient& client) {
    AssertGuiThread();
    const ImGateway* gateway = FindImGateway(name);
    if (gateway == nullptr) {
        return;
    }
    String jid = gateway->jid();
    if (jid.isEmpty()) {
        return;
    }
    if (gateway->isActive(values)) {
        if (contacts.findRecord(jid) == nullptr) {
            auto record = std::make_unique<RosterItemInfo>();
            record->jid = jid;
            record->activeJid = jid;
            record->name = DisplayId(jid);
            record->kind = JidKind(jid);
            contacts.enterRecord(std::move(record));
        }
        client.RegisterTransport(jid, values.*gateway->username, values.*gateway->password);
    } else if (contacts.findRecord(jid) != nullptr) {
        client.UnregisterTransport(jid);
    }
}

GatewayAccountScreen::GatewayAccountScreen(FormManager* formManager, CommandListener* listener)
    : formManager_(formManager), listener_(listener) {}

GatewayAccountScreen::~GatewayAccountScreen() {
    close();
}

void GatewayAccountScreen::open(const String& gateway, const String& notice) {
    AssertGuiThread();
    Screen* current = formManager_->current();
    if (form_ != nullptr && current == form_.get()) {
        return;
    }
    close();
    form_ = std::make_unique<GatewayAccountsForm>(formManager_, listener_, OkCommand, RemoveCommand,
                                                  gateway, notice);
    form_->show(current);
}

bool GatewayAccountScreen::openOnLoginFailure(const String& from, const String& text) {
    String gateway = LoginFailureGateway(from, text);
    if (gateway.isEmpty()) {
        return false;
    }
    open(gateway, WrongLoginNotice);
    return true;
}

void GatewayAccountScreen::close() {
    form_.reset();
}

String GatewayAccountScreen::LoginFailureGateway(const String& from, const String& text) {
    static constexpr struct {
        const char* name;
        const char* failure;
    } failures[] = {{"aim", "Authentication Error"},
                    {"icq", "Authentication Error"},
                    {"msn", "Login Failure"},
                    {"yahoo", "Login Failed"}};
    String sender = NormalizeJid(from);
    for (const auto& f : failures) {
        String jid = FindImGateway(f.name)->jid();
        if (!jid.isEmpty() && sender == jid && text.indexOf(f.failure) >= 0) {
            return String(f.name);
        }
    }
    return String();
}
