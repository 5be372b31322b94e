#pragma once

#include <atomic>

#include "calls/EngineClock.h"
#include "foundation/Buffer.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/ZThread.h"

class VornixListener;
class VornixSession;

// The call engine's one entry object, owned by the main form. It keeps the
// table of live sessions, takes call requests from the GUI thread and places
// them on its own thread (a pass every 200 ms), routes accept and hang-up by
// session id, and deletes ended sessions, one per pass.
//
// Threads: the GUI thread (requests, Accept, Terminate, construction and
// destruction), the manager's thread (Main, CheckSessions, Call, VCall) and
// the XMPP connection thread (incoming session elements). lock guards the
// table and the pending request and is taken before any session's mutex.
class VornixManager : public ZThread {
  public:
    static constexpr int kSlots = 10;

    // The reader of one incoming session element (text, IQ id, sender,
    // addressee), run on the XMPP connection thread.
    using SessionReader = void (*)(VornixManager& manager, const Buffer& text, const Buffer& iqId,
                                   const Buffer& from, const Buffer& to);

    // Starts the thread when given a listener; sets the engine-wide volume
    // to 100.
    explicit VornixManager(VornixListener* listener);
    ~VornixManager() override;

    // Queue an audio (video) call for the next pass: peer, or null when an
    // argument is missing, the peer already has a session, or a request
    // still waits.
    const Buffer* Call_S60(const Buffer* peer, const Buffer* codec);
    const Buffer* VCall_S60(const Buffer* peer, const Buffer* audioCodec, const Buffer* videoCodec);

    // Place a call now (the manager's thread): the new session's id, or null.
    const Buffer* Call(const Buffer* peer, const Buffer* codec);
    const Buffer* VCall(const Buffer* peer, const Buffer* audioCodec, const Buffer* videoCodec);

    // Routed by session id; 0 when no session has it.
    int Accept(const Buffer& sessionId, const Buffer& codec);
    int VAccept(const Buffer& sessionId, const Buffer& audioCodec, const Buffer& videoCodec);
    int Terminate(const Buffer& sessionId);
    // The user hangs up a call asked for whose session id has not reached
    // the GUI yet: the request still waiting is dropped, or, when this pass
    // has just placed it, the call placed from it ends. 1 when either
    // happened (only the second is reported, by the release).
    int CancelCall();

    // The first session whose id (peer JID) equals the given one ignoring
    // ASCII case; null when none. The caller holds lock.
    VornixSession* FindSession(const Buffer& sessionId);
    VornixSession* FindSessionByPeer(const Buffer& peer);
    // A call that the JID's account (any of its resources, ASCII case
    // ignored) placed to us and that has not ended; null when none. The
    // caller holds lock.
    VornixSession* FindLiveIncomingFrom(const Buffer& jid);
    // A call placed here to the JID's account that the peer has not
    // answered (New or OutgoingCalling); null when none. The caller holds
    // lock.
    VornixSession* FindUnansweredCallTo(const Buffer& jid);
    // True when all ten slots are taken (the caller holds lock).
    bool IsFull() const;
    // Stores a session in the first free slot (the caller holds lock); false
    // when all ten are taken.
    bool AddSession(VornixSession* session);
    // The session in a slot, null when empty, and emptying a slot (the
    // session is then the caller's); the caller holds lock.
    VornixSession* SessionAt(int slot);
    void RemoveSession(int slot);

    // The main form's side, with String arguments (JIDs and texts as UTF-8).
    int GuiCall(const String& peer, const String& codec);
    int GuiVCall(const String& peer, const String& audioCodec, const String& videoCodec);
    void GuiAccept(const String& sessionId, const String& codec);
    void GuiVAccept(const String& sessionId, const String& audioCodec, const String& videoCodec);
    void GuiTerminate(const String& sessionId);
    int GuiCancelCall();
    void GuiOnSession(const String& text, const String& iqId, const String& from, const String& to);
    // Who reads incoming session elements; without one they are logged and
    // dropped.
    void SetSessionReader(SessionReader reader) { reader_ = reader; }

    static void SetLoudspeaker(int flag);
    static int IsLoudspeaker();
    static void SetVolume(int value);
    static void SetSpeexQuality(int quality);
    static int GetSpeexQuality();
    static void SetRtpHeaderMode(int mode);

    VornixListener* listener() const { return listener_; }

    Mutex lock;

  protected:
    void Main() override;

  private:
    const Buffer* Place(const Buffer* peer, const Buffer* audioCodec, const Buffer* videoCodec);
    const Buffer* Queue(const Buffer* peer, const Buffer* audioCodec, const Buffer* videoCodec,
                        int video);

    VornixListener* const listener_;
    VornixSession* sessions_[kSlots] = {};  // guarded by lock
    // The pending request, guarded by lock.
    int requestFlag_ = 0;
    int requestVideo_ = 0;
    Buffer requestPeer_;
    Buffer requestAudioCodec_;
    Buffer requestVideoCodec_;
    // The id of the call placed from the last request taken, for CancelCall;
    // guarded by lock.
    Buffer lastPlaced_;
    std::atomic<SessionReader> reader_{nullptr};
    EngineClockTicket ticket_;
};

// Deletes the first ended session of the table, if any: at most one per
// call. It leaves the table under the manager's lock and is deleted (its
// threads joined) after the lock is let go.
void CheckSessions(VornixManager& manager);
