/*
 * Runs the table of calls: the GUI thread leaves one request, the manager's thread turns it into a
 * session, and later accepts and hang-ups find that session by its id. A request goes from Queue
 * through Main to Place, which tells the GUI, builds the session, stores it and lets it announce
 * itself. The table, the waiting request and the last placed id share one lock. Place takes that
 * lock again while Main holds it, so the code relies on Mutex being re-entrant. A session that has
 * ended stays in the table, and can still be found, until CheckSessions takes it out.
 */
#include "calls/VornixManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "calls/EndReason.h"
#include "calls/EngineValues.h"
#include "calls/SessionTexts.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "foundation/SecureRandom.h"
#include "foundation/String.h"

namespace {

constexpr int kManagerPassMs = 200;

// "888" and eight random decimal digits.
Buffer NewSessionId() {
    char text[16];
    // The random number is below 100000000 and is padded to eight digits, so 4217 gives
    // "88800004217": 11 characters and the ending zero, which fit the 16 bytes.
    std::snprintf(text, sizeof text, "888%08u", SecureRandomBelow(100000000));
    return Buffer(text);
}

// The JID's text before its first '/', in ASCII lower case.
std::string BareLower(const Buffer& jid) {
    // A negative length counts as empty instead of turning into a huge size.
    std::string bare(jid.c_str(), static_cast<size_t>(std::max(jid.length, 0)));
    // Without a '/' find gives npos and the whole text stays: "User@Host/Phone" and "User@Host"
    // both end up as "user@host".
    bare = bare.substr(0, bare.find('/'));
    for (char& c : bare) {
        // tolower is undefined for negative values, which the bytes of a non-ASCII JID may be as
        // plain char; hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return bare;
}

}  // namespace

VornixManager::VornixManager(VornixListener* listener)
    : ZThread("call-manager", 3), listener_(listener) {
    volume = 100;
    // Without a listener no thread runs, so a queued request would stay waiting.
    if (listener_ != nullptr) {
        ticket_.Start(*this);
    }
}

VornixManager::~VornixManager() {
    // The thread is woken and joined before the lock is taken: Main needs the lock in each pass,
    // so joining with it held could wait forever. Once the thread is gone, nothing else here
    // deletes sessions.
    ticket_.Wake(*this);
    Join();
    std::lock_guard<Mutex> hold(lock);
    for (VornixSession*& session : sessions_) {
        delete session;
        session = nullptr;
    }
}

void VornixManager::Main() {
    EngineClock& clock = TheEngineClock();
    while (!StopRequested()) {
        // Ended sessions go first, so a slot freed in this pass can serve the request taken below.
        CheckSessions(*this);
        {
            // Taken and placed in one hold of the lock: a hang-up finds the
            // request either still waiting or placed, never in between.
            // Placing waits for no server (the session gathers on its own
            // thread), so the hold is short.
            std::lock_guard<Mutex> hold(lock);
            if (requestFlag_ == 1) {
                // Cleared before placing, so a request that fails is reported once and not tried
                // again in the next pass.
                requestFlag_ = 0;
                // The result points at the id inside the new session. It stays good here because
                // sessions are deleted on this same thread.
                const Buffer* placed =
                    requestVideo_ == 0
                        ? Call(&requestPeer_, &requestAudioCodec_)
                        : VCall(&requestPeer_, &requestAudioCodec_, &requestVideoCodec_);
                if (placed == nullptr) {
                    EngineLog(listener_, requestVideo_ == 0
                                             ? "VornixManager::Main() Call_S60() failure!\n"
                                             : "VornixManager::Main() VCall_S60() failure!\n");
                }
                // A failed request empties the id, so a later CancelCall cannot end an older call
                // by mistake.
                lastPlaced_ = placed != nullptr ? *placed : Buffer();
            }
        }
        // The lock is free during the sleep, which is when the other threads get to the table.
        clock.Sleep(kManagerPassMs, *this, ticket_);
    }
    EngineLog(listener_, "VornixManager::Main() Terminated\n");
    ticket_.Leave();
}

void CheckSessions(VornixManager& manager) {
    // Declared outside the locked block so that the session outlives the lock. Deleting it joins
    // the session's thread, which may take a while.
    std::unique_ptr<VornixSession> ended;
    {
        std::lock_guard<Mutex> hold(manager.lock);
        for (int slot = 0; slot < VornixManager::kSlots; ++slot) {
            VornixSession* session = manager.SessionAt(slot);
            if (session != nullptr && session->state == VornixSession::Terminated) {
                EngineLog(manager.listener(), "CheckSessions() removing sesssion: %s\n",
                          session->sessionId.c_str());
                // This only empties the slot; the pointer read above is then the last one, and
                // ended takes it over.
                manager.RemoveSession(slot);
                ended.reset(session);
                // One session per pass keeps each pass short: ten calls that end together are gone
                // after ten passes, about two seconds.
                break;
            }
        }
    }
    // Out of the table nobody finds it any more; its threads are joined
    // without the lock, which the GUI and the XMPP thread wait for.
    ended.reset();
}

VornixSession* VornixManager::SessionAt(int slot) {
    // An index out of range looks the same as an empty slot.
    return slot >= 0 && slot < kSlots ? sessions_[slot] : nullptr;
}

void VornixManager::RemoveSession(int slot) {
    if (slot >= 0 && slot < kSlots) {
        sessions_[slot] = nullptr;
    }
}

bool VornixManager::IsFull() const {
    for (const VornixSession* slot : sessions_) {
        if (slot == nullptr) {
            return false;
        }
    }
    return true;
}

bool VornixManager::AddSession(VornixSession* session) {
    for (VornixSession*& slot : sessions_) {
        // The lowest free slot is used, so slot order says nothing about the age of a call. Once
        // stored, the session belongs to the table.
        if (slot == nullptr) {
            slot = session;
            return true;
        }
    }
    return false;
}

VornixSession* VornixManager::FindSession(const Buffer& sessionId) {
    for (VornixSession* session : sessions_) {
        if (session != nullptr && EqualsNoCase(session->sessionId.c_str(), sessionId.c_str())) {
            return session;
        }
    }
    return nullptr;
}

VornixSession* VornixManager::FindSessionByPeer(const Buffer& peer) {
    for (VornixSession* session : sessions_) {
        // The whole JID is compared, resource included. A session that has ended but is not yet
        // removed matches too, so the same peer can be called again only after CheckSessions has
        // run.
        if (session != nullptr && EqualsNoCase(session->peer.c_str(), peer.c_str())) {
            return session;
        }
    }
    return nullptr;
}

VornixSession* VornixManager::FindLiveIncomingFrom(const Buffer& jid) {
    // Dropping the resource lets user@host/desk find a call that came from user@host/phone.
    const std::string bare = BareLower(jid);
    for (VornixSession* session : sessions_) {
        // A call placed here has our own JID as its initiator.
        if (session != nullptr && session->state != VornixSession::Terminated &&
            EqualsNoCase(session->initiator.c_str(), session->peer.c_str()) &&
            BareLower(session->peer) == bare) {
            return session;
        }
    }
    return nullptr;
}

VornixSession* VornixManager::FindUnansweredCallTo(const Buffer& jid) {
    const std::string bare = BareLower(jid);
    for (VornixSession* session : sessions_) {
        if (session == nullptr) {
            continue;
        }
        // Read once, because the session's own thread may move it from New to OutgoingCalling
        // between the two comparisons.
        const int state = session->state;
        // An initiator that differs from the peer marks a call placed here, the reverse of the
        // test in FindLiveIncomingFrom.
        if ((state == VornixSession::New || state == VornixSession::OutgoingCalling) &&
            !EqualsNoCase(session->initiator.c_str(), session->peer.c_str()) &&
            BareLower(session->peer) == bare) {
            return session;
        }
    }
    return nullptr;
}

const Buffer* VornixManager::Queue(const Buffer* peer, const Buffer* audioCodec,
                                   const Buffer* videoCodec, int video) {
    // The video codec is required for a video request only; Call_S60 passes null for it.
    if (peer == nullptr || audioCodec == nullptr || (video == 1 && videoCodec == nullptr)) {
        EngineLog(listener_, "VornixManager::Call_S60() bogus pagameters!\n");
        return nullptr;
    }
    std::lock_guard<Mutex> hold(lock);
    // Place repeats this test, since a session with the peer may appear between the request and
    // the pass that takes it.
    if (FindSessionByPeer(*peer) != nullptr) {
        EngineLog(listener_, "VornixManager::Call_S60 Call is already established! Skipped!\n");
        return nullptr;
    }
    // There is room for one request. A second is refused, as overwriting the first would lose a
    // call the GUI was told is queued.
    if (requestFlag_ == 1) {
        EngineLog(listener_, "VornixManager::Call_S60 A call request waits! Skipped!\n");
        return nullptr;
    }
    // The texts are copied because the callers' buffers, such as the locals of GuiCall, are gone
    // by the time Main reads them.
    requestPeer_ = *peer;
    requestAudioCodec_ = *audioCodec;
    requestVideoCodec_ = video == 1 ? *videoCodec : Buffer();
    requestVideo_ = video;
    requestFlag_ = 1;
    // The caller's own pointer merely signals success: no session and no id exist yet.
    return peer;
}

const Buffer* VornixManager::Call_S60(const Buffer* peer, const Buffer* codec) {
    return Queue(peer, codec, nullptr, 0);
}

const Buffer* VornixManager::VCall_S60(const Buffer* peer, const Buffer* audioCodec,
                                       const Buffer* videoCodec) {
    return Queue(peer, audioCodec, videoCodec, 1);
}

const Buffer* VornixManager::Call(const Buffer* peer, const Buffer* codec) {
    return Place(peer, codec, nullptr);
}

const Buffer* VornixManager::VCall(const Buffer* peer, const Buffer* audioCodec,
                                   const Buffer* videoCodec) {
    // Place takes a null video codec to mean an audio call, so without this test a faulty video
    // request would be placed as audio.
    if (videoCodec == nullptr) {
        EngineLog(listener_, "VornixManager::Call Bogus parameters!\n");
        return nullptr;
    }
    return Place(peer, audioCodec, videoCodec);
}

const Buffer* VornixManager::Place(const Buffer* peer, const Buffer* audioCodec,
                                   const Buffer* videoCodec) {
    if (listener_ == nullptr) {
        return nullptr;
    }
    if (peer == nullptr || audioCodec == nullptr) {
        EngineLog(listener_, "VornixManager::Call Bogus parameters!\n");
        return nullptr;
    }
    bool video = videoCodec != nullptr;
    std::lock_guard<Mutex> hold(lock);
    if (FindSessionByPeer(*peer) != nullptr) {
        EngineLog(listener_, "VornixManager::Call Call is already established! Skipped!\n");
        return nullptr;
    }
    Buffer id = NewSessionId();
    // The GUI hears of the id before a session exists, so that any release reported below refers
    // to a call it knows.
    if (video) {
        listener_->OutgoingVideoCall(id, *peer);
    } else {
        listener_->OutgoingCall(id, *peer);
    }
    // Our own JID becomes the initiator, and comparing it with the peer is how a session later
    // tells its direction.
    Buffer own = listener_->OwnJid();
    // Ten calls at once fill the table: the eleventh ends before its
    // initiate goes out, so the table never holds what it cannot delete.
    if (IsFull()) {
        EngineLog(listener_, "VornixManager::Call no free session slot\n");
        // No session has been made that could report the end, so it is reported directly.
        listener_->ReleasedCall(id, *peer, EndedByInitFailed, 0);
        return nullptr;
    }
    // Only the sockets are made here; the servers are asked on the
    // session's own thread, which sends the initiate once it has its
    // candidates.
    auto session = std::make_unique<VornixSession>(listener_, id, own, *peer, video ? 1 : 0);
    // The constructor has then ended the session and reported the release itself, so this path
    // only logs; the unique_ptr deletes the session.
    if (session->state == VornixSession::Terminated) {
        EngineLog(listener_, video ? "VornixManager::Call No audio or video RTP socket created!\n"
                                   : "VornixManager::Call No RTP socket created!\n");
        return nullptr;
    }
    // Set before Announce, so it is in place before the peer can answer.
    session->preferredCodec = *audioCodec;
    // IsFull was tested under the same hold, so this is a second guard. The session is still owned
    // here and is deleted on return.
    if (!AddSession(session.get())) {
        session->Terminate(EndedByInitFailed, true);
        return nullptr;
    }
    // From here on the table owns the session.
    VornixSession* placed = session.release();
    std::string text =
        InitiateText(video, id, own, *peer, *audioCodec, video ? *videoCodec : Buffer());
    if (video) {
        EngineLog(listener_, "VornixManager::VCall() stanza sent: %s\n", text.c_str());
    }
    // The session is in the table before its initiate can go out, so a quick answer finds it. If
    // gathering is still going on, the session's thread sends the text afterwards.
    placed->Announce(text);
    // The pointer is good only while the session lives; a caller copies the id before letting go
    // of the lock.
    return &placed->sessionId;
}

int VornixManager::Accept(const Buffer& sessionId, const Buffer& codec) {
    // Held through the whole accept so that CheckSessions cannot delete the session meanwhile.
    // Media start under it too, so other users of the table wait that long.
    std::lock_guard<Mutex> hold(lock);
    VornixSession* session = FindSession(sessionId);
    if (session == nullptr) {
        EngineLog(listener_, "VornixManager::Accept Cannot find session: %s\n", sessionId.c_str());
        return 0;
    }
    return session->Accept(codec);
}

int VornixManager::VAccept(const Buffer& sessionId, const Buffer& audioCodec,
                           const Buffer& videoCodec) {
    std::lock_guard<Mutex> hold(lock);
    VornixSession* session = FindSession(sessionId);
    if (session == nullptr) {
        EngineLog(listener_, "VornixManager::Accept Cannot find session: %s\n", sessionId.c_str());
        return 0;
    }
    return session->VAccept(audioCodec, videoCodec);
}

int VornixManager::Terminate(const Buffer& sessionId) {
    std::lock_guard<Mutex> hold(lock);
    VornixSession* session = FindSession(sessionId);
    if (session == nullptr) {
        EngineLog(listener_, "VornixManager::Terminate Cannot find session: %s\n",
                  sessionId.c_str());
        return 0;
    }
    // Gives 0 as well when the session had already ended, since the first to end it has reported
    // the release.
    return session->Terminate(EndedByLocalUser, false);
}

int VornixManager::CancelCall() {
    std::lock_guard<Mutex> hold(lock);
    // The waiting request is looked at first, as it is newer than anything lastPlaced_ names. No
    // session exists for it, so there is nothing to release.
    if (requestFlag_ == 1) {
        requestFlag_ = 0;
        EngineLog(listener_, "VornixManager::CancelCall the waiting request is dropped\n");
        return 1;
    }
    VornixSession* placed = lastPlaced_.length > 0 ? FindSession(lastPlaced_) : nullptr;
    // Forgotten after one use, so a second cancel finds nothing to end.
    lastPlaced_ = Buffer();
    return placed != nullptr ? placed->Terminate(EndedByLocalUser, false) : 0;
}

int VornixManager::GuiCall(const String& peer, const String& codec) {
    Buffer p = StringToEngineText(peer);
    Buffer c = StringToEngineText(codec);
    // 1 means that the request is queued, not that a call was placed.
    return Call_S60(&p, &c) != nullptr ? 1 : 0;
}

int VornixManager::GuiVCall(const String& peer, const String& audioCodec,
                            const String& videoCodec) {
    Buffer p = StringToEngineText(peer);
    Buffer a = StringToEngineText(audioCodec);
    Buffer v = StringToEngineText(videoCodec);
    return VCall_S60(&p, &a, &v) != nullptr ? 1 : 0;
}

void VornixManager::GuiAccept(const String& sessionId, const String& codec) {
    Accept(StringToEngineText(sessionId), StringToEngineText(codec));
}

void VornixManager::GuiVAccept(const String& sessionId, const String& audioCodec,
                               const String& videoCodec) {
    VAccept(StringToEngineText(sessionId), StringToEngineText(audioCodec),
            StringToEngineText(videoCodec));
}

void VornixManager::GuiTerminate(const String& sessionId) {
    Terminate(StringToEngineText(sessionId));
}

int VornixManager::GuiCancelCall() {
    return CancelCall();
}

void VornixManager::GuiOnSession(const String& text, const String& iqId, const String& from,
                                 const String& to) {
    // Copied once, so the function tested is the one called even if another is set meanwhile. The
    // lock is not held here; a reader that uses the Find methods has to take it.
    SessionReader reader = reader_;
    if (reader == nullptr) {
        EngineLog(listener_, "OnSession() Skipped!\n");
        return;
    }
    reader(*this, StringToEngineText(text), StringToEngineText(iqId), StringToEngineText(from),
           StringToEngineText(to));
}

void VornixManager::SetLoudspeaker(int flag) {
    // Any nonzero flag is stored as 1, the value IsLoudspeaker compares with.
    loudspeaker = flag != 0 ? 1 : 0;
}

int VornixManager::IsLoudspeaker() {
    return loudspeaker == 1 ? 1 : 0;
}

void VornixManager::SetVolume(int value) {
    // Stored as given, with no range check. The setting is shared by all calls, and building a
    // manager puts it back to 100.
    volume = value;
}

void VornixManager::SetSpeexQuality(int quality) {
    speexQuality = quality;
}

int VornixManager::GetSpeexQuality() {
    return speexQuality;
}

void VornixManager::SetRtpHeaderMode(int mode) {
    rtpHeaderMode = mode;
}
