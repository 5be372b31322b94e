#include "calls/VideoThreads.h"

#include "calls/VornixListener.h"
#include "calls/VornixSession.h"

namespace {

constexpr int kLogEveryMs = 1000;

}  // namespace

XVideoRecorder::XVideoRecorder(VornixSession& session)
    : ZThread("video-send", 3), listener_(session.listener) {
    ticket_.Start(*this);
}

XVideoRecorder::~XVideoRecorder() {
    EngineLog(listener_, "~XVideoRecorder() called\n");
    EngineLog(listener_, "~XVideoRecorder() Trying to stop...\n");
    ticket_.Wake(*this);
    Join();
    EngineLog(listener_, "~XVideoRecorder() Done.\n");
}

void XVideoRecorder::Main() {
    while (!StopRequested()) {
        EngineLog(listener_, "XVideoRecorder::Main() Video is not supported in S60 2nd\n");
        TheEngineClock().Sleep(kLogEveryMs, *this, ticket_);
    }
    EngineLog(listener_, "XVideoRecorder::Main() Active object stopped\n");
    ticket_.Leave();
}

XVideoPlayer::XVideoPlayer(VornixSession& session)
    : ZThread("video-recv", 3), listener_(session.listener) {
    ticket_.Start(*this);
}

XVideoPlayer::~XVideoPlayer() {
    EngineLog(listener_, "~XVideoPlayer() called\n");
    ticket_.Wake(*this);
    Join();
    EngineLog(listener_, "~XVideoPlayer() Done.\n");
}

void XVideoPlayer::Main() {
    EngineLog(listener_, "XVideoPlayer::Main() Initializing video player...\n");
    while (!StopRequested()) {
        EngineLog(listener_, "XVideoPlayer::Main() Video is not supported in S60 2nd\n");
        TheEngineClock().Sleep(kLogEveryMs, *this, ticket_);
    }
    EngineLog(listener_, "XVideoPlayer::Main() Active object stopped\n");
    ticket_.Leave();
}
