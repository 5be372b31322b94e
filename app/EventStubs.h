#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>

#include "app/Backoff.h"
#include "app/CallQueue.h"
#include "app/TransferEvents.h"
#include "calls/VornixListener.h"
#include "foundation/Mutex.h"
#include "xmpp/XmppClientListener.h"

class Clock;

// The members of the main form that the stubs read or write on the worker
// threads, while the GUI thread reads them too. Each is read and written
// whole: atomics, and the current call under a lock of its own.
struct ConnectionShared {
    std::atomic<int> state{0};                        // 0 not connected ... 4 ready
    std::atomic<bool> stop{false};                    // no more reconnecting
    std::atomic<int> retryCount{0};                   // attempts since the last login
    std::atomic<int> refusedInARow{0};                // sessions in a row ended by the
                                                      // server's stream (a stanza over the
                                                      // reader's limit, a broken stream)
    std::atomic<int> failureText{0};                  // language id of why; 0 = none known
    std::atomic<int> reconnectDelay{0};               // seconds of the running back-off
    std::atomic<std::int64_t> reconnectWaitStart{0};  // clock ms; 0 = no wait
    std::atomic<std::int64_t> lastAvatarRequest{0};   // clock ms; 0 = none
    // The received count the traffic line starts from (set by the connect).
    std::atomic<std::int64_t> receivedAtConnect{0};

    String currentCall() const;
    void setCurrentCall(const String& id);
    // What the session adds to failureText (the mechanisms a server
    // offered); empty when nothing.
    String failureDetail() const;
    void setFailureDetail(const String& detail);
    std::atomic<bool> videoCall{false};

  private:
    mutable Mutex callMutex_;
    String currentCall_;  // guarded by callMutex_
    mutable Mutex detailMutex_;
    String failureDetail_;  // guarded by detailMutex_
};

// What the stubs do besides posting, on the reporting thread. The main form
// gives the real ones; tests give fakes.
class StubServices {
  public:
    virtual ~StubServices() = default;
    // The next network use checks the data connection again.
    virtual void recheckDataConnection() = 0;
    // Whether a vCard's picture from that JID is to be stored.
    virtual bool avatarsEnabled(const String& jid) = 0;
    // Decodes and stores an avatar picture; its hash, empty when none.
    virtual String storeAvatar(const String& base64) = 0;
    virtual void stopSound() = 0;
    virtual void setLoudspeaker(bool on) = 0;
    virtual void setVolume(int percent) = 0;
    // The call engine's stanzas, written at once on the engine's thread.
    virtual void sendJingleIqResult(const String& iqId, const String& to) = 0;
    virtual void sendJingleIqError(const String& iqId, const String& to,
                                   const String& condition) = 0;
    virtual void sendJingleIq(const String& to, const String& payload) = 0;
    virtual String ownJid() = 0;
    // The session's code of its last failure (0: none known), and what it
    // adds for the user.
    virtual int lastFailure() { return 0; }
    virtual String lastFailureDetail() { return String(); }
    // The answers to other entities' questions about this client: its
    // features, its version and the user's idle time.
    virtual void answerDiscoInfo(const String& to, const String& id, const String& node) = 0;
    virtual void answerVersion(const String& to, const String& id) = 0;
    virtual void answerLastActivity(const String& to, const String& id) = 0;
    // An incoming session element (the whole "session" child of an IQ set,
    // its IQ id, sender and addressee), on the connection thread, for the
    // call engine to read. A fake may drop them.
    virtual void jingleSession(const String&, const String&, const String&, const String&) {}
};

// Why a connection failed, in the words of the reconnect line, by the
// session's failure code: a language id, 0 for a failure the user learns
// nothing from (a lost link).
int LoginFailureText(int code);
// True for a failure that trying again by itself cannot mend or would make
// worse (the account signed in elsewhere, a server that did not prove it
// knows the password, does not serve the account's domain or offers no
// sign-in this program can take): the connection stops and the user decides.
bool LoginFailureIsFinal(int code);

// The main form's side of the XMPP client's and the call engine's listener
// interfaces. Each operation runs on the reporting thread, copies its
// arguments into a queued call and returns; the GUI thread runs the call's
// body at its next tick. The few that do more (the reconnect wait, the avatar
// store, the call bookkeeping) do it here, before posting.
//
// shutDown() ends the life of the stubs: a back-off wait ends at once, every
// operation already running has returned when it does, and later ones do
// nothing, so the queue and the shared members may go after it.
class EventStubs : public XmppClientListener, public VornixListener {
  public:
    EventStubs(CallQueue& queue, ConnectionShared& shared, StubServices& services,
               const Clock& clock);
    ~EventStubs() override;

    // Logging out or exiting: a running back-off wait ends (its body is still
    // posted and does not reconnect, the stop flag being set).
    void stopReconnecting();
    void shutDown();
    // Where the file transfer's events go; null (the default) drops them.
    // Set before the client connects.
    void setTransferEvents(TransferEvents* transfers) { transfers_ = transfers; }

