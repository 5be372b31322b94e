#include "xmpp/XmppSession.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "foundation/Encoding.h"
#include "foundation/WorkerThread.h"
#include "net/Endpoints.h"
#include "platform/ProgramThread.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/NullXmppClientListener.h"
#include "xmpp/XmppTransports.h"

// One connection attempt: what Connect decided, the transport, and the flags
// that the session and the connection's own thread share. The thread holds it
// to its end, so an abandoned thread only ever touches its own connection.
struct XmppConnection {
    const XmppSession* session = nullptr;
    String accountType;
    LoginAccount account;
    String host;
    String port;
    String manualPort;
    bool sslSocketMode = false;
    bool httpBindingMode = false;
    bool skipRoster = false;
    String rosterAccount;  // whose roster the application holds, at rosterVersion
    String rosterVersion;
    bool tlsAsked = false;  // the account's useTls

    std::mutex transportLock;                  // held by other threads while they use the transport
    std::unique_ptr<XmppTransport> transport;  // set and freed by the connection thread
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> connected{false};

    std::mutex watchLock;  // guards loginOver
    std::condition_variable watchWake;
    bool loginOver = false;             // ready, or the connection ended first
    std::atomic<bool> timedOut{false};  // the login deadline passed: the transport was aborted

    std::mutex endLock;  // guards the three below
    std::condition_variable ended;
    bool runFinished = false;  // the thread has made its last listener call and left the session
    bool abandoned = false;    // Stop gave up waiting: the thread ends silently
};

namespace {

// The connection of the connection thread that runs here; null on every
// other thread.
thread_local XmppConnection* threadConnection = nullptr;

NullXmppClientListener silentListener;

bool IsAccount(const String& type, const char* name) {
    return type == String(name);
}

bool IsProductAccount(const String& type) {
    return IsAccount(type, "Zelvorant") || IsAccount(type, "Register new Zelvorant account");
}

}  // namespace

String NormalizeJid(const String& jid) {
    int slash = jid.indexOf("/");
    return (slash < 0 ? jid : jid.substring(0, slash)).toLowerCase();
}

XmppSession::XmppSession(XmppClientListener* listener)
    : listener_(listener), clock_(&Clock::monotonic()) {}

XmppConnection* XmppSession::OwnConnection() const {
    XmppConnection* c = threadConnection;
    return c != nullptr && c->session == this ? c : nullptr;
}

XmppClientListener* XmppSession::listener() const {
    // Listener calls of a connection that is being stopped would reach the
    // application after it moved on; they are dropped.
    XmppConnection* own = OwnConnection();
    if (own != nullptr && own->stopRequested.load()) {
        return &silentListener;
    }
    return listener_;
}

XmppSession::~XmppSession() {
    StopAndWait();
}

void XmppSession::StopAndWait() {
    Stop();
    std::vector<std::pair<std::shared_ptr<XmppConnection>, std::unique_ptr<WorkerThread>>> waiting;
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting.swap(abandoned_);
    }
    // Their transports are aborted, so they leave Run promptly.
    for (auto& [connection, thread] : waiting) {
        XmppConnection* c = connection.get();
        {
            std::unique_lock<std::mutex> hold(c->endLock);
            c->ended.wait(hold, [c] { return c->runFinished; });
        }
        if (thread) {
            thread->join();
        }
    }
}

std::shared_ptr<XmppConnection> XmppSession::Current() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

