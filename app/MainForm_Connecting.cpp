// The main form's side of the pieces it drives: the connection's event
// bodies, and the services the tick, the connection logic and the stubs ask
// of it, over the real client, engine, settings and caches.
#include <algorithm>
#include <iterator>

#include "app/AppStartup.h"
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/ServerAddresses.h"
#include "app/TickDuties.h"
#include "calls/NotificationSounds.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Clock.h"
#include "foundation/DateTime.h"
#include "foundation/Encoding.h"
#include "foundation/EventLoop.h"
#include "foundation/Jid.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "net/ZConnection.h"
#include "platform/HeapRelease.h"
#include "screens/CaptchaForm.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "xmpp/XmppTransport.h"

namespace {

constexpr int kCallEstablished = 3;
constexpr int kSettingsTitle = 44;
constexpr int kStanzaDroppedText = 638;

}  // namespace

// --- Connection bodies: the Connector decides ---

void MainForm::rpcOnXmppError(RpcCall&) {
    // The reconnect line says why each wait is.
    if (client_.LastFailure() == XmppTransport::kStanzaTooLarge) {
        noteStanzasDropped(1, String());
    }
    endSessionPresences();
    connector_.onError();
}
void MainForm::rpcOnXmppStanzaDropped(RpcCall& call) {
    const int count = call.popInt();
    noteStanzasDropped(count, call.popString());
}
void MainForm::noteStanzasDropped(int count, const String& from) {
    bool ask = false;
    for (int i = 0; i < count; ++i) {
        ask = droppedStanzas_.add() || ask;
    }
    lastDroppedFrom_ = from;
    if (ask) {
        callQueue_.post(
            RpcCall(&EventBodies::rpcTellStanzasDropped, "MainForm::rpcTellStanzasDropped"));
    }
}
// In the status line, not over the chat: a server that keeps the stanza
// sends it at every login.
void MainForm::rpcTellStanzasDropped(RpcCall&) {
    String text = GetLangStringWithCount(kStanzaDroppedText, droppedStanzas_.tell());
    if (!lastDroppedFrom_.isEmpty()) {
        text += " (" + lastDroppedFrom_ + ")";
    }
    showNotice(text);
}
void MainForm::rpcOnXmppOpenConnection(RpcCall&) {
    connector_.onOpenConnection();
}
void MainForm::rpcOnXmppConnect(RpcCall&) {
    connector_.onConnect();
}
void MainForm::rpcOnXmppReady(RpcCall&) {
    // Each gateway is heard coming online once per session.
    std::fill(std::begin(gatewaySoundPlayed_), std::end(gatewaySoundPlayed_), false);
    // Before the own presence, which brings the contacts' presences.
    forgetPresences();
    // The rooms hear the new session once, after the own presence.
    holdRoomPresences_ = true;
    connector_.onReady();
    holdRoomPresences_ = false;
    rejoinRooms();
}
void MainForm::rpcOnXmppAuthFailed(RpcCall&) {
    connector_.onAuthFailed();
}
void MainForm::rpcOnXmppClose(RpcCall&) {
    connector_.onClose();
    endSessionPresences();
}
// Without a session nobody's presence is known: no contact is shown online
// and no caption says one is, until the next session brings them again.
void MainForm::endSessionPresences() {
    forgetPresences();
    leaveRoomsWithTheSession();
    updateCaption();
}
void MainForm::rpcOnXmppGoogleTokenSuccess(RpcCall& call) {
    connector_.onGoogleToken(call.popString());
}
void MainForm::rpcOnXmppErrorUserCancel(RpcCall&) {
    connector_.onUserCancel();
}
void MainForm::rpcOnXmppGoogleCaptcha(RpcCall& call) {
    connector_.onGoogleCaptcha(call.popString());
}
void MainForm::rpcOnXmppSrvResolved(RpcCall& call) {
    const String host = call.popString();
    connector_.onSrvResolved(host, call.popString());
}
void MainForm::rpcOnXmppOpenConnectionFailed(RpcCall&) {
    connector_.onOpenConnectionFailed();
}
void MainForm::rpcConnect(RpcCall& call) {
    connector_.onServerList(call);
}

// --- TickHost ---

