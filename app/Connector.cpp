#include "app/Connector.h"

#include "app/CallQueue.h"
#include "app/ChatConstants.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "xmpp/XmppSession.h"

// One attempt:
//
//   connect --(own service, cache stale)--> server-list thread --> onServerList
//      |                                                              |
//      +----------------------> connectFromSettings <-----------------+
//   session: open (2) --> logged in (3) --> ready (4)
//   any failure: error stub waits by the back-off, then onError --> connect
//   signed in elsewhere (stream conflict): onError --> account page, no retry

namespace {

const char kOwnService[] = "Zelvorant";
const char kRegisterOwn[] = "Register new Zelvorant account";
constexpr std::int32_t kFreshCacheSeconds = 14400;

}  // namespace

Connector::Connector(ConnectorHost& host, ConnectionShared& shared, EventStubs& stubs,
                     CallQueue& queue, ServerCache& servers)
    : host_(host), shared_(shared), stubs_(stubs), queue_(queue), servers_(servers) {}

Connector::~Connector() {
    shared_.stop = true;
    joinServerList();
}

bool Connector::ownService() const {
    return settings.account == kOwnService || settings.account == kRegisterOwn;
}

void Connector::progress(int langId) {
    host_.showProgress(GetLangString(langId), rosterShown_);
}

// A TCP link that turned to TLS (STARTTLS) no longer knows its wire size and
// reads -1 there: the bytes inside TLS are the best count left, where -1
// would take a byte off the totals and count nothing of the session.
std::int64_t Connector::sessionBytesReceived() {
    const std::int64_t wire = transport_ == kSslSocket ? -1 : host_.wireBytesReceived();
    return wire >= 0 ? wire : host_.payloadBytesReceived();
}

std::int64_t Connector::sessionBytesSent() {
    const std::int64_t wire = transport_ == kSslSocket ? -1 : host_.wireBytesSent();
    return wire >= 0 ? wire : host_.payloadBytesSent();
}

void Connector::chooseNetworkDestination() {
    const bool saved = settings.accessPoint == -2 || settings.accessPoint == -3;
    if (saved && !accountChanged_) {
        destination_ = settings.lastApn;
    } else {
        destination_ = host_.internetDestination();
        if (accountChanged_) {
            host_.recheckDataConnection();
        }
    }
    host_.setNetworkDestination(destination_);
}

void Connector::connect() {
    shared_.state = 1;
    shared_.receivedAtConnect = sessionBytesReceived() + settings.inCounter;
    ++attempts_;
    ++shared_.retryCount;
    shared_.reconnectWaitStart = 0;
    shared_.lastAvatarRequest = 0;
    if (ownService() || settings.account == kGoogleTalk) {
        transport_ = kSslSocket;
    } else {
        transport_ = settings.connection_type;
    }
    progress(transport_ == kHttpBinding ? 432 : transport_ == kSslSocket ? 438 : 431);
    chooseNetworkDestination();

    if (ownService()) {
        if (settings.srvHost.isEmpty()) {
            const std::int32_t now = host_.nowSeconds();
            const std::int32_t date = servers_.ipCacheDate();
            if (date != 0 && date <= now && now - date <= kFreshCacheSeconds) {
                if (!rosterShown_ && attempts_ > servers_.cachedHostCount()) {
                    // The session finds the server itself.
                } else {
                    settings.srvHost = servers_.cachedHost();
                    settings.srvPort = servers_.cachedPort();
                }
            } else {
                joinServerList();
                serverList_ = ProgramThread(&Connector::serverListThread, this, servers_.urlList(),
                                            now, attempts_);
                return;
            }
        }
    } else if (settings.account == kGoogleTalk) {
        settings.srvHost = Endpoints::Get("GoogleTalkServerHost");
        settings.srvPort = "443";
    }
    connectFromSettings();
}

void Connector::connectFromSettings() {
    host_.connectSession(transport_, captchaToken_, captchaAnswer_);
    captchaToken_ = String();
    captchaAnswer_ = String();
}

void Connector::setCaptcha(const String& token, const String& answer) {
    captchaToken_ = token;
    captchaAnswer_ = answer;
}

void Connector::disconnect() {
    stubs_.stopReconnecting();
    shared_.state = 0;
    host_.abortFetch();
    host_.stopSession();
}

void Connector::joinServerList() {
    if (serverList_.joinable()) {
        host_.abortFetch();
        serverList_.join();
    }
}

// Runs on its own thread: fetches the address pages in turn and hands the
// first server to the GUI thread with the queued call, never through the
// settings, which belong to the GUI thread.
void Connector::serverListThread(std::vector<String> urls, std::int32_t now, int attempt) {
    for (const String& url : urls) {
        std::vector<HostPort> hosts;
        const int result = host_.fetchServerAddresses(url, hosts);
        if (shared_.stop) {
            return;
        }
        if (result == 0 && !hosts.empty()) {
            servers_.saveIpCache(hosts, now, false);
            break;
        }
    }
    RpcCall call(&EventBodies::rpcConnect, "MainForm::rpcConnect");
    call.addString(servers_.cachedHost());
    call.addString(servers_.cachedPort());
    call.addInt(attempt);
    queue_.post(std::move(call));
}

