// The text dialogue with the calling service: the commands it is sent, the
// replies matched against what is awaited, the callback call, the route
// prices, the phone-number registration and the gateways' notices.
#include <cstdio>

#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/RelayServers.h"
#include "app/SipLists.h"
#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/CallForm.h"
#include "screens/InfoForm.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/CallRouteForm.h"
#include "settings_ui/RatesForm.h"
#include "xmpp/XmppSession.h"

namespace {

// The ids from here to kRoutesNotice are looked up in the language table, nearly all through Lang;
// kBalanceKey goes to the soft key as an id instead.
constexpr int kBalanceText = 51;
constexpr int kWrongNumberText = 13;
constexpr int kRouteWord = 59;
constexpr int kPriceWord = 60;
constexpr int kRatesTitle = 69;
constexpr int kBalanceKey = 159;
constexpr int kCallCostText = 163;
constexpr int kCallingText = 195;
constexpr int kWrongLoginText = 212;
constexpr int kCostText = 216;
constexpr int kPerMinuteText = 217;
constexpr int kTimeText = 218;
constexpr int kSecondsText = 219;
constexpr int kRefusalText = 220;
constexpr int kNoProvidersText = 221;
constexpr int kTalkingText = 473;
constexpr int kAlreadyConnectedText = 486;
constexpr int kBlockedText = 487;
constexpr int kCheckNumberText = 545;
constexpr int kNoServiceAnswerText = 598;
constexpr int kRefusalTitle = 606;
constexpr int kCallbackTitle = 469;
constexpr int kNotVoiceCapableText = 516;
constexpr int kCallbackOfflineText = 675;
constexpr int kNoCallbackPartyText = 676;

constexpr int kWaitMessage = 190;
constexpr int kRatesNotice = 193;
constexpr int kRoutesNotice = 194;
// A command id, not a text id: the wait popup gets it together with the command sink.
constexpr int kCancelRates = 51073;

// This route and price stand in for a service answer when the contact is not a phone number, so
// startRateQuery can fill the destination's list without asking.
constexpr const char* kOwnNetworkRoute = "MORVELLINK";
constexpr const char* kFreePrice = "0.0000";

String Lang(int id) {
    return GetLangString(id);
}

// The calling service's account, bare and lower case; empty when unset.
String ServiceAccount() {
    return NormalizeJid(Endpoints::Get("ServiceBotJid"));
}

// The JID's part before its first "@"; empty without one.
String NodeOf(const String& jid) {
    const int at = jid.indexOf(String("@"));
    // For example, "123@host" gives "123".
    return at < 0 ? String() : jid.substring(0, at);
}

// A node of a JID behind a gateway names the user's own address with "%"
// (or, on older gateways, "_at_") for "@".
String GatewayUser(const String& node) {
    return node.indexOf(String("%")) >= 0 ? ReplaceAll(node, String("%"), String("@"))
                                          : ReplaceAll(node, String("_at_"), String("@"));
}

// How the service names the party of a callback call: scheme and address;
// false when it cannot call this contact.
bool CallbackParty(const RosterItemInfo& contact, String& scheme, String& address) {
    const String node = NodeOf(contact.jid);
    switch (contact.kind) {
        case KindGizmo:
            scheme = String("sip");
            address = node + "@" + Endpoints::Get("GizmoSipDomain");
            return true;
        case KindYahoo:
            scheme = String("yahoo");
            address = GatewayUser(node);
            // A node that names no domain gets the default one, so "ann" becomes "ann@" and the
            // configured mail domain, while "ann%example.org" already holds its "@" by now and
            // stays as it is.
            if (address.indexOf(String("@")) < 0) {
                address = address + "@" + Endpoints::Get("YahooMailDomain");
            }
            return true;
        case KindGTalk:
            scheme = String("gtalk");
            address = contact.jid;
            return true;
        case KindMobile:
            scheme = String("zelvorant");
            address = contact.jid;
            return true;
        // The service wants the bare number here, so "123@host" is passed as "123".
        case KindPhone:
            scheme = String("phone");
            address = node;
            return true;
        case KindMsn:
        case KindSip:
            scheme = String(contact.kind == KindMsn ? "msn" : "sip");
            address = GatewayUser(node);
            return true;
        default:
            break;
    }
    // Reached only by kinds without a case above. The service's own account can be called back
    // too, as the fixed party "test:test".
    if (contact.jid == Endpoints::Get("ServiceBotJid")) {
        scheme = String("test");
        address = String("test");
        return true;
    }
    // scheme and address are left untouched here, so the caller must not use them after false.
    return false;
}

// The route lines of a "*Call to" answer: each line break starts a search for
// the next "via *name* costs *price,* USD"; the service's SMS route is no
// calling route.
void ReadRoutes(const String& reply, ServiceRoutes& routes) {
    // Cleared first, so an answer without routes leaves an empty list and not the routes of the
    // query before.
    routes.clear();
    // The search begins at index 1, so a line break that opens the reply is passed over. Stepping
    // to from + 1 moves the loop past the break just handled; without it the same one would be
    // found for ever.
    for (int from = reply.indexOf(String("\n"), 1); from >= 0;
         from = reply.indexOf(String("\n"), from + 1)) {
        const String rest = reply.substring(from);
        const String name = TextBetween(rest, String("via *"), String("* costs"));
        const String price = TextBetween(rest, String("costs *"), String(",* USD"));
        // A route needs both parts. The line "via *A* costs *0.02,* USD" gives the pair "A" and
        // "0.02"; the price stays text and is not converted.
        if (!name.isEmpty() && !price.isEmpty() && name != String("CLICKATELL")) {
            routes.emplace_back(name, price);
        }
    }
}

// Shared by the callback test (row 3) and the phone call test (row 8), so a new refusal wording
// added here reaches both.
bool IsRefusal(const String& reply) {
    return ContainsText(reply, "Authentication failed:") ||
           ContainsText(reply, "Please, buy more credits");
}

}  // namespace

