#include "app/EventStubs.h"

#include <algorithm>
#include <mutex>

#include "app/EventBodies.h"
#include "foundation/Clock.h"
#include "xmpp/LoginSequence.h"
#include "xmpp/Namespaces.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppTransport.h"

// The body's member and its qualified name, the text the record carries.
#define BODY(name) &EventBodies::name, "MainForm::" #name

namespace {

// Why a login failed, in the words of the reconnect line, by failure code;
// a failure not listed (a lost link) gets 0: the line says it reconnects.
const struct {
    int code;
    int text;
} kFailureTexts[] = {
    {LoginSequence::kTlsFailed, 594},
    {LoginSequence::kNeedsEncryption, 595},
    {LoginSequence::kNoMechanism, 596},
    {LoginSequence::kBindingNotEncrypted, 627},
    {LoginSequence::kEncryptionRequired, 629},
    {LoginSequence::kPasswordOnlyInClear, 630},
    {LoginSequence::kChallengeRefused, 656},
    {LoginSequence::kServerNotProven, 668},
    {XmppSession::kLoginTimedOut, 628},
    {XmppTransport::kSignedInElsewhere, 658},
    {XmppTransport::kCertificateOtherName, 631},
    {XmppTransport::kCertificateExpired, 632},
    {XmppTransport::kCertificateNotYetValid, 633},
    {XmppTransport::kCertificateUntrusted, 634},
    {XmppTransport::kStanzaTooLarge, 637},
    {XmppTransport::kBindingNoAnswer, 661},
    {XmppTransport::kStreamBroken, 790},
    {XmppTransport::kHostUnknown, 791},
};

// A session that the server's own stream ended: a server that keeps the
// stanza over the reader's limit (an offline message) or breaks its stream
// at the same place sends the same again after the next login.
bool EndedByTheServersStream(int code) {
    return code == XmppTransport::kStanzaTooLarge || code == XmppTransport::kStreamBroken;
}

}  // namespace

