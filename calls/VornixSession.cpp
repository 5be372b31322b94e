/*
 * Runs one call from its sockets to its release. The constructor opens the sockets and starts the
 * thread, which gathers the local, STUN and relay addresses, announces the call once asked to, and
 * then wakes every 100 ms to resend candidates, switch to a fallback address and watch the time
 * limits. Accept, VAccept, MarkEstablished and Terminate move the state from other threads under
 * the session's mutex, and Terminated is final for them. Some of them call each other with the
 * mutex held, so it has to be re-entrant.
 */
#include "calls/VornixSession.h"

#include <mutex>
#include <string>

#include "calls/EndReason.h"
#include "calls/SessionTexts.h"
#include "calls/VornixListener.h"
#include "net/StunText.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "platform/net/SourceAddress.h"

namespace {

constexpr uint32_t kResendUs = 500000;
// An established call repeats its candidates eight times less often than one still connecting (4 s
// against 0.5 s).
constexpr uint32_t kResendEstablishedUs = 4000000;
// The limits build on each other: 2.5 s of silence allows the STUN address, 5.2 s the relay, and
// 25 s ends the call, which leaves the relay almost 20 s to work.
constexpr uint32_t kStunSwitchUs = 2500000;
constexpr uint32_t kRelaySwitchUs = 5200000;
constexpr uint32_t kTransportFailUs = 25000000;
constexpr uint32_t kNoAnswerUs = 40000000;
constexpr int kSessionPassMs = 100;
constexpr int32_t kReadTimeoutUs = 1000000;
constexpr uint32_t kLoopback = 0x7F000001;

bool IsEstablished(int state) {
    return state == VornixSession::IncomingEstablished ||
           state == VornixSession::OutgoingEstablished;
}

bool IsAccepted(int state) {
    return state == VornixSession::IncomingAccepted || state == VornixSession::OutgoingAccepted;
}

// The address a peer on the same network reaches the socket by: the one the
// system sends from toward the STUN server, else the host name's; paired
// with the socket's own port, which holds whatever the STUN server said.
void LocalCandidateAddress(UDPSTUNSocket& socket, Buffer* ip, Buffer* port) {
    Ipv4Endpoint own;
    socket.sock.LocalAddress(&own);
    uint32_t address = 0;
    const Ipv4Endpoint& stun = socket.stunServer;
    // With no STUN server known the first lookup is skipped, and the host name is asked at once.
    if (!(stun.address != 0 && SourceAddressToward(stun.address, stun.port, &address)) &&
        !HostNameAddress(&address)) {
        // Keeps the candidate well formed when both lookups fail, though only this machine can
        // reach it.
        address = kLoopback;
    }
    // Only the address is replaced; the port that LocalAddress filled in stays.
    own.address = address;
    FormatStunAddress(own, ip, port);
}

}  // namespace

VornixSession::VornixSession(VornixListener* listener, const Buffer& sessionId,
                             const Buffer& initiator, const Buffer& peer, int video)
    : ZThread("session", 3),
      sessionId(sessionId),
      initiator(initiator),
      peer(peer),
      video(video),
      listener(listener),
      created(TheEngineClock().NowUs()),
      incoming_(EqualsNoCase(initiator.c_str(), peer.c_str())) {
    // Silence is counted from construction, since no packet can have arrived earlier.
    last_rtp_received = created;
    videoLastReceived = created;
    if (listener == nullptr) {
        gathered_ = true;  // nothing to gather; the thread only runs when joined
        return;
    }
    // The video socket is opened only for a video call whose audio socket has opened.
    bool opened =
        OpenMedia(&rtp_socket, "audio") && (video == 0 || OpenMedia(&rtp_video_socket, "video"));
    if (!opened) {
        // This reports the release from inside the constructor and sends no stanza; Place then
        // finds the state Terminated and drops the session.
        Terminate(EndedByInitFailed, true);
        std::lock_guard<Mutex> hold(mutex);
        // Makes Gather return at once on the thread started below, so it does not use a socket
        // that failed to open.
        gathered_ = true;
    } else {
        // The factory is remembered so that the destructor undoes the routing on the same one. It
        // stays null when the sockets failed, and then nothing is undone.
        routedBy_ = TheMediaFactory();
        if (routedBy_ != nullptr) {
            routedBy_->RouteCallAudio(true);
        }
    }
    ticket_.Start(*this);
}

