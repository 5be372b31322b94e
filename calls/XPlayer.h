#pragma once

#include <memory>

#include "calls/EngineClock.h"
#include "calls/MPlayer.h"
#include "calls/MediaFactory.h"
#include "calls/RtpReceiver.h"
#include "foundation/Buffer.h"
#include "foundation/ZThread.h"

class VornixSession;

// The receive side of a call: reads every datagram of the session's RTP
// socket, answers and learns from candidate checks, plays received speech
// through its MPlayer (which it owns, so playback starts with it and stops
// when the session deletes it), elects the candidate to send to once a
// second and applies a change of the loudspeaker switch.
//
// Threads: its own (Main); Play from any thread (MPlayer locks).
class XPlayer : public MediaThread, public ZThread {
  public:
    explicit XPlayer(VornixSession& session);
    ~XPlayer() override;

    // Decoded 8 kHz speech to play.
    void Play(const Buffer& pcm) { player_->Write(pcm); }
    MPlayer& player() { return *player_; }

  protected:
    void Main() override;

  private:
    VornixSession& session_;
    std::unique_ptr<MPlayer> player_;
    std::unique_ptr<rtp::RtpReceiver> receiver_;  // the thread's once started
    Buffer datagram_{rtp::kPacketBytes};          // the thread's
    int loudspeaker_;                             // the thread's after construction
    EngineClockTicket ticket_;
};
