#pragma once

#include <memory>

#include "calls/MRecorder.h"
#include "calls/MediaFactory.h"

class VornixSession;

// The send side of a call's audio, as the media factory makes it for a
// session: it owns the MRecorder, so capture starts with it and stops when
// the session deletes it. The RTP send loop that reads 20 ms frames
// (recorder().Read, Length and level) belongs to the media path and is not
// here yet.
class XRecorder : public MediaThread {
  public:
    explicit XRecorder(VornixSession& session) : recorder_(std::make_unique<MRecorder>(session)) {}

    MRecorder& recorder() { return *recorder_; }

  private:
    std::unique_ptr<MRecorder> recorder_;
};
