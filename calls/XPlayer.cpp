#include "calls/XPlayer.h"

#include "calls/EngineValues.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "net/UDPSTUNSocket.h"
#include "platform/audio/CallRouting.h"

namespace {

constexpr int kReadWaitMs = 500;
constexpr int kNoSocketMs = 500;

}  // namespace

XPlayer::XPlayer(VornixSession& session)
    : ZThread("rtp-recv", 2), session_(session), loudspeaker_(loudspeaker.load()) {
    UDPSTUNSocket* socket = session.rtp_socket.get();
    auto send = [socket](const Ipv4Endpoint& to, const uint8_t* data, int count) {
        return socket != nullptr ? socket->WriteTo(to, data, count) : -1;
    };
    player_ = std::make_unique<MPlayer>(session);
    receiver_ = std::make_unique<rtp::RtpReceiver>(
        session,
        [this](const Buffer& pcm, std::optional<uint32_t> stamp, bool filled) {
            player_->Write(pcm, stamp, filled);
        },
        send, TheEngineClock().NowUs());
    player_->SetConcealer([this](int16_t* out) { return receiver_->Conceal(out); });
    ticket_.Start(*this);
    EngineLog(session.listener, "XPlayer constructed\n");
}

XPlayer::~XPlayer() {
    ticket_.Wake(*this);
    // The thread may sit in a read of up to 500 ms; the session is going
    // away, so the socket's waits end for good.
    if (session_.rtp_socket != nullptr) {
        session_.rtp_socket->Abort();
    }
    Join();
    player_.reset();
    receiver_.reset();
    EngineLog(session_.listener, "~XPlayer() Dencoder destructed\n");
}

void XPlayer::Main() {
    EngineClock& clock = TheEngineClock();
    UDPSTUNSocket* socket = session_.rtp_socket.get();
    while (!StopRequested()) {
        if (socket == nullptr) {
            EngineLog(session_.listener, "XPlayer() rtp_socket is NULL!\n");
            clock.Sleep(kNoSocketMs, *this, ticket_);
            continue;
        }
        receiver_->CheckAvailability(clock.NowUs());
        const int speaker = loudspeaker.load();
        if (speaker != loudspeaker_) {
            if (speaker == 0) {
                EngineLog(session_.listener,
                          "XPlayer::Main() VornixSpeaker set to EarpieceSpeaker\n");
                RilAudioOn();
            } else {
                EngineLog(session_.listener, "XPlayer::Main() VornixSpeaker set to LoudSpeaker\n");
                RilAudioOff();
            }
            loudspeaker_ = speaker;
        }
        socket->timeoutUs = clock.ReadWaitMs(kReadWaitMs) * 1000;
        datagram_.length = 0;
        const int n = socket->Read(&datagram_);
        if (n < 0) {
            if (!StopRequested()) {
                EngineLog(session_.listener, "XPlayer() rtp_socket error!\n");
            }
            break;
        }
        if (n == 0) {
            EngineLog(session_.listener, "XPlayer() no data read on rtp_socket\n");
            if (clock.ReadPauseMs() > 0) {
                clock.Sleep(clock.ReadPauseMs(), *this, ticket_);
            }
            continue;
        }
        receiver_->Take(datagram_.data, n, socket->lastSource, clock.NowUs());
    }
    EngineLog(session_.listener, "XPlayer::Main() loop terminated\n");
    ticket_.Leave();
}
