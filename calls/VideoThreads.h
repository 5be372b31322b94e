#pragma once

#include "calls/EngineClock.h"
#include "calls/MediaFactory.h"
#include "foundation/ZThread.h"

class VornixSession;
class VornixListener;

// The two threads a video call runs besides its audio: video is not carried,
// so each only says so in the log once a second until it is stopped. Made and
// deleted on the thread that starts and ends the media; the thread itself
// reads only the fields set before it starts.
class XVideoRecorder : public MediaThread, public ZThread {
  public:
    explicit XVideoRecorder(VornixSession& session);
    ~XVideoRecorder() override;

  protected:
    void Main() override;

  private:
    VornixListener* const listener_;
    EngineClockTicket ticket_;
};

class XVideoPlayer : public MediaThread, public ZThread {
  public:
    explicit XVideoPlayer(VornixSession& session);
    ~XVideoPlayer() override;

  protected:
    void Main() override;

  private:
    VornixListener* const listener_;
    EngineClockTicket ticket_;
};
