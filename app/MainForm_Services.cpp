// The service browser's requests and answers, a contact's client version,
// and the answers to other entities' questions about this client.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "foundation/XmlElement.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "screens/ContactInfoForm.h"
#include "screens/DiscoForm.h"
#include "screens/InfoForm.h"
#include "screens/XDataForm.h"
#include "xmpp/Namespaces.h"

namespace {

// Sends browse, command and version requests through client_ and turns their answers, and those to
// registration and search requests, into changes of screen. A request waits behind a popup with an
// AwaitedAnswer slot; the handler that ends the wait calls takeAnswer before it touches a screen,
// so an answer nobody waits for changes nothing. Browsing takes two answers: the info answer fills
// browseIdentities_ and browseFeatures_, then the items answer uses them to build the browser or
// to run a command node. The last three methods work the other way round and answer what other
// entities ask about this client.
constexpr int kChooseRowCommand = 51164;
constexpr int kBackCommand = 51146;
constexpr int kFollowLinkCommand = 51232;
constexpr int kRegisterSubmitCommand = 51096;
constexpr int kCommandSubmitCommand = 51105;
constexpr int kSearchSubmitCommand = 51102;
constexpr int kCancelBrowseCommand = 51094;
constexpr int kCancelCommandCommand = 51099;
constexpr int kCancelVersionCommand = 51244;

constexpr int kBackText = 1;
constexpr int kDoneText = 2;
constexpr int kRegistrationText = 300;
constexpr int kSearchText = 302;
constexpr int kResultsText = 374;
constexpr int kClientVersionText = 560;

// What of a command's note, and of each part of a client's version, fits
// the screen.
constexpr int kServiceWordsShown = 400;
constexpr int kVersionUnitsShown = 100;

const char* const kCommandsFeature = "http://jabber.org/protocol/commands";
const char* const kClientName = "Zelvorant";

// A late answer of an earlier browse (the user cancelled it and browsed
// elsewhere) must not fill the browser of the later one.
bool SameEntity(const String& a, const String& b) {
    // An empty address on either side counts as a match; otherwise case is ignored, so "HOST"
    // equals "host".
    return a.isEmpty() || b.isEmpty() || a.toLowerCase() == b.toLowerCase();
}

}  // namespace

// Callers send their request first and then come here with that request's own cancel command and
// slot.
void MainForm::showWait(int cancelCommand, AwaitedAnswer& answer) {
    ShowWaitPopup(getFormManager(), &commandSink_, GetLangString(kWaitNoticeText),
                  GetLangString(kWaitMessageText), cancelCommand, 0, answer);
}

// On false the popup is left alone, since it may belong to another request. Handlers must return
// then without changing a screen.
bool MainForm::takeAnswer(AwaitedAnswer& answer) {
    if (!answer.take()) {
        return false;
    }
    StopWaitPopup();
    return true;
}