void MainForm::sendToService(const String& text) {
    // The text may carry the auth cookie or SIP passwords: it is never logged.
    client_.SendMorvellinkSession(Endpoints::Get("ServiceBotJid"), text);
}

void MainForm::rpcOnXmppMorvellinkMessage(RpcCall& call) {
    // popString takes the arguments off in order, the body first and then the sender, so these two
    // lines cannot change places.
    const String body = call.popString();
    const String from = call.popString();
    onServiceReply(body, from);
}

// The tests are tried in protocol order and the first that holds takes the
// reply. Rows 1 to 21 are the service account's alone: any other sender
// could fake balances, call progress or relay servers.
void MainForm::onServiceReply(const String& r, const String& sender) {
    int row = 0;
    const String service = ServiceAccount();
    // With no service account set, none of the rows can match and each message goes on to
    // gatewayNotice.
    if (!service.isEmpty() && NormalizeJid(sender) == service) {
        // Any message from the service proves that it answers, so the wait ends even if no row
        // takes the reply.
        serviceWaitTimer_.stop();
        const bool screen = callForm_ != nullptr;
        // callbackPending_ stays set here because the "Charged time" reply that ends the call is
        // matched in row 2 only while it is. The price is kept in callbackCost_ for that summary.
        if (callbackPending_ && ContainsText(r, "Now talking") && screen) {
            row = 1;
            callbackCost_ = TextBetween(r, String("Cost = "), String("*"));
            callForm_->setState(CallForm::Established);
            callForm_->setStatusText(Lang(kTalkingText));
        } else if (callbackPending_ && ContainsText(r, "Charged time")) {
            row = 2;
            callbackPending_ = false;
            if (screen) {
                String text;
                if (!callbackCost_.isEmpty()) {
                    text =
                        Lang(kCostText) + ": " + callbackCost_ + " " + Lang(kPerMinuteText) + "\n";
                }
                text = text + Lang(kTimeText) + ": " +
                       TextBetween(r, String("Charged time: "), String(" secs")) + " " +
                       Lang(kSecondsText) + ".";
                callForm_->setState(CallForm::Ended);
                callForm_->setStatusText(text);
            }
        } else if (callbackPending_ && IsRefusal(r)) {
            row = 3;
            callbackPending_ = false;
            if (screen) {
                callForm_->setState(CallForm::Ended);
            }
            showRefusal();
        } else if (callbackPending_ && ContainsText(r, "No providers found") && screen) {
            row = 4;
            callbackPending_ = false;
            callForm_->setState(CallForm::Ended);
            callForm_->setStatusText(Lang(kNoProvidersText));
        } else if (phoneCallPending_ && ContainsText(r, "Calling phone:") && screen) {
            row = 5;
            callForm_->setStatusText(callForm_->statusText() + "\n" + Lang(kRouteWord) + " " +
                                     TextBetween(r, String(" via "), String(" ")) + " " +
                                     Lang(kPriceWord) + " $" +
                                     TextBetween(r, String("Cost = "), String(",")));
        } else if (phoneCallPending_ &&
                   (ContainsText(r, "Reason = ") || ContainsText(r, "Charged time")) && screen) {
            row = 6;
            addCallSummary(r);
        } else if (phoneCallPending_ && ContainsText(r, "Now talking") && screen) {
            row = 7;
            callForm_->setState(CallForm::Established);
        } else if (phoneCallPending_ && IsRefusal(r) && screen) {
            row = 8;
            phoneCallPending_ = false;
            showRefusal();
        } else if (phoneCallPending_ && ContainsText(r, "No providers found") && screen) {
            row = 9;
            phoneCallPending_ = false;
            callForm_->setStatusText(Lang(kNoProvidersText));
        } else if (balanceAnswer_.pending() && ContainsText(r, "*Your current balance is:* ")) {
            row = 10;
            showBalance(r);
        } else if (rateQueryState_ >= 1 && ContainsText(r, "*Call to")) {
            row = 11;
            takeRoutes(r);
        } else if (rateQueryState_ >= 1 && ContainsText(r, "Wrong phone number")) {
            row = 12;
            showWrongNumber();
        } else if (sipLists_->onReply(r)) {
            row = 13;
        } else if (setmobilePending_ && ContainsText(r, "setmobile_response")) {
            // The flag is cleared before the reply is used, so one request accepts one answer. The
            // relay servers are set from it before the Gizmo account is checked.
            row = 20;
            setmobilePending_ = false;
            setRelayServers(r);
            sipLists_->checkGizmoAccount();
        } else if (sipLists_->onGizmoReply(r)) {
            row = 21;
        }
    }
    // Comes here for other senders and also for a service reply that no row took; gatewayNotice
    // checks the sender again for itself.
    if (row == 0) {
        gatewayNotice(r, sender);
        return;
    }
    // The reply itself may hold the auth cookie or SIP passwords.
    std::fprintf(stderr, "MainForm: calling-service reply taken by row %d%s\n", row,
                 row == 13 ? " (SIP lists)" : "");
}