int LoginFailureText(int code) {
    for (const auto& entry : kFailureTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return 0;
}

bool LoginFailureIsFinal(int code) {
    switch (code) {
        case XmppTransport::kSignedInElsewhere:
        case LoginSequence::kServerNotProven:
        // What the server offers or serves does not change by trying again:
        // the account (its address, its transport) has to.
        case XmppTransport::kHostUnknown:
        case LoginSequence::kNoMechanism:
        case LoginSequence::kPasswordOnlyInClear:
        case LoginSequence::kEncryptionRequired:
            return true;
        default:
            return false;
    }
}

String ConnectionShared::currentCall() const {
    std::lock_guard<Mutex> lock(callMutex_);
    return currentCall_;
}

void ConnectionShared::setCurrentCall(const String& id) {
    std::lock_guard<Mutex> lock(callMutex_);
    currentCall_ = id;
}

String ConnectionShared::failureDetail() const {
    std::lock_guard<Mutex> lock(detailMutex_);
    return failureDetail_;
}

void ConnectionShared::setFailureDetail(const String& detail) {
    std::lock_guard<Mutex> lock(detailMutex_);
    failureDetail_ = detail;
}

// Counts an operation in while the stubs live, so shutDown() can wait for it.
class EventStubs::Entry {
  public:
    explicit Entry(EventStubs& stubs) : stubs_(stubs) {
        std::lock_guard<Mutex> lock(stubs_.entryMutex_);
        open_ = !stubs_.ended_;
        if (open_) {
            ++stubs_.running_;
        }
    }
    ~Entry() {
        if (!open_) {
            return;
        }
        std::lock_guard<Mutex> lock(stubs_.entryMutex_);
        if (--stubs_.running_ == 0) {
            stubs_.idle_.notify_all();
        }
    }
    explicit operator bool() const { return open_; }

  private:
    EventStubs& stubs_;
    bool open_ = false;
};

namespace {

void add(RpcCall& call, const String& text) {
    call.addString(text);
}
void add(RpcCall& call, const XmlView& element) {
    call.addXml(element);
}
void add(RpcCall& call, int value) {
    call.addInt(value);
}
void add(RpcCall& call, const std::vector<DiscoItem>& items) {
    call.addItemList(items);
}
void add(RpcCall& call, const std::map<String, String>& map) {
    call.addMap(map);
}

}  // namespace

EventStubs::EventStubs(CallQueue& queue, ConnectionShared& shared, StubServices& services,
                       const Clock& clock)
    : queue_(queue), shared_(shared), services_(services), clock_(clock), backoff_(clock) {}

EventStubs::~EventStubs() {
    shutDown();
}

void EventStubs::stopReconnecting() {
    shared_.stop = true;
    backoff_.interrupt();
}

void EventStubs::shutDown() {
    std::unique_lock<Mutex> lock(entryMutex_);
    ended_ = true;
    backoff_.interrupt();
    idle_.wait(lock, [this] { return running_ == 0; });
}

template <class... Args>
void EventStubs::post(RpcCall::Body body, const char* name, const Args&... args) {
    Entry entry(*this);
    if (!entry) {
        return;
    }
    RpcCall call(body, name);
    (add(call, args), ...);
    queue_.post(std::move(call));
}

void EventStubs::onXmppError() {
    Entry entry(*this);
    if (!entry) {
        return;
    }
    shared_.state = 0;
    if (shared_.stop) {
        return;
    }
    services_.recheckDataConnection();
    const int failure = services_.lastFailure();
    shared_.failureText = LoginFailureText(failure);
    shared_.setFailureDetail(services_.lastFailureDetail());
    shared_.reconnectDelay = 0;
    // Sessions that the server's own stream ended count as failed attempts,
    // whatever their logins reset, so that the waits grow as for a server
    // that cannot be reached.
    const int refused =
        EndedByTheServersStream(failure) ? ++shared_.refusedInARow : (shared_.refusedInARow = 0);
    const int seconds = BackoffSeconds(std::max<int>(shared_.retryCount, refused));
    // A final failure is not retried: there is nothing to wait for.
    if (seconds > 0 && !LoginFailureIsFinal(failure)) {
        // The wait ends when the countdown shown from the same start does.
        const std::int64_t start = clock_.nowMs();
        shared_.reconnectDelay = seconds;
        shared_.reconnectWaitStart = start;
        backoff_.waitUntil(start + std::int64_t{seconds} * 1000);
    }
    post(BODY(rpcOnXmppError));
}

void EventStubs::onXmppOpenConnection() {
    post(BODY(rpcOnXmppOpenConnection));
}
void EventStubs::onXmppConnect() {
    post(BODY(rpcOnXmppConnect));
}
void EventStubs::onXmppReady() {
    post(BODY(rpcOnXmppReady));
}
void EventStubs::onXmppAuthFailed() {
    post(BODY(rpcOnXmppAuthFailed));
}
void EventStubs::onXmppRoster(XmlView iq) {
    post(BODY(rpcOnXmppRoster), iq);
}
void EventStubs::onXmppPresence(XmlView presence) {
    post(BODY(rpcOnXmppPresence), presence);
}
void EventStubs::onXmppSubscribe(const String& jid) {
    post(BODY(rpcOnXmppSubscribe), jid);
}
void EventStubs::onXmppMessage(const String& from, const String& body) {
    post(BODY(rpcOnXmppMessage), from, body);
}
void EventStubs::onXmppComposeMessageStart(const String& from) {
    post(BODY(rpcOnXmppComposeMessageStart), from);
}
void EventStubs::onXmppComposeMessageStop(const String& from) {
    post(BODY(rpcOnXmppComposeMessageStop), from);
}
void EventStubs::onXmppClose() {
    post(BODY(rpcOnXmppClose));
}
void EventStubs::onXmppRoomMessage(const String& from, const String& body, const String& stamp,
                                   const String& subject) {
    post(BODY(onXmppGroupMessage), from, body, stamp, subject);
}
void EventStubs::onXmppRoomPresence(XmlView presence) {
    post(BODY(onXmppGroupChatPresence), presence);
}
void EventStubs::onXmppMucList(const String& from, XmlView query) {
    post(BODY(rpcOnXmppMucList), from, query);
}
void EventStubs::onXmppRoomConfiguration(const String& from, XmlView x) {
    post(BODY(rpcOnXmppRoomConfiguration), from, x);
}

// The avatar is decoded, hashed and stored here, on the connection thread:
// the GUI thread gets only its hash.
void EventStubs::onXmppVCard(const String& from, XmlView vCard) {
    Entry entry(*this);
    if (!entry) {
        return;
    }
    shared_.lastAvatarRequest = clock_.nowMs();
    String hash;
    if (services_.avatarsEnabled(from)) {
        String picture =
            vCard.Child("PHOTO", kVCardNamespace).Child("BINVAL", kVCardNamespace).Text();
        if (!picture.isEmpty()) {
            hash = services_.storeAvatar(picture);
        }
    }
    post(BODY(rpcOnXmppVCard), from, vCard, hash);
}

void EventStubs::onXmppVCardError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppVCardError), from, error);
}
void EventStubs::onXmppVCardUpdateError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppVCardUpdateError), from, error);
}
void EventStubs::onXmppFileTransferOffer(const String& from, const String& id, XmlView si) {
    post(BODY(rpcOnXmppFileTransferOffer), from, id, si);
}
void EventStubs::onXmppGoogleTokenSuccess(const String& token) {
    post(BODY(rpcOnXmppGoogleTokenSuccess), token);
}
void EventStubs::onXmppMorvellinkMessage(const String& body, const String& from) {
    post(BODY(rpcOnXmppMorvellinkMessage), body, from);
}
void EventStubs::onXmppTransportError(const String& from, XmlView error) {
    post(&EventBodies::rpcOnXmppVCardUpdateError, "MainForm::rpcOnXmppTransportError", from, error);
}
void EventStubs::onXmppErrorMessage(const String& from, const String& condition,
                                    const String& text) {
    post(BODY(rpcOnXmppErrorMessage), from, condition, text);
}
void EventStubs::onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) {
    post(BODY(rpcOnXmppDiscoItems), from, items);
}
void EventStubs::onXmppDiscoItemsError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppDiscoItemsError), from, error);
}
void EventStubs::onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                                 const std::map<String, String>& features) {
    post(BODY(rpcOnXmppDiscoInfo), from, identities, features);
}
void EventStubs::onXmppDiscoInfoError(const String& from, XmlView error) {
    onXmppDiscoItemsError(from, error);
}
void EventStubs::onXmppRegisterForm(const String& from, XmlView query) {
    post(BODY(rpcOnXmppRegisterForm), from, query);
}
void EventStubs::onXmppRegisterFormError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppRegisterFormError), from, error);
}
void EventStubs::onXmppRegisterSubmitError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppRegisterSubmitError), from, error);
}
void EventStubs::onXmppExecuteCommandResult(const String& from, XmlView command) {
    post(BODY(rpcOnXmppExecuteCommandResult), from, command);
}
void EventStubs::onXmppExecuteCommandError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppExecuteCommandError), from, error);
}
void EventStubs::onXmppSearchForm(const String& from, XmlView query) {
    post(BODY(rpcOnXmppSearchForm), from, query);
}
void EventStubs::onXmppSearchFormError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppSearchFormError), from, error);
}
void EventStubs::onXmppSearchResult(const String& from, XmlView query) {
    post(BODY(rpcOnXmppSearchResult), from, query);
}
void EventStubs::onXmppSearchResultError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppSearchResultError), from, error);
}
void EventStubs::onXmppSharedStatus() {
    post(BODY(rpcOnXmppSharedStatus));
}
void EventStubs::onXmppErrorUserCancel() {
    post(BODY(rpcOnXmppErrorUserCancel));
}
void EventStubs::onXmppGoogleCaptcha(const String& captchaToken) {
    post(BODY(rpcOnXmppGoogleCaptcha), captchaToken);
}
void EventStubs::onXmppSrvResolved(const String& host, const String& port) {
    post(BODY(rpcOnXmppSrvResolved), host, port);
}
void EventStubs::onXmppOpenConnectionFailed() {
    post(BODY(rpcOnXmppOpenConnectionFailed));
}
void EventStubs::onXmppClientVersion(const String& from, const String& name, const String& version,
                                     const String& os) {
    post(BODY(rpcOnXmppClientVersion), from, name, version, os);
}
void EventStubs::onXmppClientVersionError(const String& from, XmlView error) {
    post(BODY(rpcOnXmppClientVersionError), from, error);
}
void EventStubs::onXmppRegisterSubmitOk(const String& from) {
    post(BODY(rpcOnXmppRegisterSubmitOk), from);
}