// Prefers the name of the row selected in the browser on top of the stack, and falls back to the
// address when another screen is on top or the row has no name. The cast relies on kServiceBrowser
// entries being DiscoForm screens, as rpcOnXmppDiscoItems pushes them.
String MainForm::answerTitle(const String& jid) {
    StackEntry top = topStackEntry();
    if (top.second == kServiceBrowser) {
        String name = static_cast<DiscoForm*>(top.first)->selectedName();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return jid;
}

void MainForm::browse(const String& jid, const String& node) {
    // Cleared before asking, so that an info answer that fails to come leaves these empty instead
    // of describing the entity browsed before.
    browseIdentities_.clear();
    browseFeatures_.clear();
    browseNode_ = node;
    browsedJid_ = jid;
    client_.BrowseInfo(jid, node);
    client_.BrowseItems(jid, node);
    // One wait covers both requests. The items answer or its error ends it; the info answer does
    // not.
    showWait(kCancelBrowseCommand, serviceAnswers_[kBrowseRequest]);
}

void MainForm::executeCommand(const String& jid, const String& node, const String& action,
                              const String& sessionId, const String& payload) {
    client_.ExecuteCommand(jid, node, action, sessionId, payload);
    showWait(kCancelCommandCommand, serviceAnswers_[kCommandRequest]);
}

void MainForm::rpcOnXmppDiscoInfo(RpcCall& call) {
    String jid = call.popString();
    std::vector<DiscoItem> identities = call.popItemList();
    std::map<String, String> features = call.popMap();
    // The slot is looked at but not taken, because the wait must last until the items arrive. If
    // the items came first, the wait is over and this answer is dropped.
    if (!serviceAnswers_[kBrowseRequest].pending() || !SameEntity(jid, browsedJid_)) {
        return;
    }
    browseIdentities_ = std::move(identities);
    browseFeatures_ = std::move(features);
}

void MainForm::rpcOnXmppDiscoItems(RpcCall& call) {
    String jid = call.popString();
    std::vector<DiscoItem> items = call.popItemList();
    // The address is compared before the slot is taken. In the other order, a late answer from
    // another entity would use up the wait of the current browse.
    if (!SameEntity(jid, browsedJid_) || !takeAnswer(serviceAnswers_[kBrowseRequest])) {
        return;
    }
    browseItems_ = std::move(items);
    String title = answerTitle(jid);
    // No row name was found, so the first identity with a name gives the title: with the names ""
    // and "Search" it becomes "Search". If all are empty, the address stays.
    if (title == jid) {
        for (const DiscoItem& identity : browseIdentities_) {
            if (!identity.third.isEmpty()) {
                title = identity.third;
                break;
            }
        }
    }
    // A node that is itself a command runs at once: an empty browser would
    // only lead back.
    if (browseItems_.empty() && browseFeatures_.count(kCommandsFeature) != 0) {
        for (auto identity = browseIdentities_.rbegin(); identity != browseIdentities_.rend();
             ++identity) {
            if (identity->first == String("automation") &&
                identity->second == String("command-node")) {
                // The command starts its own wait under kCommandRequest, and no browser is pushed,
                // so the back key of its form leads to the screen below.
                executeCommand(jid, browseNode_, "execute", String(), String());
                return;
            }
        }
    }
    auto form = std::make_unique<DiscoForm>(getFormManager(), &commandSink_, kChooseRowCommand,
                                            kBackCommand, OutsideText(title, kContactNameUnits),
                                            browseItems_, browseIdentities_, browseFeatures_, jid);
    DiscoForm* shown = form.get();
    // The form is not told its node, so the node is kept here under the form's pointer.
    browserNodes_[shown] = browseNode_;
    // serviceForms_ owns the form while the screen stack holds a plain pointer. Moving the
    // unique_ptr does not move the form, so shown stays valid.
    serviceForms_.push_back(std::move(form));
    // The back target is read before the push; afterwards the top entry would be this form itself.
    shown->show(topStackEntry().first);
    pushScreen(shown, kServiceBrowser);
}

XDataForm* MainForm::openServiceForm(const String& title, const String& jid, XmlView element,
                                     int jumpCommand, int leftCommand, int kind) {
    auto form = std::make_unique<XDataForm>(getFormManager(), title, jid, element, &commandSink_,
                                            jumpCommand);
    XDataForm* shown = form.get();
    // Zero means there is nothing to submit, as with search results or a finished command, and the
    // form gets the back key alone.
    if (leftCommand != 0) {
        shown->setSoftKeyText(leftCommand, kDoneText, SoftKeyKind::Command);
    }
    shown->setSoftKeyText(kBackCommand, kBackText, SoftKeyKind::Cancel);
    serviceForms_.push_back(std::move(form));
    shown->show(topStackEntry().first);
    pushScreen(shown, kind);
    return shown;
}

void MainForm::rpcOnXmppRegisterForm(RpcCall& call) {
    String jid = call.popString();
    XmlElement query = call.popXml();
    if (!takeAnswer(serviceAnswers_[kRegisterFormRequest])) {
        return;
    }
    openServiceForm(GetLangString(kRegistrationText) + " " + jid, jid, query.View(), 0,
                    kRegisterSubmitCommand, kRegistrationForm);
}

void MainForm::rpcOnXmppRegisterSubmitOk(RpcCall& call) {
    call.popString();
    // Registration submits wait in a slot of their own, outside serviceAnswers_, and the matching
    // error handler uses the same one.
    if (!takeAnswer(registrationAnswer_)) {
        return;
    }
    // The registration form stays among the browser forms: an error screen
    // may still lead back to it.
    popScreen();
    getFormManager()->setNext(topStackEntry().first);
}

void MainForm::rpcOnXmppExecuteCommandResult(RpcCall& call) {
    String jid = call.popString();
    XmlElement command = call.popXml();
    if (!takeAnswer(serviceAnswers_[kCommandRequest])) {
        return;
    }
    // Without a data form there is nothing to fill in, so the note's text is shown, or the general
    // results text when the note is missing or empty. This screen is not pushed on the stack:
    // infoForm_ owns it, and the current top entry is its way back.
    if (command.Child("x", kDataFormsNamespace).IsEmpty()) {
        String text = command.Child("note", kCommandsFeature).Text();
        const PeerText title = OutsideText(jid, kContactNameUnits);
        auto note =
            text.isEmpty()
                ? std::make_unique<InfoForm>(getFormManager(), title, GetLangString(kResultsText))
                : std::make_unique<InfoForm>(
                      getFormManager(), title,
                      std::vector<PeerText>{OutsideText(text, kServiceWordsShown)});
        note->show(topStackEntry().first);
        infoForm_ = std::move(note);
        return;
    }
    // Only a command that goes on takes a next step: a completed or
    // cancelled one shows its form with the back key alone.
    int submit = 0;
    if (command.Attribute("status") == String("executing")) {
        // The next step has to name the same node and session, so both are kept before the form
        // opens.
        commandNode_ = command.Attribute("node");
        commandSession_ = command.Attribute("sessionid");
        submit = kCommandSubmitCommand;
    }
    openServiceForm(answerTitle(jid), jid, command.View(), kFollowLinkCommand, submit,
                    kCommandForm);
}

void MainForm::rpcOnXmppSearchForm(RpcCall& call) {
    String jid = call.popString();
    XmlElement query = call.popXml();
    if (!takeAnswer(serviceAnswers_[kSearchFormRequest])) {
        return;
    }
    openServiceForm(GetLangString(kSearchText), jid, query.View(), 0, kSearchSubmitCommand,
                    kSearchForm);
}

void MainForm::rpcOnXmppSearchResult(RpcCall& call) {
    String jid = call.popString();
    XmlElement query = call.popXml();
    if (!takeAnswer(serviceAnswers_[kSearchSubmitRequest])) {
        return;
    }
    openServiceForm(GetLangString(kResultsText), jid, query.View(), 0, 0, kSearchResult);
}

void MainForm::showRequestError(RpcCall& call, AwaitedAnswer& answer, const String& askedJid) {
    String jid = call.popString();
    XmlElement error = call.popXml();
    // An error from another entity fails the first test and leaves the wait running. The screen on
    // top of the stack becomes the way back from the error.
    if (SameEntity(jid, askedJid) && takeAnswer(answer)) {
        showXmppError(jid, error.View(), topStackEntry().first);
    }
}

void MainForm::rpcOnXmppDiscoItemsError(RpcCall& call) {
    showRequestError(call, serviceAnswers_[kBrowseRequest], browsedJid_);
}
void MainForm::rpcOnXmppRegisterFormError(RpcCall& call) {
    showRequestError(call, serviceAnswers_[kRegisterFormRequest]);
}
void MainForm::rpcOnXmppRegisterSubmitError(RpcCall& call) {
    showRequestError(call, registrationAnswer_);
}
void MainForm::rpcOnXmppExecuteCommandError(RpcCall& call) {
    showRequestError(call, serviceAnswers_[kCommandRequest]);
}
void MainForm::rpcOnXmppSearchFormError(RpcCall& call) {
    showRequestError(call, serviceAnswers_[kSearchFormRequest]);
}
void MainForm::rpcOnXmppSearchResultError(RpcCall& call) {
    showRequestError(call, serviceAnswers_[kSearchSubmitRequest]);
}

void MainForm::showXmppError(const String& jid, XmlView error, Screen* backTarget) {
    // The new screen is shown before the old one goes, which may be current.
    auto screen = std::make_unique<InfoForm>(getFormManager(), jid, error);
    screen->show(backTarget);
    errorForm_ = std::move(screen);
}

// --- A contact's client version ---

Screen* MainForm::contactInfoScreen() {
    // The contact's form may be gone by the time an answer arrives; the main form is then the way
    // back.
    if (contactInfoForm_ != nullptr) {
        return contactInfoForm_.get();
    }
    return this;
}

void MainForm::requestClientVersion(const String& fullJid) {
    client_.RequestVersion(fullJid);
    versionRequestJid_ = fullJid;
    showWait(kCancelVersionCommand, versionAnswer_);
}

void MainForm::cancelClientVersion() {
    StopWaitPopup();
    // With the slot dropped, an answer that still arrives is refused by takeAnswer and cannot open
    // a screen over what the user does next.
    versionAnswer_.drop();
    if (contactInfoForm_ != nullptr) {
        contactInfoForm_->show(this);
    } else {
        getFormManager()->setNext(this);
    }
}

void MainForm::rpcOnXmppClientVersion(RpcCall& call) {
    String jid = call.popString();
    String name = call.popString();
    String version = call.popString();
    String os = call.popString();
    // The comparison is exact, unlike SameEntity: an answer from another resource of the same
    // contact is ignored and does not end the wait.
    if (jid != versionRequestJid_ || !takeAnswer(versionAnswer_)) {
        return;
    }
    auto screen =
        std::make_unique<InfoForm>(getFormManager(), GetLangString(kClientVersionText),
                                   std::vector<PeerText>{OutsideText(name, kVersionUnitsShown),
                                                         OutsideText(version, kVersionUnitsShown),
                                                         OutsideText(os, kVersionUnitsShown)});
    // Shown before it replaces the previous version screen, for the same reason as in
    // showXmppError.
    screen->show(contactInfoScreen());
    versionInfoForm_ = std::move(screen);
}

void MainForm::rpcOnXmppClientVersionError(RpcCall& call) {
    String jid = call.popString();
    XmlElement error = call.popXml();
    if (jid != versionRequestJid_ || !takeAnswer(versionAnswer_)) {
        return;
    }
    showXmppError(jid, error.View(), contactInfoScreen());
}

// --- Answers to other entities, on the connection thread ---

void MainForm::answerDiscoInfo(const String& to, const String& id, const String& node) {
    client_.SendOwnDiscoInfo(to, id, node);
}

void MainForm::answerVersion(const String& to, const String& id) {
    client_.SendVersionResult(to, id, kClientName, AppVersion(),
                              DeviceDescription(PlatformTypeText()));
}

void MainForm::answerLastActivity(const String& to, const String& id) {
    const std::int64_t last = duties_.lastActivityMs();
    // A last activity of 0 means that none is recorded, which is answered as no idle time rather
    // than as the whole clock value.
    std::int64_t idleMs = last == 0 ? 0 : clock_.nowMs() - last;
    // A clock reading earlier than the last activity gives a negative span, which is reported as
    // zero.
    if (idleMs < 0) {
        idleMs = 0;
    }
    // Whole seconds are sent, rounded down: 61999 ms becomes 61.
    client_.SendLastResult(to, id, static_cast<int>(idleMs / 1000));
}