// Has two outcomes: once callScreen_ is no longer pending and a call form exists, the refusal
// becomes that form's status text. Otherwise a separate form with a balance command is shown, over
// the call form if there is one and else over the main form.
void MainForm::showRefusal() {
    if (!callScreen_.pending() && callForm_ != nullptr) {
        callForm_->setStatusText(Lang(kRefusalText));
        return;
    }
    // The old form is destroyed before the new one is built; assignment alone would build the new
    // one first and have both alive for a moment. The other forms here are replaced the same way.
    infoForm_.reset();
    infoForm_ =
        std::make_unique<InfoForm>(getFormManager(), Lang(kRefusalTitle), Lang(kRefusalText));
    infoForm_->setCommandListener(&commandSink_);
    infoForm_->setSoftKeyText(kBalanceCommand, kBalanceKey, SoftKeyKind::Command);
    infoForm_->show(callForm_ != nullptr ? static_cast<Screen*>(callForm_.get()) : this);
}

// Adds to the call screen's present status, so text from earlier replies, such as the route line
// of row 5, is kept. The caller must have checked that callForm_ exists.
void MainForm::addCallSummary(const String& r) {
    String status = callForm_->statusText();
    const String reason = TextBetween(r, String("Reason = "), String("*"));
    // These four reasons count as ordinary ends and are not shown as a failure; any other one is
    // appended as " ... failed (reason)".
    if (!reason.isEmpty() && reason != String("EndedByLocalUser") &&
        reason != String("EndedByRemoteUser") && reason != String("EndedByUserBusy") &&
        reason != String("EndedByRemoteBusy")) {
        status = status + " ... failed (" + reason + ")";
    }
    if (ContainsText(r, "Charged time")) {
        String lines;
        const String time = TextBetween(r, String("Charged time: "), String(" secs"));
        // Each value is optional: a part missing from the reply drops its line and leaves the
        // others.
        if (!time.isEmpty()) {
            lines = lines + Lang(kTimeText) + ": " + time + " " + Lang(kSecondsText) + "\n";
        }
        const String cost = TextBetween(r, String("Call cost: $"), String(". Your balance:"));
        if (!cost.isEmpty()) {
            lines = lines + Lang(kCallCostText) + ": $" + cost + "\n";
        }
        const String balance = TextBetween(r, String("Your balance: $"), String(". Reason"));
        if (!balance.isEmpty()) {
            // The minus sign is moved in front of the currency sign: "-2.50" is shown as "-$2.50"
            // and "2.50" as "$2.50".
            lines =
                lines + Lang(kBalanceText) +
                (balance.startsWith(String("-")) ? " -$" + balance.substring(1) : " $" + balance) +
                "\n";
        }
        status = status + "\n\n" + lines;
    }
    callForm_->setStatusText(status);
}