// A presence that came back (a refused room join among them).
void EventStubs::onXmppMessageError(const String& from, const String& condition,
                                    const String& text) {
    post(BODY(rpcOnXmppPresenceError), from, condition, text);
}

// A message that never went out belongs to the chat of its addressee's bare
// address.
void EventStubs::onXmppMessageNotSent(const String& to, const String& body) {
    post(BODY(rpcOnXmppMessageNotSent), NormalizeJid(to), body);
}
void EventStubs::onXmppStanzaDropped(int count, const String& from) {
    post(BODY(rpcOnXmppStanzaDropped), count, from);
}

// Other entities' questions about this client are answered at once, here.
void EventStubs::onXmppDiscoInfoQuery(const String& from, const String& id, const String& node) {
    Entry entry(*this);
    if (entry) {
        services_.answerDiscoInfo(from, id, node);
    }
}
void EventStubs::onXmppVersionRequest(const String& from, const String& id) {
    Entry entry(*this);
    if (entry) {
        services_.answerVersion(from, id);
    }
}
void EventStubs::onXmppLastRequest(const String& from, const String& id) {
    Entry entry(*this);
    if (entry) {
        services_.answerLastActivity(from, id);
    }
}

// The file transfer's events run at once on this thread, counted in like
// the posts, so that shutDown() waits for them.
template <class... Params, class... Args>
void EventStubs::forward(void (TransferEvents::*operation)(Params...), const Args&... args) {
    Entry entry(*this);
    if (!entry || transfers_ == nullptr) {
        return;
    }
    (transfers_->*operation)(args...);
}