bool MainForm::sessionConnected() {
    return client_.IsConnected() != 0;
}
int MainForm::ownShow() {
    return client_.GetShow();
}
String MainForm::ownStatusText() {
    return client_.GetStatusText();
}
int MainForm::ownPriority() {
    return client_.GetPriority();
}
// The client keeps the presence in force (what the status screens, the
// auto-away and the directed presences start from) and, for a Google Talk
// account, publishes it as the shared status.
void MainForm::sendPresence(int show, const String& text, int priority) {
    client_.SetStatus(show, text, priority);
    sendRoomPresences();
    updateCaption();
}
void MainForm::removeNotice(int serial) {
    for (RosterListPanel* view : MapValues(groupViews_)) {
        view->removeNoticesUpTo(serial);
    }
    filterResults_->removeNoticesUpTo(serial);
    // A chat closed since has taken its notices with it.
    for (auto it = noticeChats_.begin(); it != noticeChats_.end() && it->first <= serial;) {
        if (ChatPanel* view = chatViewOf(it->second)) {
            view->removeNoticesUpTo(serial);
        }
        it = noticeChats_.erase(it);
    }
}
void MainForm::showStatus(const String& text) {
    setStatus(text);
    SetWaitPopupStatus(text);
}
void MainForm::showNotice(const String& text) {
    showStatus(text);
    statusClearTimer_.start(this, kStatusClearTimer, kStatusNoticeMs, 0);
}
void MainForm::showColouredStatus(const String& text, std::uint32_t colour) {
    setStatusColored(text, static_cast<int>(colour));
}
void MainForm::repaintAfterTick(bool queuedCallsRan) {
    if (queuedCallsRan && getFormManager() != nullptr) {
        RepaintIfCurrent(getFormManager()->current());
    }
}
bool MainForm::callEstablished() {
    return callState_ == kCallEstablished;
}
void MainForm::playPendingSound() {
    PlayPendingSound();
}
std::int64_t MainForm::sessionBytesReceived() {
    return connector_.sessionBytesReceived();
}
std::uint32_t MainForm::pingState() {
    return client_.GetPingState();
}
void MainForm::setPingState(std::uint32_t state) {
    client_.SetPingState(state);
}
int MainForm::nextStanzaId() {
    return client_.NextStanzaId();
}
void MainForm::sendStanza(const String& text) {
    client_.SendStanza(text);
}
// The error path of a failed session. While connected the retry count is 0,
// so the stub posts at once without a back-off wait on this thread.
void MainForm::reportBrokenConnection() {
    stubs_.onXmppError();
}
void MainForm::sendProbe(const String& jid) {
    client_.SendProbe(jid);
}
void MainForm::sendDirectedPresence(const String& jid) {
    client_.SendDirectedPresence(jid);
}
std::int32_t MainForm::nowSeconds() {
    return DateTime::Now().seconds();
}
void MainForm::releaseFreeMemory() {
    ReleaseFreeHeap();
}
std::size_t MainForm::freeHeapBytes() {
    return FreeHeapBytes();
}

// --- ConnectorHost ---