VornixSession::~VornixSession() {
    {
        // Gathering is aborted first, because Join would otherwise wait for a server's answer.
        std::lock_guard<Mutex> hold(mutex);
        StopGathering();
    }
    ticket_.Wake(*this);
    Join();
    // The thread has ended, so nothing in Main uses the members below any more. Players and
    // recorders were built from this session and go before its candidates and sockets.
    recorder.reset();
    player.reset();
    videoRecorder.reset();
    videoPlayer.reset();
    my_candidate.reset();
    my_video_candidate.reset();
    for (auto* socket : {&rtp_socket, &rtp_video_socket}) {
        if (*socket != nullptr) {
            (*socket)->Close();
            socket->reset();
        }
    }
    if (routedBy_ != nullptr) {
        routedBy_->RouteCallAudio(false);
    }
    EngineLog(listener, "~VornixSession() deleted %s\n", sessionId.c_str());
}

// The socket is made with its binding put off (kLater), because Place builds the session while
// holding the manager's lock. GatherMedia does the waiting later, on the session's thread.
bool VornixSession::OpenMedia(std::unique_ptr<UDPSTUNSocket>* socket, const char* what) {
    *socket =
        std::make_unique<UDPSTUNSocket>(listener->Connection(), UDPSTUNSocket::Binding::kLater);
    // A STUN server that is silent or cannot be resolved leaves the local
    // candidate usable; only a socket that did not open is fatal.
    if (!(*socket)->sock.IsOpen()) {
        EngineLog(listener, "VornixSession() cannot open the %s RTP socket\n", what);
        return false;
    }
    return true;
}

bool VornixSession::GatherMedia(UDPSTUNSocket& sock, std::unique_ptr<VornixMYCandidate>* candidate,
                                const char* what) {
    // The server exchanges run without the mutex, so that Terminate can get in and abort them.
    sock.Bind();
    Buffer ip, port, stunIp, stunPort, relayIp, relayPort;
    LocalCandidateAddress(sock, &ip, &port);
    // In any other state the STUN texts stay empty and the candidate simply has no such fallback.
    // The relay below works alike.
    if (sock.state == 2) {
        sock.GetMappedAddr(&stunIp, &stunPort);
    }
    if (sock.ConnectTURN() == 1) {
        sock.GetRelayAddr(&relayIp, &relayPort);
    }
    // Set after the exchanges above, so the one-second limit applies to the reads that follow
    // them.
    sock.timeoutUs = kReadTimeoutUs;
    // The candidate starts as the local address; the others are stored beside it for
    // SwitchCandidate to use.
    auto own = std::make_unique<VornixMYCandidate>(ip.c_str(), port.c_str(), "udp", "1", "local",
                                                   "0", "0");
    if (stunIp.length >= 2) {
        own->stunAddress = stunIp;
        own->stunPort = stunPort;
        own->stunType.AssignChars("stun");
    }
    if (relayIp.length >= 2) {
        own->relayAddress = relayIp;
        own->relayPort = relayPort;
        own->relayType.AssignChars("relay");
    }
    EngineLog(listener, "VornixSession() %s socket: local %s:%s stun %s:%s relay %s:%s\n", what,
              ip.c_str(), port.c_str(), stunIp.c_str(), stunPort.c_str(), relayIp.c_str(),
              relayPort.c_str());
    // Read before the move, after which own is empty.
    bool usable = own->valid == 1;
    std::lock_guard<Mutex> hold(mutex);
    *candidate = std::move(own);
    return usable;
}