void MainForm::showBalance(const String& r) {
    // The form to return to is asked for before StopWaitPopup ends the popup. If there is none,
    // the balance form goes back to the main form.
    Screen* back = WaitPopupReturnForm();
    balanceAnswer_.take();
    StopWaitPopup();
    const String balance = TextBetween(r, String("*Your current balance is:* "), String(";"));
    balanceForm_.reset();
    balanceForm_ =
        std::make_unique<BalanceForm>(getFormManager(), &commandSink_, kAccountPageCommand, balance,
                                      TextAfter(r, String("*auth cookie is:* ")));
    balanceForm_->show(back != nullptr ? back : this);
}

// Moves the rate query on by one answer. State 1 awaits the destination's routes with the own
// number still to ask, 2 awaits the own number's routes, 3 awaits the destination's alone, and 0
// means no query. A route query for a phone contact thus goes 1, 2, 0, and a plain rates query 3,
// 0.
void MainForm::takeRoutes(const String& r) {
    // The user left the wait: the query ends, unseen.
    if (!ratesAnswer_.pending()) {
        rateQueryState_ = 0;
        return;
    }
    ReadRoutes(
        r, rateQueryState_ == 1 || rateQueryState_ == 3 ? destinationRoutes_ : ownNumberRoutes_);
    if (rateQueryState_ == 1) {
        // The state changes before the next command is sent, so that the answer to it is read into
        // ownNumberRoutes_. The popup stays up, as the query is only half done.
        rateQueryState_ = 2;
        rateOwnNumber_ = settings.phone;
        sendToService("COST " + rateOwnNumber_);
        return;
    }
    rateQueryState_ = 0;
    ratesAnswer_.take();
    StopWaitPopup();
    showRoutes();
}

