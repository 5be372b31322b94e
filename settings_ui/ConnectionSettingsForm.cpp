#include "settings_ui/ConnectionSettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 110;
constexpr const char* TcpSocket = "TCP socket";
constexpr const char* SslSocket = "SSL socket";

}  // namespace

bool ConnectionSettingsForm::offersTransport(const String& accountType) {
    return !(accountType == "Google Talk" || accountType == "Zelvorant" ||
             accountType == "Register new Zelvorant account");
}

std::unique_ptr<Form> ConnectionSettingsForm::make(const SettingsPageArgs& args) {
    return std::make_unique<ConnectionSettingsForm>(args.formManager, args.owner, args.accountType);
}

ConnectionSettingsForm::ConnectionSettingsForm(FormManager* formManager, SettingsOwner* owner,
                                               const String& accountType)
    : SettingsPage(formManager, owner, TitleText) {
    transport_ = keep(std::make_unique<ChoiceList>());
    transport_->init(this, GetLangString(129));
    AddChoice(*transport_, TcpSocket, TcpSocket);
    AddChoice(*transport_, SslSocket, SslSocket);
    // A stored transport the list does not offer (HTTP binding, say) is shown
    // as it is and stored back as long as the user picks nothing else.
    transport_->setText(settings.connection_type.isEmpty() ? String(TcpSocket)
                                                           : settings.connection_type);
    tls_ = keep(std::make_unique<CheckItem>());
    tls_->init(this, GetLangString(536), settings.useTLS);
    compression_ = keep(std::make_unique<CheckItem>());
    compression_->init(this, GetLangString(385), settings.compression);
    if (offersTransport(accountType)) {
        addContent(transport_);
        addContent(tls_);
        addContent(compression_);
    }

    host_ = addEdit(GetLangString(130), settings.host, InputMode::Any);
    port_ = addEdit(GetLangString(131), settings.port, InputMode::Digits);

    pingType_ = addChoice(GetLangString(379));
    AddNumberChoices(*pingType_, {{2, "1 byte"}, {1, "<iq/>"}});
    SelectNumber(*pingType_, settings.pingType);

    pingTimeout_ = addChoice(GetLangString(380));
    AddNumberChoices(*pingTimeout_, {{20000, "20 sec."},
                                     {40000, "40 sec."},
                                     {60000, "60 sec."},
                                     {100000, "100 sec."},
                                     {200000, "200 sec."},
                                     {300000, "5 min."},
                                     {600000, "10 min."},
                                     {1200000, "20 min."}});
    SelectNumber(*pingTimeout_, settings.pingTimeout);
    selectContent(0);
}

void ConnectionSettingsForm::store() {
    settings.connection_type = transport_->text();
    settings.host = host_->getText().trim();
    settings.port = port_->getText().trim();
    settings.pingType = ChosenNumber(*pingType_, settings.pingType);
    settings.pingTimeout = ChosenNumber(*pingTimeout_, settings.pingTimeout);
    settings.useTLS = tls_->isChecked();
    settings.compression = compression_->isChecked();
}

void ConnectionSettingsForm::applyNow() {
    if (owner() != nullptr) {
        owner()->addTrafficCounters();
    }
}