void Connector::onServerList(RpcCall& call) {
    const String host = call.popString();
    const String port = call.popString();
    // A list fetched for an attempt that a newer one replaced is stale.
    if (call.popInt() != attempts_) {
        return;
    }
    settings.srvHost = host;
    settings.srvPort = port;
    if (!shared_.stop) {
        connectFromSettings();
    }
}

void Connector::onError() {
    if (!shared_.currentCall().isEmpty()) {
        host_.endCurrentCall();
    }
    if (shared_.stop) {
        return;
    }
    // Another copy of the account with the same resource took the stream:
    // signing in again would take it back, and the two would log each other
    // out for ever; a server that could not prove it knows the password
    // would get one more response to attack. The user decides.
    const int failure = host_.lastFailure();
    if (LoginFailureIsFinal(failure)) {
        giveUp(LoginFailureText(failure), shared_.failureDetail());
        return;
    }
    connect();
}

void Connector::onOpenConnection() {
    // The queued body runs after the attempt may have failed already (a TLS
    // handshake fails within the same tick): the failure, set on the
    // connection thread, stands, and the reconnect line says why.
    if (shared_.state != 1) {
        return;
    }
    shared_.state = 2;
    shared_.reconnectWaitStart = 0;
    progress(430);
}

void Connector::giveUp(int langId, const String& detail) {
    host_.stopWaitPopup();
    stubs_.stopReconnecting();
    shared_.state = 0;
    host_.stopSession();
    host_.showAccountForm(langId, detail);
}

void Connector::onOpenConnectionFailed() {
    const bool own = ownService();
    if (own && !settings.srvHost.isEmpty() && settings.host.isEmpty() && settings.port.isEmpty() &&
        host_.dataConnectionUp()) {
        shared_.retryCount = 0;
        servers_.rotateCachedHosts();
    }
    settings.srvHost = String();
    settings.srvPort = String();
    if (rosterShown_) {
        return;
    }
    if (own && attempts_ <= servers_.cachedHostCount() + 1) {
        return;
    }
    // A server that was reached and refused (its certificate) says which.
    const int why = LoginFailureText(host_.lastFailure());
    giveUp(why != 0 ? why : 592);
}

void Connector::onConnect() {
    shared_.state = 3;
    // Only a login counts as getting through: a server that takes the
    // connection and then fails its TLS or refuses the login is tried again
    // by the growing back-off, not once a second.
    shared_.retryCount = 0;
    shared_.failureText = 0;
    shared_.setFailureDetail(String());
    if (settings.account == kRegisterOwn) {
        settings.account = kOwnService;
    }
    settings.firstRun30016 = false;
    settings.usedGprs[destination_] = DateTime::FromSeconds(host_.nowSeconds());
    settings.lastApn = destination_;
    accountChanged_ = false;
    host_.saveSettings();
    progress(213);
}

void Connector::onReady() {
    shared_.state = 4;
    host_.sendInitialPresence(settings.lastStatus, settings.lastStatusText,
                              settings.lastStatusPriority);
    host_.stopWaitPopup();
    host_.activateMainForm();
    host_.findBytestreamProxy();
    if (settings.avatarsEnable) {
        const String today = DateTime::FromSeconds(host_.nowSeconds()).FormatDate();
        if (settings.avatarHashDate == today) {
            host_.announceOwnAvatar(settings.avatarHash);
        } else {
            host_.requestOwnAvatar(settings.avatarHash);
        }
    }
}

void Connector::onAuthFailed() {
    shared_.state = 0;
    host_.stopWaitPopup();
    if (settings.account == kRegisterOwn) {
        host_.showAccountForm(211, String());
    } else if (settings.account == kGoogleTalk && !settings.cookie.isEmpty()) {
        settings.cookie = String();
        host_.saveSettings();
        connect();
    } else {
        host_.showAccountForm(212, String());
    }
}

void Connector::onUserCancel() {
    shared_.state = 0;
    host_.showAccountForm(0, String());
}

void Connector::onGoogleToken(const String& token) {
    settings.cookie = token;
    host_.saveSettings();
}

void Connector::onGoogleCaptcha(const String& token) {
    if (!host_.showCaptcha(token)) {
        stubs_.onXmppAuthFailed();
    }
}

void Connector::onSrvResolved(const String& host, const String& port) {
    settings.srvHost = host;
    settings.srvPort = port;
    host_.saveSettings();
}

void Connector::onClose() {
    // A closed session is no longer ready, even when no error follows (the
    // server ended the stream cleanly). A later session's state stays: its
    // own steps come after this close on the queue.
    int ready = 4;
    shared_.state.compare_exchange_strong(ready, 0);
    addTrafficCounters();
}

void Connector::addTrafficCounters() {
    const std::int64_t received = sessionBytesReceived();
    const std::int64_t sent = sessionBytesSent();
    settings.inCounter += received;
    settings.outCounter += sent;
    if (settings.compression) {
        settings.uncompressedInCounter += host_.payloadBytesReceived();
        settings.uncompressedOutCounter += host_.payloadBytesSent();
    } else {
        settings.uncompressedInCounter += received;
        settings.uncompressedOutCounter += sent;
    }
    host_.resetTrafficCounters();
    host_.saveSettings();
}