int XmppSession::Connect(const String& accountType, const String& jid, const String& password,
                         const String& googleToken, const String& connectionType,
                         const String& manualHost, const String& manualPort,
                         const String& captchaToken, const String& captchaAnswer,
                         uint8_t skipRoster, uint8_t zlibWanted, uint8_t useTls,
                         const String& defaultHost, const String& defaultPort) {
    Stop();
    auto c = std::make_shared<XmppConnection>();
    c->session = this;
    c->accountType = accountType;
    c->sslSocketMode = connectionType == String("SSL socket");
    c->httpBindingMode = !c->sslSocketMode && connectionType == String("HTTP binding");
    LoginAccount& a = c->account;
    a.password = password;
    a.googleToken = googleToken;
    a.captchaToken = captchaToken;
    a.captchaAnswer = captchaAnswer;
    // A plain TCP stream takes TLS whenever the server offers it; useTls
    // refuses a stream that offers none.
    bool plainStream = !c->sslSocketMode && !c->httpBindingMode;
    a.startTlsWanted = plainStream;
    a.startTlsRequired = useTls != 0 && plainStream;
    c->tlsAsked = useTls != 0;
    a.zlibWanted = zlibWanted != 0;
    a.registerNew = IsAccount(accountType, "Register new Zelvorant account");
    int at = jid.indexOf("@");
    a.user = at < 0 ? jid : jid.substring(0, at);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A JID without a domain keeps the last one.
        if (at >= 0) {
            domain_ = jid.substring(at + 1);
        }
        a.domain = domain_;
        captchaToken_ = captchaToken;
        c->rosterAccount = rosterAccount_;
        c->rosterVersion = rosterVersion_;
    }
    if (IsAccount(accountType, "Google Talk") && a.domain.isEmpty()) {
        a.domain = Endpoints::Get("GoogleTalkDefaultDomain");
    } else if (IsProductAccount(accountType)) {
        a.domain = Endpoints::Get("ProductDomain");
    } else if (IsAccount(accountType, "Gizmo Project")) {
        a.domain = Endpoints::Get("GizmoServerHost");
    }
    c->manualPort = manualPort;
    c->host = manualHost.isEmpty() ? defaultHost : manualHost;
    c->port = manualPort.isEmpty() ? defaultPort : manualPort;
    c->skipRoster = skipRoster != 0;
    pingState_.store(0);

    auto thread = std::make_unique<WorkerThread>([this, c] { ConnectionThread(c); });
    WorkerThread* started = thread.get();
    {
        std::lock_guard<std::mutex> hold(lock_);
        current_ = c;
        thread_ = std::move(thread);
    }
    started->start();
    return 0;
}

void XmppSession::SetRosterVersion(const String& account, const String& version) {
    std::lock_guard<std::mutex> hold(lock_);
    rosterAccount_ = account;
    rosterVersion_ = version;
}

void XmppSession::Stop() {
    const int64_t deadline = clock_->nowMs() + kStopWaitMs;
    std::shared_ptr<XmppConnection> c;
    std::unique_ptr<WorkerThread> thread;
    {
        std::lock_guard<std::mutex> hold(lock_);
        c.swap(current_);
        thread.swap(thread_);
    }
    if (!c) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(c->transportLock);
        if (c->connected.load() && c->transport) {
            c->transport->CloseStream();
        }
        c->connected.store(false);
        c->stopRequested.store(true);
        if (c->transport) {
            c->transport->Abort();
        }
    }
    if (threadConnection == c.get()) {
        return;  // called from the connection's own thread, which cannot wait for itself
    }
    std::unique_lock<std::mutex> hold(c->endLock);
    // The wait looks at the clock in short steps, so that a test's clock
    // moved past the deadline ends it too.
    constexpr int64_t kStepMs = 10;
    for (int64_t left; !c->runFinished && (left = deadline - clock_->nowMs()) > 0;) {
        c->ended.wait_for(hold, std::chrono::milliseconds(std::min(left, kStepMs)));
    }
    if (!c->runFinished) {
        c->abandoned = true;
        std::lock_guard<std::mutex> sessionHold(lock_);
        abandoned_.emplace_back(c, std::move(thread));
        return;
    }
    hold.unlock();
    // What the thread does after its run has finished touches nothing of
    // the session and waits for nothing: joined, it is gone, not left
    // running beside whatever comes next (the program's end among them).
    if (thread) {
        thread->join();
    }
}

