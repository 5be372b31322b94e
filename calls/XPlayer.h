#pragma once

#include <memory>

#include "calls/MPlayer.h"
#include "calls/MediaFactory.h"

class VornixSession;

// The receive side of a call's audio, as the media factory makes it for a
// session: it owns the MPlayer, so playback starts with it and stops when
// the session deletes it. The RTP receive loop that decodes packets into
// Play belongs to the media path and is not here yet: until it arrives the
// call plays comfort noise.
class XPlayer : public MediaThread {
  public:
    explicit XPlayer(VornixSession& session) : player_(std::make_unique<MPlayer>(session)) {}

    // Decoded 8 kHz speech to play.
    void Play(const Buffer& pcm) { player_->Write(pcm); }
    MPlayer& player() { return *player_; }

  private:
    std::unique_ptr<MPlayer> player_;
};
