#include "calls/XRecorder.h"

#include <mutex>

#include "calls/CodecChoice.h"
#include "calls/EngineValues.h"
#include "calls/VoiceCodec.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "net/UDPSTUNSocket.h"

XRecorder::XRecorder(VornixSession& session) : ZThread("rtp-send", 2), session_(session) {
    int payloadId = rtp::kPcmuPayload;
    {
        std::lock_guard<Mutex> hold(session.mutex);
        if (session.chosenPayload != nullptr) {
            payloadId = session.chosenPayload->numericId;
        }
    }
    const int quality = speexQuality.load();
    UDPSTUNSocket* socket = session.rtp_socket.get();
    if (socket != nullptr) {
        const int codecId = CodecOfChosen(session, payloadId).payloadId;
        socket->SetMediaOptions(rtp::PackingFor(codecId, quality).sendBuffer);
    }
    auto send = [socket](const Ipv4Endpoint& to, const uint8_t* data, int count) {
        return socket != nullptr ? socket->WriteTo(to, data, count) : -1;
    };
    rtp::CapturedAudio& capture = *this;
    sender_ = std::make_unique<rtp::RtpSender>(session, capture, send, payloadId, quality,
                                               TheEngineClock().NowUs());
    recorder_ = std::make_unique<MRecorder>(session);
    ticket_.Start(*this);
    EngineLog(session.listener, "XRecorder constructed\n");
}

XRecorder::~XRecorder() {
    ticket_.Wake(*this);
    Join();
    recorder_.reset();
    sender_.reset();
    EngineLog(session_.listener, "~XRecorder() Encoder destructed\n");
}

void XRecorder::Main() {
    EngineClock& clock = TheEngineClock();
    while (!StopRequested()) {
        const int ms = sender_->Pass(clock.NowUs());
        if (ms > 0) {
            clock.Sleep(ms, *this, ticket_);
        }
    }
    EngineLog(session_.listener, "XRecorder::Main() loop terminated\n");
    ticket_.Leave();
}