void XmppSession::WatchLogin(XmppConnection& c, int64_t deadlineMs) {
    // The clock may be a test's: it is looked at in short steps.
    constexpr int64_t kStepMs = 50;
    std::unique_lock<std::mutex> hold(c.watchLock);
    for (int64_t left; !c.loginOver && (left = deadlineMs - clock_->nowMs()) > 0;) {
        c.watchWake.wait_for(hold, std::chrono::milliseconds(std::min(left, kStepMs)));
    }
    if (c.loginOver) {
        return;
    }
    std::fprintf(stderr, "XmppSession::WatchLogin() the login did not finish in time\n");
    c.timedOut.store(true);
    hold.unlock();
    std::lock_guard<std::mutex> transportHold(c.transportLock);
    if (c.transport) {
        c.transport->Abort();
    }
}

void XmppSession::EndLoginWatch(XmppConnection& c) {
    std::lock_guard<std::mutex> hold(c.watchLock);
    c.loginOver = true;
    c.watchWake.notify_all();
}

void XmppSession::ConnectionThread(const std::shared_ptr<XmppConnection>& c) {
    threadConnection = c.get();
    XmppClientListener* listener = listener_;
    {
        std::lock_guard<std::mutex> hold(c->transportLock);
        TransportSetup setup{c->httpBindingMode, c->accountType};
        c->transport = transportFactory_ ? transportFactory_(setup) : MakeXmppTransport(setup);
    }
    const int64_t deadline =
        clock_->nowMs() + (c->httpBindingMode ? kHttpBindingLoginDeadlineMs : kLoginDeadlineMs);
    ProgramThread watch([this, c, deadline] { WatchLogin(*c, deadline); });
    int err = Run(*c);
    EndLoginWatch(*c);
    watch.join();
    if (err != 0 && c->timedOut.load()) {
        err = kLoginTimedOut;
    }
    String captchaToken = c->account.captchaToken;
    c->connected.store(false);
    auto abandoned = [&] {
        std::lock_guard<std::mutex> hold(c->endLock);
        return c->abandoned;
    };
    // A thread that Stop gave up on says nothing more; one that Stop waits
    // for still says it closed, but reports no failure. The close comes
    // before the transport's own end, which may take a while (the last
    // HTTP binding request, over a fresh TLS connection), so that Stop's
    // wait does not run out first.
    if (!abandoned()) {
        listener->onXmppClose();
    }
    String unsent;
    {
        std::lock_guard<std::mutex> hold(c->transportLock);
        if (c->transport) {
            c->transport->Disconnect();
            unsent = c->transport->TakeUnsent();
        }
        c->transport.reset();
    }
    if (err != 0 && !c->stopRequested.load() && !abandoned()) {
        lastFailure_.store(err);
        TellUnsent(listener, unsent);
        Report(listener, err, captchaToken);
    }
    // Only now may Stop and the destructor return: the listener calls are
    // over, and from here on nothing of the session is touched.
    std::lock_guard<std::mutex> hold(c->endLock);
    c->runFinished = true;
    c->ended.notify_all();
    threadConnection = nullptr;
}

void XmppSession::TellUnsent(XmppClientListener* listener, const String& unsent) {
    if (unsent.isEmpty()) {
        return;
    }
    const String text = "<unsent>" + unsent + "</unsent>";
    XmlView all;
    all.Init(text.c_str(), 0, text.length());
    int end = all.FindElementEnd(0);
    if (end < 0) {
        return;
    }
    all.Init(text.c_str(), 0, end);
    XmlView stanza;
    while (all.NextChild(stanza)) {
        XmlView body = stanza.Child("body");
        if (stanza.Name() == String("message") && !body.IsEmpty()) {
            listener->onXmppMessageNotSent(stanza.Attribute("to"), body.Text());
        }
    }
}

void XmppSession::Report(XmppClientListener* listener, int code, const String& captchaToken) {
    switch (code) {
        case 0:
            break;
        case kUserCancelled:
            listener->onXmppErrorUserCancel();
            break;
        case LoginSequence::kAuthFailed:
            listener->onXmppAuthFailed();
            break;
        case LoginSequence::kCaptchaRequired:
            listener->onXmppGoogleCaptcha(captchaToken);
            break;
        default:
            listener->onXmppError();
            break;
    }
}