// The command that began the query picks the form: the two rates commands only show the prices,
// while the callback command opens a form that can issue kCallbackWithRoutes.
void MainForm::showRoutes() {
    if (rateQueryCommand_ == kRatesCommand || rateQueryCommand_ == kRoutesCommand) {
        ratesForm_.reset();
        ratesForm_ = std::make_unique<RatesForm>(getFormManager(), rateOwnNumber_, rateDestination_,
                                                 ownNumberRoutes_, destinationRoutes_);
        ratesForm_->show(this);
    } else if (rateQueryCommand_ == kCallbackRoutesCommand) {
        callRouteForm_.reset();
        callRouteForm_ = std::make_unique<CallRouteForm>(
            getFormManager(), &commandSink_, kCallbackWithRoutes, rateOwnNumber_, rateDestination_,
            ownNumberRoutes_, destinationRoutes_);
        callRouteForm_->show(this);
    }
}

void MainForm::showWrongNumber() {
    // The number at fault is the one last asked for: the own number in state 2, the destination in
    // states 1 and 3. It must be picked before the state is reset on the next line.
    const String number = rateQueryState_ == 2 ? rateOwnNumber_ : rateDestination_;
    rateQueryState_ = 0;
    // When the user has already left the wait, the query ends without a note.
    if (!ratesAnswer_.take()) {
        return;
    }
    StopWaitPopup();
    showNote(Lang(kRatesTitle),
             Lang(kWrongNumberText) + " " + number + "\n" + Lang(kCheckNumberText));
}

// Only the gateway's own JID may speak for it, and only while the user's
// login there is on.
void MainForm::gatewayNotice(const String& r, const String& sender) {
    // This case shows no text: the answer is to register again with the saved login, so text stays
    // 0 and is not used below.
    const bool registerAgain = ContainsText(r, "ErrorNotRegistered");
    int text = 0;
    if (!registerAgain) {
        if (ContainsText(r, "ConnectionFailed Wrong")) {
            text = kWrongLoginText;
        } else if (ContainsText(r, "ConnectionFailed UserBlocked")) {
            text = kBlockedText;
        } else if (ContainsText(r, "AlreadyConnected")) {
            text = kAlreadyConnectedText;
        } else {
            // Most messages that no row took end here, before the gateway list is walked.
            return;
        }
    }
    const String from = NormalizeJid(sender);
    for (const ImGateway& gateway : ImGateways()) {
        const String jid = gateway.jid();
        // An empty address is skipped explicitly, so a gateway that has none set cannot match a
        // sender that normalizes to nothing.
        if (jid.isEmpty() || jid != from || !gateway.isActive(settings)) {
            continue;
        }
        if (registerAgain) {
            // username and password are pointers to members of the settings, so each gateway entry
            // names which fields hold its login and the current values are read at this moment.
            client_.RegisterTransport(jid, settings.*gateway.username, settings.*gateway.password);
        } else {
            String notice = Lang(text);
            if (text == kAlreadyConnectedText) {
                // Names the session already connected, using the text after "jid=" in the notice.
                notice = notice + " (JID: " + TextAfter(r, String("jid=")) + ")";
            }
            openGatewayAccount(String(gateway.name), notice);
        }
        std::fprintf(stderr, "MainForm: notice of the %s gateway taken\n", gateway.name);
        return;
    }
}

void MainForm::callbackCall(RosterItemInfo* contact, const String& ownRoute,
                            const String& destinationRoute) {
    String scheme;
    String address;
    // Checked before anything is changed: after a refusal the present call form and pending flags
    // are as they were. On success scheme and address are filled in.
    if (refuseCallback(contact, scheme, address)) {
        return;
    }
    callForm_.reset();
    callForm_ = std::make_unique<CallForm>(getFormManager(), &engine_, contact->name, &commandSink_,
                                           kLeaveCallbackScreen, kHangUpCallback, 0, 0, 0);
    callForm_->setStatusText(Lang(kCallingText));
    callForm_->show(this);
    callScreen_.await(getFormManager());
    callForm_->setState(CallForm::Calling);
    // Rows 1 to 4 of onServiceReply take a reply only while this is set, so it is set before the
    // command goes out.
    callbackPending_ = true;
    // With own number 100, party sip:ann@host and routes A and B the command reads "callback
    // phone:100 sip:ann@host empty A B". The own number's route comes before the destination's.
    sendToService("callback phone:" + settings.phone + " " + scheme + ":" + address + " empty " +
                  ownRoute + " " + destinationRoute);
    serviceWaitTimer_.start(this, kServiceWaitTimer, kServiceWaitMs, 0);
}

