#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "xmpp/XmppClientListener.h"
#include "xmpp/XmppTransport.h"

struct XmppConnection;
class WorkerThread;

// What a transport is made for: the connection type and the account type.
struct TransportSetup {
    bool httpBinding = false;
    String accountType;
};

// The one XMPP connection of the program. Connect starts a connection thread
// that resolves the server, connects the transport, logs in, fetches the
// roster and then reads stanzas, handing each to OnElement, until the
// connection ends or Stop is called. Everything that happens reaches the
// listener, on the connection thread (send failures on the sender's thread).
//
// A connection that is not ready (logged in, roster fetched) within the
// login deadline on the session's clock has its transport aborted by a
// watcher thread of its own and fails with kLoginTimedOut.
//
// Each Connect makes a fresh XmppConnection (transport, flags, stop request)
// that the session and that connection's thread share. Stop waits 500 ms
// (on the session's clock) for the thread; a thread still blocked is
// abandoned: it keeps its own connection, and since it checks that
// connection before each listener call and sends only on its own transport,
// it calls the listener no more and never reaches the next one's transport.
// The destructor waits until every thread has made its last listener call
// and left the session's code.
//
// Threads: Connect, SetRosterVersion and Stop on the GUI thread; SendStanza,
// NextStanzaId, FullJid, BareJid, IsConnected and the ping state from any
// thread.
class XmppSession {
  public:
    // Result codes besides the transport's and the login's.
    static constexpr int kUserCancelled = -12001;
    // The session was not ready within the login deadline.
    static constexpr int kLoginTimedOut = -14010;

    // From the start of a connection to the session being ready (the
    // roster fetched); over HTTP binding each step is a request of its own,
    // maybe over a fresh TLS connection, and it may take longer. Past it the
    // transport is aborted and the connection fails with kLoginTimedOut.
    static constexpr int64_t kLoginDeadlineMs = 60000;
    static constexpr int64_t kHttpBindingLoginDeadlineMs = 120000;

    explicit XmppSession(XmppClientListener* listener);
    virtual ~XmppSession();
    XmppSession(const XmppSession&) = delete;
    XmppSession& operator=(const XmppSession&) = delete;

    // Handles one received top-level element; the view is valid during the
    // call only. Connection thread.
    virtual void OnElement(XmlView stanza) = 0;

    // Ends any previous connection and starts a new one; 0 when its thread
    // started.
    int Connect(const String& accountType, const String& jid, const String& password,
                const String& googleToken, const String& connectionType, const String& manualHost,
                const String& manualPort, const String& captchaToken, const String& captchaAnswer,
                uint8_t skipRoster, uint8_t zlibWanted, uint8_t useTls, const String& defaultHost,
                const String& defaultPort);
    // The roster the application holds: account's (a bare JID) at version,
    // from the server's last roster result or push it took in. The next
    // Connect's roster request names that version when the server offers
    // versioning and the login is to that account, so that a server with
    // nothing new answers with no items; an empty account: none held.
    void SetRosterVersion(const String& account, const String& version);

    // How long Stop waits for the connection thread.
    static constexpr int64_t kStopWaitMs = 500;

    // Closes the stream, aborts the transport and waits up to kStopWaitMs
    // for the connection thread. No error is reported for that connection
    // afterwards.
    void Stop();
    // Tells the listener about a failure code: -12001 onXmppErrorUserCancel,
    // -14001 onXmppAuthFailed, -14002 onXmppGoogleCaptcha, other non-zero
    // codes onXmppError.
    void ReportError(int code);

    // Writes one stanza on the caller's thread: 1 when written, 0 when not
    // connected or the write failed (reported once, on this thread).
    int SendStanza(const String& text);
    // The next stanza id, from 1, never reused while the session lives.
    int NextStanzaId();

    String FullJid() const;
    String BareJid() const;
    uint8_t IsConnected() const;
    uint32_t GetPingState() const { return pingState_.load(); }
    // The code of the last failure reported, a connection's end or a failed
    // send (0 before any); any thread. Set before the failure is reported,
    // and before onXmppOpenConnectionFailed.
    int LastFailure() const { return lastFailure_.load(); }
    // What the last failed login adds to its code for the user (the
    // mechanisms a server offered, none of them known); any thread.
    String LastFailureDetail() const;
    void SetPingState(uint32_t state) { pingState_.store(state); }

    // Seams to the outside; set before Connect. Without them the session
    // uses the program's transports, the DNS SRV look-up and the HTTPS form
    // post.
    using TransportFactory = std::function<std::unique_ptr<XmppTransport>(const TransportSetup&)>;
    using SrvResolver = std::function<int(const String& domain, String* host, String* port)>;
    using FormPoster = std::function<String(const String& url, const String& body)>;
    void SetTransportFactory(TransportFactory factory) { transportFactory_ = std::move(factory); }
    void SetSrvResolver(SrvResolver resolver) { srvResolver_ = std::move(resolver); }
    void SetFormPoster(FormPoster poster) { formPoster_ = std::move(poster); }
    // The clock of Stop's wait and of the login deadline; the platform's
    // monotonic clock unless set.
    void SetClock(const Clock& clock) { clock_ = &clock; }

  protected:
    // The application's listener; on a connection thread of this session
    // that is being stopped, one that hears nothing.
    XmppClientListener* listener() const;
    // Stop, then waits without time-out until every abandoned connection
    // thread has left the session's code (its OnElement included). A derived
    // class calls it first in its destructor.
    void StopAndWait();

  private:
    void ConnectionThread(const std::shared_ptr<XmppConnection>& c);
    int Run(XmppConnection& c);
    // On a thread of its own: aborts c's transport when the clock reaches
    // deadlineMs before EndLoginWatch.
    void WatchLogin(XmppConnection& c, int64_t deadlineMs);
    void EndLoginWatch(XmppConnection& c);
    int FetchRoster(XmppConnection& c);
    int SendOn(XmppConnection& c, const String& text);
    // The connection whose thread calls, when it is one of this session's;
    // null on every other thread.
    XmppConnection* OwnConnection() const;
    int ReadOn(XmppConnection& c, XmlView& out);
    std::shared_ptr<XmppConnection> Current() const;
    static void Report(XmppClientListener* listener, int code, const String& captchaToken);
    // Each chat message among unsent (stanza texts) to the listener.
    static void TellUnsent(XmppClientListener* listener, const String& unsent);

    XmppClientListener* const listener_;
    TransportFactory transportFactory_;
    SrvResolver srvResolver_;
    FormPoster formPoster_;
    const Clock* clock_;

    mutable std::mutex lock_;                  // guards the fields below
    std::shared_ptr<XmppConnection> current_;  // null between connections
    std::unique_ptr<WorkerThread> thread_;     // of current_
    // Connections Stop gave up waiting for, each with its thread to join.
    std::vector<std::pair<std::shared_ptr<XmppConnection>, std::unique_ptr<WorkerThread>>>
        abandoned_;
    String domain_;  // of the last JID that had one
    String fullJid_;
    String bareJid_;
    String captchaToken_;   // of the last Connect or login
    String rosterAccount_;  // SetRosterVersion's
    String rosterVersion_;
    String failureDetail_;  // of the last login

    std::atomic<int32_t> stanzaIdCounter_{0};
    std::atomic<uint32_t> pingState_{0};
    std::atomic<int> lastFailure_{0};
};

// The key of every contact and room map: the JID before its first '/',
// lower-cased unit by unit.
String NormalizeJid(const String& jid);
