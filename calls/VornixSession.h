#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "calls/EngineClock.h"
#include "calls/MediaFactory.h"
#include "calls/VornixCandidate.h"
#include "calls/VornixPayloadType.h"
#include "foundation/Buffer.h"
#include "foundation/Mutex.h"
#include "foundation/ZThread.h"

class UDPSTUNSocket;
class VornixListener;

// One call with one peer, from its initiate (sent or received) until the call
// manager deletes it after it ended. It owns the media sockets with the
// addresses the STUN and relay servers gave, its own candidate per socket and
// the peer's candidates and payloads, and its thread, which first gathers the
// own candidates (the STUN binding and the relay allocation, seconds when a
// server is silent), then re-sends them, falls back from the local address to
// the STUN-mapped one and then to the relay while no check is answered, and
// ends the call on its time-outs:
//
//   New ──(gathered, announced: initiate sent)──> OutgoingCalling ──(peer's accept)──>
//       OutgoingAccepted ──> OutgoingEstablished
//    └──(gathered, announced: offered)──> IncomingRinging ──(Accept)──> IncomingAccepted ──>
//       IncomingEstablished
//   any state ──(Terminate, once)──> Terminated, which waits for the manager
//
// The gathering waits on no lock, so the manager's lock (and with it every
// command of the GUI and every incoming element) is never held while a
// server is waited for; a Terminate while it runs cuts its waits short.
//
// Threads: the session's own (Main), the call manager's (building placed
// calls), the XMPP connection thread (incoming elements, under the manager's
// lock), the GUI thread (Accept, Terminate through the manager) and the RTP
// threads. Lock order: the manager's lock before mutex.
class VornixSession : public ZThread {
  public:
    enum State {
        New = 0,
        IncomingRinging = 1,
        OutgoingCalling = 2,
        IncomingAccepted = 3,
        OutgoingAccepted = 4,
        IncomingEstablished = 5,
        OutgoingEstablished = 6,
        Terminated = 7,
    };

    // Opens the sockets and starts the thread, which gathers the own
    // candidates. When a socket does not open, the session has ended itself
    // with EndedByInitFailed (no stanza) before the caller sees it; when a
    // candidate is not usable, the gathering ends it so. Without a listener
    // nothing is built and the thread never starts.
    VornixSession(VornixListener* listener, const Buffer& sessionId, const Buffer& initiator,
                  const Buffer& peer, int video);
    ~VornixSession() override;

    // The user accepts an incoming audio call: 1, or 0 when the media could
    // not start (nothing sent then) or the call has already ended.
    int Accept(const Buffer& codec);
    // The user accepts an incoming video call: the accept goes out first;
    // 1 when the media started, else 0.
    int VAccept(const Buffer& audioCodec, const Buffer& videoCodec);
    // Ends the call once: 1 when ended now, 0 when it had ended before.
    // Unless skipStanza, the terminate goes to the peer; the release is
    // reported with the call's duration in seconds.
    int Terminate(int reason, bool skipStanza);
    // The media path found a working path: IncomingAccepted becomes
    // IncomingEstablished and OutgoingAccepted OutgoingEstablished, the call's
    // duration counts from now and the listener hears of it.
    void MarkEstablished();
    // True when the own candidates (both for a video call) are usable.
    bool HasUsableCandidates() const;
    // What the creator does once, right after building the session: a call
    // placed here sends initiate (its whole element) and becomes
    // OutgoingCalling, a call received (initiate empty) becomes
    // IncomingRinging and is offered through the listener. It happens when
    // the own candidates are gathered, on this thread when they already are,
    // else on the session's; never after Terminate.
    void Announce(const std::string& initiate);

    // Set at construction, then read-only.
    const Buffer sessionId;
    const Buffer initiator;  // UTF-8
    const Buffer peer;       // UTF-8; every stanza of the session goes to it
    const int video;         // 1 for a video call
    VornixListener* const listener;
    const uint32_t created;  // engine µs; the answer time-out counts from it

    Mutex mutex;
    // Written under mutex by the thread that changes the state; read by any.
    std::atomic<int> state{New};
    Buffer preferredCodec;  // written by the creator or Accept before media starts