    void onXmppError() override;
    void onXmppOpenConnection() override;
    void onXmppConnect() override;
    void onXmppReady() override;
    void onXmppAuthFailed() override;
    void onXmppRoster(XmlView iq) override;
    void onXmppPresence(XmlView presence) override;
    void onXmppSubscribe(const String& jid) override;
    void onXmppMessage(const String& from, const String& body) override;
    void onXmppComposeMessageStart(const String& from) override;
    void onXmppComposeMessageStop(const String& from) override;
    void onXmppClose() override;
    void onXmppRoomMessage(const String& from, const String& body, const String& stamp,
                           const String& subject) override;
    void onXmppMessageError(const String& from, const String& condition,
                            const String& text) override;
    void onXmppMessageNotSent(const String& to, const String& body) override;
    void onXmppStanzaDropped(int count, const String& from) override;
    void onXmppRoomPresence(XmlView presence) override;
    void onXmppMucList(const String& from, XmlView query) override;
    void onXmppRoomConfiguration(const String& from, XmlView x) override;
    void onXmppVCard(const String& from, XmlView vCard) override;
    void onXmppVCardError(const String& from, XmlView error) override;
    void onXmppVCardUpdateError(const String& from, XmlView error) override;
    void onXmppFileTransferOffer(const String& from, const String& id, XmlView si) override;
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override;
    void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) override;
    void onXmppIbbClose(const String& from, const String& id, XmlView close) override;
    void onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) override;
    void onXmppIbbOpened(const String& from, const String& id) override;
    void onXmppFileTransferError(const String& from, const String& id, XmlView error) override;
    void onXmppStreamHost(const String& from, const String& id, XmlView streamhost) override;
    void onXmppBytestreamProxy(const String& jid) override;
    void onXmppStreamHostUsed(const String& jid, const String& id) override;
    void onXmppStreamActivated(const String& from, const String& id) override;
    void onXmppStreamHostOffer(const String& from, const String& id, XmlView query) override;
    void onXmppJingleSession(XmlView iq) override;
    void onXmppGoogleTokenSuccess(const String& token) override;
    void onXmppMorvellinkMessage(const String& body, const String& from) override;
    void onXmppTransportError(const String& from, XmlView error) override;
    void onXmppErrorMessage(const String& from, const String& condition,
                            const String& text) override;
    void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) override;
    void onXmppDiscoItemsError(const String& from, XmlView error) override;
    void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                         const std::map<String, String>& features) override;
    void onXmppDiscoInfoError(const String& from, XmlView error) override;
    void onXmppRegisterForm(const String& from, XmlView query) override;
    void onXmppRegisterFormError(const String& from, XmlView error) override;
    void onXmppRegisterSubmitError(const String& from, XmlView error) override;
    void onXmppExecuteCommandResult(const String& from, XmlView command) override;
    void onXmppExecuteCommandError(const String& from, XmlView error) override;
    void onXmppSearchForm(const String& from, XmlView query) override;
    void onXmppSearchFormError(const String& from, XmlView error) override;
    void onXmppSearchResult(const String& from, XmlView query) override;
    void onXmppSearchResultError(const String& from, XmlView error) override;
    void onXmppDiscoInfoQuery(const String& from, const String& id, const String& node) override;
    void onXmppFileTransferPeerInfo(const String& from, const String& id, XmlView query) override;
    void onXmppSharedStatus() override;
    void onXmppVersionRequest(const String& from, const String& id) override;
    void onXmppErrorUserCancel() override;
    void onXmppGoogleCaptcha(const String& captchaToken) override;
    void onXmppSrvResolved(const String& host, const String& port) override;
    void onXmppOpenConnectionFailed() override;
    void onXmppClientVersion(const String& from, const String& name, const String& version,
                             const String& os) override;
    void onXmppClientVersionError(const String& from, XmlView error) override;
    void onXmppRegisterSubmitOk(const String& from) override;
    void onXmppLastRequest(const String& from, const String& id) override;

    void onVornixIncomingVideoCall(const String& id, const String& peer) override;
    void onVornixOutgoingVideoCall(const String& id, const String& peer) override;
    void onVornixVideoError(const String& id, int code, int detail) override;
    void onVornixAudioInputError(const String& text) override;
    void onVornixAudioOutputError(const String& text) override;
    void onVornixIncomingCall(const String& id, const String& peer) override;
    void onVornixOutgoingCall(const String& id, const String& peer) override;
    void onVornixIncomingAccepted(const String& id, const String& peer) override;
    void onVornixOutgoingAccepted(const String& id, const String& peer) override;
    void onVornixIncomingEstablished(const String& id, const String& peer) override;
    void onVornixOutgoingEstablished(const String& id, const String& peer) override;
    void onVornixReleasedCall(const String& id, const String& peer, int reason,
                              int seconds) override;
    void onVornixInterrupt(const String& id, const String& peer) override;
    void sendJingleIqResult(const String& iqId, const String& to) override;
    void sendJingleIqError(const String& iqId, const String& to, const String& condition) override;
    void sendJingleIq(const String& to, const String& payload) override;
    String jingleOwnJid() override;

  private:
    class Entry;
    template <class... Args>
    void post(RpcCall::Body body, const char* name, const Args&... args);
    void startCall(const String& id, const String& peer, bool video, bool incoming,
                   RpcCall::Body body, const char* name);
    void establish();

    template <class... Params, class... Args>
    void forward(void (TransferEvents::*operation)(Params...), const Args&... args);

    CallQueue& queue_;
    ConnectionShared& shared_;
    TransferEvents* transfers_ = nullptr;  // set before the connection thread runs
    StubServices& services_;
    const Clock& clock_;
    BackoffWait backoff_;

    Mutex entryMutex_;
    std::condition_variable_any idle_;
    int running_ = 0;     // guarded by entryMutex_: operations under way
    bool ended_ = false;  // guarded by entryMutex_
};