void VornixSession::Gather() {
    {
        std::lock_guard<Mutex> hold(mutex);
        // Already set when the constructor could not open the sockets.
        if (gathered_) {
            return;
        }
    }
    bool usable = GatherMedia(*rtp_socket, &my_candidate, "audio") &&
                  (video == 0 || GatherMedia(*rtp_video_socket, &my_video_candidate, "video"));
    // Setting gathered_ and testing announce_ form one step under the mutex, as the reverse does
    // in Announce. Whichever comes second announces the call, so it goes out once and not before
    // both are done.
    std::lock_guard<Mutex> hold(mutex);
    gathered_ = true;
    if (!usable) {
        Terminate(EndedByInitFailed, true);
        return;
    }
    // Time spent on the servers must not count as silence of the peer.
    StampReceived();
    if (announce_) {
        AnnounceNow();
    }
}

void VornixSession::Announce(const std::string& initiate) {
    std::lock_guard<Mutex> hold(mutex);
    // A repeated call changes nothing, and the first initiate text stays.
    if (announce_) {
        return;
    }
    announce_ = true;
    initiate_ = initiate;
    if (gathered_) {
        AnnounceNow();
    }
}

// The caller holds the mutex.
void VornixSession::AnnounceNow() {
    if (state != New) {
        // Ended meanwhile: the peer hears nothing more, the user sees nothing.
        return;
    }
    // The user hears of an incoming call only now, when there are candidates to send after an
    // accept.
    if (incoming_) {
        state = IncomingRinging;
        if (video != 0) {
            listener->IncomingVideoCall(sessionId, peer);
        } else {
            listener->IncomingCall(sessionId, peer);
        }
        return;
    }
    // Changed before sending, so that the answer meets a call that is already OutgoingCalling.
    state = OutgoingCalling;
    Send(initiate_);
    EngineLog(listener, "VornixSession::Announce %s initiate sent\n", sessionId.c_str());
}

// The caller holds the mutex. Once gathering is over this does nothing, since the sockets then
// carry the call's media.
void VornixSession::StopGathering() {
    if (gathered_) {
        return;
    }
    for (auto* socket : {&rtp_socket, &rtp_video_socket}) {
        if (*socket != nullptr) {
            (*socket)->Abort();
        }
    }
}

void VornixSession::StampReceived() {
    // Microseconds in 32 bits start over after 4294967296, about 71.6 minutes, so a stamp serves
    // for differences and not to tell which of two is later.
    uint32_t now = TheEngineClock().NowUs();
    last_rtp_received = now;
    videoLastReceived = now;
}

bool VornixSession::HasUsableCandidates() const {
    bool audio = my_candidate != nullptr && my_candidate->valid == 1;
    bool videoToo = video == 0 || (my_video_candidate != nullptr && my_video_candidate->valid == 1);
    return audio && videoToo;
}

void VornixSession::Send(const std::string& text) {
    listener->SendSessionIq(peer, Buffer(text.c_str()));
}

int StartMediaStreams(VornixSession& session) {
    MediaFactory* factory = TheMediaFactory();
    VornixPayloadType* chosen = factory != nullptr ? factory->FindBestCodec(session) : nullptr;
    if (chosen == nullptr) {
        EngineLog(session.listener, "StartMediaStreams() no codec\n");
        return 0;
    }
    {
        // Held just to store the choice. The factory receives nothing but the session, so the
        // payload must be in place before the player is made, and making it may take time.
        std::lock_guard<Mutex> hold(session.mutex);
        session.chosenPayload = chosen;
    }
    session.player = factory->MakePlayer(session);
    if (session.player == nullptr) {
        EngineLog(session.listener, "StartMediaStreams() cannot create the player\n");
        return 0;
    }
    session.recorder = factory->MakeRecorder(session);
    if (session.recorder == nullptr) {
        EngineLog(session.listener, "StartMediaStreams() cannot create the recorder\n");
        // The player already made is kept; the session's destructor frees it.
        return 0;
    }
    if (session.video == 0) {
        return 1;
    }
    session.videoPlayer = factory->MakeVideoPlayer(session);
    // The pause delays the accept by 200 ms, and the manager's lock is held meanwhile when the
    // accept came through it.
    TheEngineClock().Pause(200);
    session.videoRecorder = factory->MakeVideoRecorder(session);
    // Both video parts are tried even if the first fails, and the result is 1 only when both
    // exist.
    return session.videoPlayer != nullptr && session.videoRecorder != nullptr ? 1 : 0;
}