void EventStubs::onXmppIbbOpen(const String& from, const String& id, XmlView open) {
    forward(&TransferEvents::onXmppIbbOpen, from, id, open);
}
void EventStubs::onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) {
    forward(&TransferEvents::onXmppIbbData, from, id, data, inIq);
}
void EventStubs::onXmppIbbClose(const String& from, const String& id, XmlView close) {
    forward(&TransferEvents::onXmppIbbClose, from, id, close);
}
void EventStubs::onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) {
    forward(&TransferEvents::onXmppFileTransferAccepted, from, id, si);
}
void EventStubs::onXmppIbbOpened(const String& from, const String& id) {
    forward(&TransferEvents::onXmppIbbOpened, from, id);
}
void EventStubs::onXmppFileTransferError(const String& from, const String& id, XmlView error) {
    forward(&TransferEvents::onXmppFileTransferError, from, id, error);
}
void EventStubs::onXmppStreamHost(const String& from, const String& id, XmlView streamhost) {
    forward(&TransferEvents::onXmppStreamHost, from, id, streamhost);
}
void EventStubs::onXmppBytestreamProxy(const String& jid) {
    forward(&TransferEvents::onXmppBytestreamProxy, jid);
}
void EventStubs::onXmppStreamHostUsed(const String& jid, const String& id) {
    forward(&TransferEvents::onXmppStreamHostUsed, jid, id);
}
void EventStubs::onXmppStreamActivated(const String& from, const String& id) {
    forward(&TransferEvents::onXmppStreamActivated, from, id);
}
void EventStubs::onXmppStreamHostOffer(const String& from, const String& id, XmlView query) {
    forward(&TransferEvents::onXmppStreamHostOffer, from, id, query);
}
void EventStubs::onXmppFileTransferPeerInfo(const String& from, const String& id, XmlView query) {
    forward(&TransferEvents::onXmppFileTransferPeerInfo, from, id, query);
}