void XmppSession::ReportError(int code) {
    lastFailure_.store(code);
    String token;
    {
        std::lock_guard<std::mutex> hold(lock_);
        token = captchaToken_;
    }
    Report(listener(), code, token);
}

int XmppSession::SendOn(XmppConnection& c, const String& text) {
    if (c.stopRequested.load() || !c.transport) {
        return -1;
    }
    return c.transport->Send(text);
}

int XmppSession::ReadOn(XmppConnection& c, XmlView& out) {
    out = XmlView();
    if (c.stopRequested.load() || !c.transport) {
        return -1;
    }
    const int err = c.transport->ReadElement(out);
    // The stream goes on after a stanza too large to read; the user hears
    // that one was dropped.
    const int skipped = c.transport->TakeStanzasSkipped();
    if (skipped > 0) {
        listener()->onXmppStanzaDropped(skipped, c.transport->LastSkippedFrom());
    }
    return err;
}

int XmppSession::SendStanza(const String& text) {
    // A connection thread answers on its own connection only: after Stop
    // the current one may already be the next connection's.
    std::shared_ptr<XmppConnection> current;
    XmppConnection* c = OwnConnection();
    if (c == nullptr) {
        current = Current();
        c = current.get();
    }
    if (c == nullptr || !c->connected.load()) {
        return 0;
    }
    int result;
    {
        std::lock_guard<std::mutex> hold(c->transportLock);
        result = SendOn(*c, text);
    }
    if (result == 0) {
        return 1;
    }
    // Only the sender that ends the connection reports it.
    if (c->connected.exchange(false)) {
        ReportError(result);
    }
    return 0;
}

int XmppSession::NextStanzaId() {
    return stanzaIdCounter_.fetch_add(1) + 1;
}

String XmppSession::FullJid() const {
    std::lock_guard<std::mutex> hold(lock_);
    return fullJid_;
}

String XmppSession::LastFailureDetail() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failureDetail_;
}

String XmppSession::BareJid() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bareJid_;
}

uint8_t XmppSession::IsConnected() const {
    std::shared_ptr<XmppConnection> c = Current();
    return c && c->connected.load() ? 1 : 0;
}