int VornixSession::Accept(const Buffer& codec) {
    if (state == New) {
        EngineLog(listener, "VornixSession::Accept %s not offered yet\n", sessionId.c_str());
        return 0;
    }
    if (state == Terminated) {
        // Ended by the peer or the time-out while it rang: nothing starts.
        EngineLog(listener, "VornixSession::Accept %s has ended\n", sessionId.c_str());
        return 0;
    }
    // Reported before the media start, so this event does not yet mean that the accept will
    // succeed.
    listener->IncomingAccepted(sessionId, peer);
    preferredCodec = codec;
    // Runs without the mutex, so the peer can still end the call meanwhile; that is why the state
    // is tested again below.
    if (StartMediaStreams(*this) == 0) {
        EngineLog(listener, "VornixSession::Accept %s cannot start the media\n", sessionId.c_str());
        return 0;
    }
    std::lock_guard<Mutex> hold(mutex);
    // An accept racing the peer's terminate must not bring the call back.
    if (state == Terminated) {
        return 0;
    }
    // Must come before the change of state. After 30 s of ringing the last stamp would be older
    // than the 25 s limit, and Main would end the call as soon as it saw it accepted.
    StampReceived();
    // StartMediaStreams chose it from the caller's offer, which the initiate
    // was refused without.
    Send(AcceptText(sessionId, initiator, *chosenPayload));
    state = IncomingAccepted;
    EngineLog(listener, "VornixSession::Accept %s accepted\n", sessionId.c_str());
    return 1;
}

int VornixSession::VAccept(const Buffer& audioCodec, const Buffer& videoCodec) {
    preferredCodec = audioCodec;
    MediaFactory* factory = TheMediaFactory();
    {
        // Unlike Accept, this sends the stanza and changes the state in one hold, before the media
        // start. No terminate can come between, so no second test is needed.
        std::lock_guard<Mutex> hold(mutex);
        if (state == New || state == Terminated) {
            EngineLog(listener, "VornixSession::Accept %s not offered or ended\n",
                      sessionId.c_str());
            return 0;
        }
        listener->IncomingAccepted(sessionId, peer);
        StampReceived();
        VornixPayloadType* chosen = nullptr;
        VornixVideoPayloadType* chosenVideo = nullptr;
        if (factory != nullptr) {
            chosen = factory->FindBestCodec(*this);
        }
        // A text shorter than two characters counts as no codec named, and the factory then picks
        // one for this session.
        if (factory != nullptr && videoCodec.length < 2) {
            chosenVideo = factory->FindBestVideoCodec(*this);
        }
        Send(VideoAcceptText(sessionId, initiator, audioCodec, videoCodec, chosen, chosenVideo));
        state = IncomingAccepted;
    }
    EngineLog(listener, "VornixSession::Accept %s accepted with video\n", sessionId.c_str());
    // The accept has gone out by now: 0 says that the media did not start, not that the call has
    // ended.
    return StartMediaStreams(*this);
}

