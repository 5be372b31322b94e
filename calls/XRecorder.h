#pragma once

#include <memory>

#include "calls/EngineClock.h"
#include "calls/MRecorder.h"
#include "calls/MediaFactory.h"
#include "calls/RtpSender.h"
#include "foundation/ZThread.h"

class VornixSession;

// The send side of a call: pings the peer's candidates and sends the speech
// its MRecorder captures (it owns it, so capture starts with it and stops
// when the session deletes it) to the elected candidate, F frames a packet.
//
// Threads: its own (Main).
class XRecorder : public MediaThread, public ZThread, private rtp::CapturedAudio {
  public:
    explicit XRecorder(VornixSession& session);
    ~XRecorder() override;

    MRecorder& recorder() { return *recorder_; }

  protected:
    void Main() override;

  private:
    int Length() override { return recorder_->Length(); }
    void Read(Buffer& frame) override { recorder_->Read(frame); }

    VornixSession& session_;
    std::unique_ptr<rtp::RtpSender> sender_;  // the thread's once started
    std::unique_ptr<MRecorder> recorder_;
    EngineClockTicket ticket_;
};