void MainForm::connectSession(const String& transport, const String& captchaToken,
                              const String& captchaAnswer) {
    client_.SetRosterVersion(rosterVersionOf_, rosterVersion_);
    client_.Connect(settings.account, settings.username, settings.password, settings.cookie,
                    transport, settings.host, settings.port, captchaToken, captchaAnswer, 0,
                    settings.compression ? 1 : 0, settings.useTLS ? 1 : 0, settings.srvHost,
                    settings.srvPort);
}
void MainForm::stopSession() {
    client_.Stop();
}
void MainForm::showProgress(const String& text, bool onNoticeBar) {
    if (onNoticeBar) {
        setNotice(text);
    }
    SetWaitPopupNotice(text);
}
void MainForm::stopWaitPopup() {
    StopWaitPopup();
}
void MainForm::showAccountForm(int langId, const String& detail) {
    ShowAccountForm(LoginFailureWords(langId, detail));
}
void MainForm::activateMainForm() {
    activate();
    setNotice(String());
    setStatus(String());
    // Damage found in the stored settings at the start, told once.
    const String notice = TakeStartupNotice();
    if (!notice.isEmpty()) {
        showNote(GetLangString(kSettingsTitle), notice);
    }
}
void MainForm::showNote(const String& title, const String& text) {
    // The new note is shown before the old one goes, which may be current.
    auto note = std::make_unique<InfoForm>(getFormManager(), title, text);
    note->show(this);
    infoForm_ = std::move(note);
}
void MainForm::sendInitialPresence(int show, const String& text, int priority) {
    // A session that comes back while the user is still away from the
    // device says so, as the last one did: the auto-away is in force and
    // would not be sent again before the user's next key.
    const bool away = duties_.autoAway();
    client_.SendInitialPresence(away ? kShowAway : show, away ? settings.autoAwayMessage : text,
                                away ? duties_.savedPriority() : priority);
    updateCaption();
}
void MainForm::findBytestreamProxy() {
    if (!bytestreamProxy_.isEmpty()) {
        client_.QueryStreamhost(bytestreamProxy_);
    } else {
        client_.DiscoverServerItems(JidDomain(client_.BareJid()));
    }
}
void MainForm::endCurrentCall() {
    engine_.GuiTerminate(shared_.currentCall());
}
bool MainForm::showCaptcha(const String& token) {
    std::unique_ptr<Image> picture = HttpGetImage(Endpoints::Get("GoogleCaptchaEndpoint") +
                                                  "/accounts/Captcha?ctoken=" + UrlEncode(token));
    if (picture == nullptr) {
        return false;
    }
    captchaForm_.reset();
    captchaForm_ = std::make_unique<CaptchaForm>(getFormManager(), token, std::move(picture),
                                                 &commandSink_, kCaptchaAnswered);
    captchaForm_->show(nullptr);
    return true;
}
void MainForm::saveSettings() {
    SaveSettings();
}
bool MainForm::dataConnectionUp() {
    return EnsureDataConnection() == 0;
}
void MainForm::recheckDataConnection() {
    ConnectionRecheck = 1;
}
NetworkGuid MainForm::internetDestination() {
    return NetworkGuid();
}
void MainForm::setNetworkDestination(const NetworkGuid& destination) {
    SetCurrentNetwork(destination);
}
std::int64_t MainForm::wireBytesReceived() {
    return WireBytesReceived();
}
std::int64_t MainForm::wireBytesSent() {
    return WireBytesSent();
}
std::int64_t MainForm::payloadBytesReceived() {
    return PayloadBytesReceived();
}
std::int64_t MainForm::payloadBytesSent() {
    return PayloadBytesSent();
}
void MainForm::resetTrafficCounters() {
    ResetTrafficCounters();
}
// The server-list thread; abortFetch ends its running page request.
int MainForm::fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) {
    return fetch_.run(
        [&](HttpRequest& request) { return FetchServerAddresses(request, url, hosts); });
}
void MainForm::abortFetch() {
    fetch_.abort();
}

// --- StubServices ---

// The engine reports calls on its own thread, and the sounds belong to the
// GUI thread: the stop runs there, at once when already on it. It needs
// nothing of the form, so it may run after the form is gone.
void MainForm::stopSound() {
    if (loop_ == nullptr || loop_->isLoopThread()) {
        StopSound();
    } else {
        loop_->post([] { StopSound(); });
    }
}
void MainForm::setLoudspeaker(bool on) {
    VornixManager::SetLoudspeaker(on ? 1 : 0);
}
void MainForm::setVolume(int percent) {
    VornixManager::SetVolume(percent);
}
void MainForm::sendJingleIqResult(const String& iqId, const String& to) {
    client_.SendStanza("<iq xmlns='jabber:client' type='result' id='" + XmlEscape(iqId) + "' to='" +
                       XmlEscape(to) + "'/>");
}
void MainForm::sendJingleIqError(const String& iqId, const String& to, const String& condition) {
    client_.SendIqError(to, iqId, condition);
}
void MainForm::sendJingleIq(const String& to, const String& payload) {
    client_.SendStanza(String("<iq xmlns='jabber:client' id='") + client_.NextStanzaId() +
                       "' type='set' to='" + XmlEscape(to) + "'>" + payload + "</iq>");
}
String MainForm::ownJid() {
    return client_.FullJid();
}
int MainForm::lastFailure() {
    return client_.LastFailure();
}
String MainForm::lastFailureDetail() {
    return client_.LastFailureDetail();
}
