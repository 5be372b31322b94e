#pragma once

#include "calls/MediaFactory.h"

// The engine's media factory while calls carry no sound yet: the codec choice
// and payload tables are the engine's own, a video call gets its two idle
// video threads, and the audio threads are placeholders that stand until the
// RTP media path replaces them. There is no call audio routing on this
// platform.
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
    int RouteCallAudio(bool on) override { return 0; }
};