int VornixSession::Terminate(int reason, bool skipStanza) {
    // Three threads may end a call at once (the user, the peer, the time-out):
    // the test and the change of the state are one step under the mutex, so
    // the call is released once.
    std::lock_guard<Mutex> hold(mutex);
    if (state == Terminated) {
        return 0;
    }
    // 0 stands for never established. A call established at 10000 ms and ended at 75900 ms lasted
    // 65900 ms, reported as 65 seconds.
    int64_t since = establishedMs.load();
    int seconds = since != 0 ? static_cast<int>((TheEngineClock().NowMs() - since) / 1000) : 0;
    // A call placed here that is still New has sent no initiate: the peer
    // does not know it.
    skipStanza = skipStanza || (!incoming_ && state == New);
    // Changed before the stanza and the report, so a nested or later Terminate returns 0.
    state = Terminated;
    // Frees a session thread that still waits for a server.
    StopGathering();
    if (!skipStanza) {
        Send(TerminateText(video != 0, sessionId, initiator));
    }
    Buffer name = VornixEndReasonName(reason);
    EngineLog(listener, "VornixSession::Terminate %s %s, stanza %s, state Terminated\n",
              sessionId.c_str(), name.c_str(), skipStanza ? "skipped" : "sent");
    listener->ReleasedCall(sessionId, peer, reason, seconds);
    return 1;
}

void VornixSession::MarkEstablished() {
    std::lock_guard<Mutex> hold(mutex);
    int now = state;
    // Established calls and ended ones are left alone, so repeated calls neither restart the
    // duration nor report twice.
    if (!IsAccepted(now)) {
        return;
    }
    EngineClock& clock = TheEngineClock();
    // The duration is taken from this 64-bit millisecond value, which a long call cannot wrap as
    // it would the microsecond stamp.
    establishedMs = clock.NowMs();
    established = clock.NowUs();
    if (now == IncomingAccepted) {
        state = IncomingEstablished;
        listener->IncomingEstablished(sessionId, peer);
    } else {
        state = OutgoingEstablished;
        listener->OutgoingEstablished(sessionId, peer);
    }
}

void VornixSession::SendCandidates(VornixMYCandidate& own, const char* rtpName,
                                   const char* rtcpName) {
    uint32_t now = TheEngineClock().NowUs();
    uint32_t every = IsEstablished(state) ? kResendEstablishedUs : kResendUs;
    // With 500000 us between sends, a candidate sent at 2600000 is held back at 3000000 (400000
    // passed) and goes out in the first pass from 3100000 on.
    if (now - own.lastSent < every) {
        return;
    }
    own.lastSent = now;
    Send(CandidateText(video != 0, rtpName, sessionId, initiator, own));
    // A video call sends the same candidate a second time under the RTCP name; an audio call sends
    // the RTP one alone.
    if (video != 0) {
        Send(CandidateText(true, rtcpName, sessionId, initiator, own));
    }
    EngineLog(listener, "VornixSession::Main() %s candidate %s: %s %s %s %s generation %d %s:%s\n",
              sessionId.c_str(), rtpName, own.type.c_str(), own.protocol.c_str(),
              own.preference.c_str(), own.network.c_str(), own.generation, own.address.c_str(),
              own.port.c_str());
}

void VornixSession::SwitchCandidate(VornixMYCandidate& own, bool relay, const char* prefix) {
    // The candidate belongs to the session's thread, but others may read it, so it changes under
    // the mutex.
    std::lock_guard<Mutex> hold(mutex);
    own.Switch(relay, prefix);
    EngineLog(listener, "VornixSession::Main() %s switched to %s generation %d %s:%s\n",
              sessionId.c_str(), own.type.c_str(), own.generation, own.address.c_str(),
              own.port.c_str());
}