    // Guarded by mutex.
    PayloadList<VornixPayloadType> audioPayloads;
    PayloadList<VornixVideoPayloadType> videoPayloads;
    CandidateList remoteCandidates;
    CandidateList remoteVideoCandidates;
    VornixCandidate* electedCandidate = nullptr;  // one of remoteCandidates
    VornixPayloadType* chosenPayload = nullptr;   // one of audioPayloads, or fallbackPayload
    // The codec choice's fallbacks when the peer filled all ten slots with
    // payloads none of which is usable; made at most once each.
    std::unique_ptr<VornixPayloadType> fallbackPayload;
    std::unique_ptr<VornixVideoPayloadType> fallbackVideoPayload;

    // Engine µs stamps, any thread.
    std::atomic<uint32_t> established{0};
    std::atomic<int64_t> establishedMs{0};  // 0 until established; durations use it
    std::atomic<uint32_t> last_rtp_received{0};
    std::atomic<uint32_t> videoLastReceived{0};

    // Own candidates: texts switched by the session's thread under mutex.
    std::unique_ptr<VornixMYCandidate> my_candidate;
    std::unique_ptr<VornixMYCandidate> my_video_candidate;

    // Media threads: made by StartMediaStreams on the accepting thread (the
    // GUI thread, or the XMPP thread for the peer's accept), deleted with the
    // session.
    std::unique_ptr<MediaThread> player;
    std::unique_ptr<MediaThread> recorder;
    std::unique_ptr<MediaThread> videoPlayer;
    std::unique_ptr<MediaThread> videoRecorder;

    // Made at construction; afterwards one RTP thread reads while the other
    // writes (the socket allows that), and the session deletes them.
    std::unique_ptr<UDPSTUNSocket> rtp_socket;
    std::unique_ptr<UDPSTUNSocket> rtp_video_socket;

  protected:
    void Main() override;

  private:
    // Makes one media socket, without asking its servers yet; false when it
    // did not open.
    bool OpenMedia(std::unique_ptr<UDPSTUNSocket>* socket, const char* what);
    // Asks the socket's STUN and relay servers and makes its own candidate
    // (the session's thread); false when the candidate is not usable.
    bool GatherMedia(UDPSTUNSocket& socket, std::unique_ptr<VornixMYCandidate>* candidate,
                     const char* what);
    // The gathering, then the announcement when the creator asked for it.
    void Gather();
    // Sends the initiate or offers the call (mutex held, gathered).
    void AnnounceNow();
    // Ends the waits of a gathering still running (mutex held).
    void StopGathering();
    void SendCandidates(VornixMYCandidate& candidate, const char* rtpName, const char* rtcpName);
    // Restarts the quiet time of both streams (built, accepted).
    void StampReceived();
    void SwitchCandidate(VornixMYCandidate& own, bool relay, const char* prefix);
    void Send(const std::string& text);

    // True for a call the peer placed: its initiator is the peer.
    const bool incoming_;
    // Guarded by mutex.
    bool gathered_ = false;  // the own candidates are made (or failed)
    bool announce_ = false;  // the creator asked for the announcement
    std::string initiate_;   // what Announce sends; empty for an incoming call

    EngineClockTicket ticket_;
    // What switched the call audio routing on, to switch it off; set at
    // construction.
    MediaFactory* routedBy_ = nullptr;
};

// The media threads of the session, from the media factory: 1 when they run.
int StartMediaStreams(VornixSession& session);

// Store a peer's candidate in the first free slot of the audio or video list
// (the caller holds the session's mutex); false, the candidate left with the
// caller, when the five slots are taken.
bool AddRemoteCandidate(VornixSession& session, std::unique_ptr<VornixCandidate>& candidate);
bool AddRemoteVideoCandidate(VornixSession& session, std::unique_ptr<VornixCandidate>& candidate);
int CountRemoteCandidates(const VornixSession& session);
VornixCandidate* FindRemoteCandidate(const VornixSession& session, const char* username);
VornixCandidate* FindRemoteVideoCandidate(const VornixSession& session, const char* username,
                                          const char* address, const char* port);