// The engine reads session elements on the connection thread itself. The
// session is the iq's first child, in its namespace under any prefix (a
// video call's initiate has one).
void EventStubs::onXmppJingleSession(XmlView iq) {
    Entry entry(*this);
    if (!entry) {
        return;
    }
    XmlView session;
    iq.ResetChildCursor();
    if (!iq.NextChild(session)) {
        return;
    }
    services_.jingleSession(session.ToStringWithNamespaces(), iq.Attribute("id"),
                            iq.Attribute("from"), iq.Attribute("to"));
}

// The call the application follows: a second incoming call while one is
// current reaches nothing.
void EventStubs::startCall(const String& id, const String& peer, bool video, bool incoming,
                           RpcCall::Body body, const char* name) {
    Entry entry(*this);
    if (!entry) {
        return;
    }
    if (incoming && !shared_.currentCall().isEmpty()) {
        return;
    }
    shared_.setCurrentCall(id);
    if (video) {
        shared_.videoCall = true;
    }
    post(body, name, id, peer);
}

void EventStubs::establish() {
    services_.stopSound();
    services_.setLoudspeaker(shared_.videoCall);
    services_.setVolume(80);
}

void EventStubs::onVornixIncomingVideoCall(const String& id, const String& peer) {
    startCall(id, peer, true, true, BODY(rpcOnVornixIncomingVideoCall));
}
void EventStubs::onVornixOutgoingVideoCall(const String& id, const String& peer) {
    startCall(id, peer, true, false, BODY(rpcOnVornixOutgoingVideoCall));
}
void EventStubs::onVornixIncomingCall(const String& id, const String& peer) {
    startCall(id, peer, false, true, BODY(rpcOnVornixIncomingCall));
}
void EventStubs::onVornixOutgoingCall(const String& id, const String& peer) {
    startCall(id, peer, false, false, BODY(rpcOnVornixOutgoingCall));
}
void EventStubs::onVornixVideoError(const String& id, int code, int detail) {
    post(BODY(rpcOnVornixVideoError), id, code, detail);
}
void EventStubs::onVornixAudioInputError(const String& text) {
    post(BODY(rpcOnVornixAudioInputError), text);
}
void EventStubs::onVornixAudioOutputError(const String& text) {
    post(&EventBodies::rpcOnVornixAudioInputError, "MainForm::rpcOnVornixAudioOutputError", text);
}
void EventStubs::onVornixIncomingAccepted(const String& id, const String& peer) {
    services_.stopSound();
    post(BODY(rpcOnVornixIncomingAccepted), id, peer);
}
void EventStubs::onVornixOutgoingAccepted(const String& id, const String& peer) {
    services_.stopSound();
    post(&EventBodies::rpcOnVornixIncomingAccepted, "MainForm::rpcOnVornixOutgoingAccepted", id,
         peer);
}
void EventStubs::onVornixIncomingEstablished(const String& id, const String& peer) {
    establish();
    post(BODY(rpcOnVornixIncomingEstablished), id, peer);
}
void EventStubs::onVornixOutgoingEstablished(const String& id, const String& peer) {
    establish();
    post(&EventBodies::rpcOnVornixIncomingEstablished, "MainForm::rpcOnVornixOutgoingEstablished",
         id, peer);
}
void EventStubs::onVornixReleasedCall(const String& id, const String& peer, int reason,
                                      int seconds) {
    const String current = shared_.currentCall();
    if (!current.isEmpty() && !(current == id)) {
        return;
    }
    shared_.setCurrentCall(String());
    shared_.videoCall = false;
    post(BODY(rpcOnVorinxReleasedCall), id, peer, reason, seconds);
}
void EventStubs::onVornixInterrupt(const String& id, const String& peer) {
    post(BODY(rpcOnVornixInterrupt), id, peer);
}
void EventStubs::sendJingleIqResult(const String& iqId, const String& to) {
    services_.sendJingleIqResult(iqId, to);
}
void EventStubs::sendJingleIqError(const String& iqId, const String& to, const String& condition) {
    services_.sendJingleIqError(iqId, to, condition);
}
void EventStubs::sendJingleIq(const String& to, const String& payload) {
    services_.sendJingleIq(to, payload);
}
String EventStubs::jingleOwnJid() {
    return services_.ownJid();
}
