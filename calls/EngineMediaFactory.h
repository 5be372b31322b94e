#pragma once

#include "calls/MediaFactory.h"

// The engine's media factory: the codec choice and payload tables are the
// engine's own, a call's audio runs on the RTP receive and send threads, a
// video call gets its two idle video threads besides, and the call audio
// routing is the platform's (not present here, so it answers 0).
class EngineMediaFactory : public MediaFactory {
  public:
    VornixPayloadType* FindBestCodec(VornixSession& session) override;
    VornixVideoPayloadType* FindBestVideoCodec(VornixSession& session) override;
    int PayloadIdByName(const char* name) override;
    int BitrateByName(const char* name) override;
    std::unique_ptr<MediaThread> MakePlayer(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeRecorder(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeVideoPlayer(VornixSession& session) override;
    std::unique_ptr<MediaThread> MakeVideoRecorder(VornixSession& session) override;
    int RouteCallAudio(bool on) override;
};
