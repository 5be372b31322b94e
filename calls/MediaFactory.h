#pragma once

#include <memory>

class VornixSession;
struct VornixPayloadType;
struct VornixVideoPayloadType;

// A thread of a call's media (RTP receive and send, the video stubs); its
// destructor stops and awaits it.
class MediaThread {
  public:
    virtual ~MediaThread() = default;
};

// What a session takes from the codec choice, the media path and the call
// audio routing. The engine works without one: no codec is then found, no
// media starts and no routing exists.
class MediaFactory {
  public:
    virtual ~MediaFactory() = default;

    // The payload RTP uses, from the session's lists; null when none fits.
    virtual VornixPayloadType* FindBestCodec(VornixSession& session) = 0;
    virtual VornixVideoPayloadType* FindBestVideoCodec(VornixSession& session) = 0;
    // The payload id and bitrate of a codec name; 0 for an unknown name.
    virtual int PayloadIdByName(const char* name) = 0;
    virtual int BitrateByName(const char* name) = 0;

    // The media threads of a session, or null when one cannot be made.
    virtual std::unique_ptr<MediaThread> MakePlayer(VornixSession& session) = 0;
    virtual std::unique_ptr<MediaThread> MakeRecorder(VornixSession& session) = 0;
    virtual std::unique_ptr<MediaThread> MakeVideoPlayer(VornixSession& session) = 0;
    virtual std::unique_ptr<MediaThread> MakeVideoRecorder(VornixSession& session) = 0;

    // Switches the call audio routing on when a session is built and off when
    // it is deleted; 0 when the device has no such routing.
    virtual int RouteCallAudio(bool on) = 0;
};

// The factory sessions use; null until the media path sets its own. The
// caller keeps ownership and keeps it alive while sessions live.
MediaFactory* TheMediaFactory();
void SetMediaFactory(MediaFactory* factory);