bool MainForm::refuseCallback(const RosterItemInfo* contact, String& scheme, String& address) {
    int why = 0;
    // The null test must come first, as the later ones read the contact. CallbackParty comes last,
    // so scheme and address are filled only for a contact that passed the rest.
    if (contact == nullptr) {
        why = kChooseFirstText;
    } else if (!contact->voice) {
        why = kNotVoiceCapableText;
    } else if (contact->show <= 0) {
        why = kCallbackOfflineText;
    } else if (!CallbackParty(*contact, scheme, address)) {
        why = kNoCallbackPartyText;
    }
    if (why != 0) {
        showNote(Lang(kCallbackTitle), Lang(why));
    }
    return why != 0;
}

void MainForm::serviceWaitExpired() {
    // Only a call still in the Calling state is given up; one that was established or has ended in
    // the meantime is left alone. The timer serves both callbacks and phone calls, hence the two
    // flags.
    if ((!callbackPending_ && !phoneCallPending_) || callForm_ == nullptr ||
        callForm_->state() != CallForm::Calling) {
        return;
    }
    // A phone call was also placed with the engine and has to be ended there. A callback exists
    // only at the service, so clearing its flag is enough on this side.
    if (phoneCallPending_) {
        endCall();
    }
    callbackPending_ = false;
    phoneCallPending_ = false;
    callForm_->setState(CallForm::Ended);
    // Set after the state change and after endCall, so this reason is the text left on the screen.
    callForm_->setStatusText(Lang(kNoServiceAnswerText));
    RepaintIfCurrent(callForm_.get());
}

void MainForm::startRateQuery(int command, RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    // The popup is tied to ratesAnswer_, and takeRoutes and showWrongNumber show their result only
    // while that is pending.
    ShowWaitPopup(getFormManager(), &commandSink_,
                  Lang(command == kCallbackRoutesCommand ? kRoutesNotice : kRatesNotice),
                  Lang(kWaitMessage), kCancelRates, 0, ratesAnswer_);
    rateQueryCommand_ = command;
    if (command == kCallbackRoutesCommand) {
        callbackContact_ = contact;
    }
    // A phone contact's price has to be asked for. The rates command wants that price alone (state
    // 3); the others need the own number's routes as well (state 1), and takeRoutes sends that
    // second request.
    if (contact->kind == KindPhone) {
        rateDestination_ = NodeOf(contact->jid);
        if (command == kRatesCommand) {
            rateQueryState_ = 3;
            rateOwnNumber_ = String();
        } else {
            rateQueryState_ = 1;
        }
        sendToService("COST " + rateDestination_);
        return;
    }
    rateDestination_ = contact->name;
    // assign replaces the whole list, so routes of an earlier destination do not remain beside
    // this single free one.
    destinationRoutes_.assign(1, ServiceRoute(String(kOwnNetworkRoute), String(kFreePrice)));
    // Nothing has to be asked in this case, so the popup is closed and the form opens at once
    // without a message to the service.
    if (command == kRatesCommand) {
        rateQueryState_ = 0;
        rateOwnNumber_ = String();
        StopWaitPopup();
        showRoutes();
        return;
    }
    // The destination's side is already known, so the query starts at its second step and needs
    // one answer only.
    rateQueryState_ = 2;
    rateOwnNumber_ = settings.phone;
    sendToService("COST " + rateOwnNumber_);
}

void MainForm::setRelayServers(const String& reply) {
    relayServers_->setRelayServers(reply);
}