void VornixSession::Main() {
    Gather();
    EngineClock& clock = TheEngineClock();
    // Negative means that the session has found no reason to end the call.
    int reason = -1;
    while (!StopRequested() && reason < 0) {
        // One reading serves the whole pass, so its tests agree with each other even if another
        // thread changes the state.
        int now_state = state;
        // An ended session only sleeps here until the manager deletes it and the destructor stops
        // the thread.
        if (now_state != Terminated) {
            uint32_t now = clock.NowUs();
            uint32_t a = now - last_rtp_received;
            uint32_t v = now - videoLastReceived;
            struct Fallback {
                VornixMYCandidate* own;
                uint32_t quiet;
                const char* prefix;
            };
            // Each medium falls back on its own silence. The raw pointers hold, because the
            // candidates are released after this thread has been joined.
            const Fallback fallbacks[] = {{my_candidate.get(), a, "AUDI"},
                                          {my_video_candidate.get(), v, "VIDE"}};
            // Silence of the audio alone ends the call, and only after an accept; a ringing call
            // has the longer limit below.
            if (a >= kTransportFailUs && (IsAccepted(now_state) || IsEstablished(now_state))) {
                EngineLog(listener, "VornixSession::Main() %s no answer for %u us\n",
                          sessionId.c_str(), a);
                reason = EndedByTransportFail;
                break;
            }
            for (const Fallback& f : fallbacks) {
                if (f.own == nullptr) {
                    continue;
                }
                // The STUN address is tried only until the call is established, the relay also
                // afterwards. From 5.2 s both tests can hold in one pass, and the relay is applied
                // last.
                if (f.quiet >= kStunSwitchUs && f.own->stunAddress.length >= 2 &&
                    IsAccepted(now_state)) {
                    SwitchCandidate(*f.own, false, f.prefix);
                }
                if (f.quiet >= kRelaySwitchUs && f.own->relayAddress.length >= 2 &&
                    (IsAccepted(now_state) || IsEstablished(now_state))) {
                    SwitchCandidate(*f.own, true, f.prefix);
                }
            }
            // Counted from construction, so the time spent gathering is part of the 40 seconds.
            if (now - created >= kNoAnswerUs) {
                if (now_state == OutgoingCalling) {
                    EngineLog(listener, "Remote did not answer!\n");
                    reason = EndedByRemoteNoAnswer;
                    break;
                }
                // New at this point means that Announce was not called. Terminate then sends no
                // stanza for a call placed here.
                if (now_state == New || now_state == IncomingRinging) {
                    EngineLog(listener, "Local did not answer!\n");
                    reason = EndedByLocalNoAnswer;
                    break;
                }
            }
            // Not before the initiate went out or the call was offered.
            if (now_state != New && my_candidate != nullptr) {
                SendCandidates(*my_candidate, "rtp", "rtcp");
            }
            if (now_state != New && my_video_candidate != nullptr) {
                SendCandidates(*my_video_candidate, "video_rtp", "video_rtcp");
            }
        }
        clock.Sleep(kSessionPassMs, *this, ticket_);
    }
    if (reason >= 0) {
        // Another thread may have ended the call since the loop was left; Terminate then returns 0
        // and reports nothing.
        Terminate(reason, false);
    }
    ticket_.Leave();
}

// Audio and video candidates of the peer are kept in separate lists. These helpers take no mutex
// themselves.
bool AddRemoteCandidate(VornixSession& session, std::unique_ptr<VornixCandidate>& candidate) {
    return session.remoteCandidates.Add(candidate);
}

bool AddRemoteVideoCandidate(VornixSession& session, std::unique_ptr<VornixCandidate>& candidate) {
    return session.remoteVideoCandidates.Add(candidate);
}

// Counts the audio candidates only.
int CountRemoteCandidates(const VornixSession& session) {
    return session.remoteCandidates.Count();
}

VornixCandidate* FindRemoteCandidate(const VornixSession& session, const char* username) {
    return session.remoteCandidates.FindByUsername(username);
}

// Video candidates are looked up by address and port as well, audio ones by username alone.
VornixCandidate* FindRemoteVideoCandidate(const VornixSession& session, const char* username,
                                          const char* address, const char* port) {
    return session.remoteVideoCandidates.Find(username, address, port);
}