int XmppSession::Run(XmppConnection& c) {
    auto tell = [&](auto&& call) { call(listener()); };
    {
        std::lock_guard<std::mutex> hold(lock_);
        failureDetail_ = String();
    }
    LoginAccount& a = c.account;
    if (c.host.isEmpty()) {
        String host;
        String port;
        int found = srvResolver_ ? srvResolver_(a.domain, &host, &port)
                                 : ResolveXmppServer(a.domain, &host, &port);
        if (found == 0 && !host.isEmpty()) {
            c.host = host;
            c.port = port;
            tell([&](XmppClientListener* l) { l->onXmppSrvResolved(host, port); });
        } else {
            c.host = String();
            c.port = String();
        }
    }
    if (c.host.isEmpty()) {
        if (IsAccount(c.accountType, "Google Talk")) {
            c.host = Endpoints::Get("GoogleTalkServerHost");
        } else if (IsProductAccount(c.accountType)) {
            c.host = Endpoints::Get("ProductDomain");
        } else if (IsAccount(c.accountType, "Gizmo Project")) {
            c.host = Endpoints::Get("GizmoServerHost");
        } else {
            c.host = a.domain;
        }
    }
    if (!c.manualPort.isEmpty()) {
        c.port = c.manualPort;
    } else {
        if (c.port.isEmpty()) {
            c.port = "5222";
        }
        if (c.sslSocketMode) {
            bool own = IsAccount(c.accountType, "Google Talk") || IsProductAccount(c.accountType);
            c.port = own ? "443" : "5223";
        }
    }
    if (!c.transport || c.stopRequested.load()) {
        return -1;
    }
    if (c.httpBindingMode && c.tlsAsked && !c.transport->IsEncrypted()) {
        // An http:// binding address would carry the login and every
        // message in the clear: nothing is sent to it.
        std::fprintf(stderr,
                     "XmppSession::Run() TLS asked for, the binding address is not https\n");
        return LoginSequence::kBindingNotEncrypted;
    }
    int err = c.transport->Connect(a.domain, c.host, c.port, c.sslSocketMode ? 1 : 0);
    if (err != 0) {
        std::fprintf(stderr, "XmppSession::Run() connect failed, %d\n", err);
        // A server that took the connection and then said nothing in time
        // was reached: the failure goes through the back-off like any other.
        if (c.timedOut.load()) {
            return kLoginTimedOut;
        }
        // Known before the listener hears of it, so that it can say why (a
        // refused certificate, by its reason).
        lastFailure_.store(err);
        tell([](XmppClientListener* l) { l->onXmppOpenConnectionFailed(); });
        return err;
    }
    if (c.stopRequested.load()) {
        return -1;
    }
    c.connected.store(true);
    tell([](XmppClientListener* l) { l->onXmppOpenConnection(); });

    LoginHooks hooks;
    hooks.nextStanzaId = [this] { return NextStanzaId(); };
    hooks.stopRequested = [&c] { return c.stopRequested.load(); };
    hooks.onGoogleToken = [&](const String& token) {
        tell([&](XmppClientListener* l) { l->onXmppGoogleTokenSuccess(token); });
    };
    hooks.postForm = formPoster_ ? formPoster_ : FormPoster(PostXmppForm);
    hooks.clientLoginEndpoint = Endpoints::Get("ClientLoginEndpoint");
    LoginSequence login(*c.transport, a, hooks);
    err = login.Login();
    {
        std::lock_guard<std::mutex> hold(lock_);
        captchaToken_ = a.captchaToken;
        failureDetail_ = login.FailureDetail();
        if (err == 0) {
            fullJid_ = login.FullJid();
            bareJid_ = NormalizeJid(fullJid_);
        }
    }
    if (err != 0) {
        std::fprintf(stderr, "XmppSession::Run() login failed, %d\n", err);
        return err;
    }
    tell([](XmppClientListener* l) { l->onXmppConnect(); });
    if (!c.skipRoster && (err = FetchRoster(c)) != 0) {
        return err;
    }
    EndLoginWatch(c);
    if (c.timedOut.load()) {
        return kLoginTimedOut;
    }
    tell([](XmppClientListener* l) { l->onXmppReady(); });
    for (;;) {
        if (!c.connected.load()) {
            return 0;
        }
        XmlView element;
        if ((err = ReadOn(c, element)) != 0) {
            return err;
        }
        pingState_.store(0);
        if (c.stopRequested.load()) {
            return -1;
        }
        OnElement(element);
    }
}

int XmppSession::FetchRoster(XmppConnection& c) {
    auto ask = [&](const String& request) {
        int err = SendOn(c, request);
        XmlView answer;
        if (err != 0 || (err = ReadOn(c, answer)) != 0) {
            return err;
        }
        OnElement(answer);
        return 0;
    };
    // A server that versions the roster is told the version held, or an
    // empty one to start versioning (RFC 6121 2.6.2); a roster held of
    // another account is no roster of this one.
    String version;
    if (c.transport && c.transport->Features().RosterVersioningOffered()) {
        const bool held = !c.rosterAccount.isEmpty() && c.rosterAccount == BareJid();
        version = String(" ver='") + XmlEscape(held ? c.rosterVersion : String()) + "'";
    }
    int err = ask("<iq xmlns='jabber:client' id='" + String() + NextStanzaId() +
                  "' type='get'><query xmlns='jabber:iq:roster'" + version + "/></iq>");
    if (err == 0 && IsAccount(c.accountType, "Google Talk")) {
        err = ask("<iq type='get' id='" + String() + NextStanzaId() +
                  "'><query xmlns='google:shared-status' version='2'/></iq>");
    }
    return err;
}
