// The commands of the main form that talk to the calling service: balance
// and account page, rates and routes, callback calls and their keys, and the
// SIP lists' commands handed on.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/RelayServers.h"
#include "app/SipLists.h"
#include "foundation/Device.h"
#include "foundation/Encoding.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/ZConnection.h"
#include "screens/CallForm.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/CallRouteForm.h"

namespace {

constexpr int kCancelBalance = 51072;
constexpr int kCancelRates = 51073;
constexpr int kCallback = 51181;
constexpr int kTypeCallbackNumber = 51191;
constexpr int kCallbackTypedNumber = 51200;

constexpr int kBalanceNotice = 189;
constexpr int kWaitMessage = 190;

constexpr const char* kAccountPageName = "zelvo_auth.cgi";

}  // namespace

void MainForm::setUpCallingService() {
    openUrl_ = OpenUrl;
    // Only the service account's replies reach the dialogue.
    client_.SetServiceAccount(Endpoints::Get("ServiceBotJid"));
    sipLists_ = std::make_unique<SipLists>(getFormManager(), this,
                                           [this](const String& text) { sendToService(text); });
    relayServers_ = std::make_unique<RelayServers>(
        servers_, [] { return static_cast<ZConnection*>(TheZConnection); });
}

bool MainForm::handleServiceCommand(int id) {
    if (SipLists::Handles(id)) {
        sipLists_->onCommand(id);
        return true;
    }
    switch (id) {
        case kBalanceCommand:
            ShowWaitPopup(getFormManager(), &commandSink_, GetLangString(kBalanceNotice),
                          GetLangString(kWaitMessage), kCancelBalance, 0, balanceAnswer_);
            sendToService(String("balance"));
            return true;
        case kCancelBalance:
            StopWaitPopup();
            balanceAnswer_.drop();
            activate();
            return true;
        case kAccountPageCommand:
            activate();
            openAccountPage();
            return true;
        case kHangUpCallback:
            if (callForm_ != nullptr) {
                callForm_->setState(CallForm::Ended);
            }
            sendToService(String("hangup"));
            return true;
        case kCallDtmf:
            if (callForm_ != nullptr && callForm_->lastDtmfKey() >= 1) {
                String key;
                key += static_cast<String::Unit>(callForm_->lastDtmfKey());
                sendToService(key);
            }
            return true;
        case kRatesCommand:
        case kRoutesCommand:
        case kCallbackRoutesCommand: {
            RosterItemInfo* contact = selectedContact();
            // Routes for a call back that cannot be placed would only be
            // priced to be refused.
            String scheme;
            String address;
            if (id == kCallbackRoutesCommand && refuseCallback(contact, scheme, address)) {
                return true;
            }
            startRateQuery(id, contact);
            return true;
        }
        case kCancelRates:
            StopWaitPopup();
            rateQueryState_ = 0;
            ratesAnswer_.drop();
            activate();
            return true;
        case kCallback:
            callbackCall(selectedContact(), String(), String());
            return true;
        case kCallbackWithRoutes: {
            const String own = callRouteForm_ ? callRouteForm_->callbackRoute() : String();
            const String destination =
                callRouteForm_ ? callRouteForm_->destinationRoute() : String();
            callbackCall(callbackContact_, own, destination);
            return true;
        }
        case kTypeCallbackNumber:
            askNumber(kCallbackTypedNumber, kCallText);
            return true;
        case kCallbackTypedNumber:
            // The phone input mode filters nothing on every platform: only
            // the digits may reach the JID and the command.
            if (RosterItemInfo* contact = typedNumberContact()) {
                callbackCall(contact, String(), String());
            }
            return true;
        default:
            return false;
    }
}

// The code is a credential: it goes to the browser in the query of an https
// address only, encoded, and into no log line.
void MainForm::openAccountPage() {
    if (balanceForm_ == nullptr) {
        return;
    }
    const String url = Endpoints::Get("AccountPageBase") + kAccountPageName +
                       "?code=" + UrlEncode(balanceForm_->authCookie());
    if (!url.toLowerCase().startsWith(String("https://"))) {
        return;
    }
    openUrl_(url);
}
