/*
 * Runs the sending half of a call as repeated passes, each returning how many milliseconds to
 * sleep before the next. A pass first pings the remote candidates when a ping is due, then copies
 * the elected address out under the session's mutex and sends without holding it. With an address,
 * a chosen payload and enough captured sound, it moves one packet's worth of frames through the
 * speech gate, the encoder and the send callback. Sequence number, timestamp and schedule carry
 * over between passes, so all of them must run on one thread.
 */
#include "calls/RtpSender.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "calls/CodecChoice.h"
#include "calls/EngineValues.h"
#include "calls/VoiceCodec.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "foundation/String.h"
#include "net/StunMessage.h"

namespace rtp {

namespace {

constexpr uint32_t kPingEstablishedUs = 1000000;
constexpr uint32_t kPingUs = 100000;
// How far the sender may run ahead of its send schedule, and fall behind it
// before it starts again: what the capture holds at most (140 ms).
constexpr int32_t kCatchUpUs = 140000;

}  // namespace

RtpSender::RtpSender(VornixSession& session, CapturedAudio& capture, DatagramSend send,
                     int payloadId, int quality, uint32_t nowUs)
    : session_(session),
      capture_(capture),
      send_(std::move(send)),
      encoder_(CodecOfChosen(session, payloadId).makeEncoder(quality)),
      payloadId_(payloadId),
      frames_(PackingFor(CodecOfChosen(session, payloadId).payloadId, quality).frames),
      created_(nowUs) {
    std::memset(packet_.data, 0, kPacketBytes);
}

RtpSender::~RtpSender() = default;

void RtpSender::PingPass(uint32_t nowUs) {
    VornixMYCandidate* own = session_.my_candidate.get();
    if (own == nullptr) {
        return;
    }
    const int state = session_.state;
    const bool established =
        state == VornixSession::IncomingEstablished || state == VornixSession::OutgoingEstablished;
    // The unsigned difference stays right when the 32-bit microsecond clock wraps, about every 71
    // minutes.
    if (nowUs - own->lastPing <= (established ? kPingEstablishedUs : kPingUs)) {
        return;
    }
    std::lock_guard<Mutex> hold(session_.mutex);
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session_.remoteCandidates.At(i);
        if (c == nullptr) {
            continue;
        }
        if (!EqualsNoCase(c->protocol.c_str(), "udp")) {
            c->availability = VornixCandidate::Failed;
            continue;
        }
        if (c->availability == VornixCandidate::Error) {
            continue;
        }
        // The order matters: the remote username comes first, then ours.
        std::string name = std::string(c->username.c_str()) + own->username.c_str();
        Buffer username(name.c_str());
        STUNMessage ping(kPing);
        ping.AddUsername(username);
        Ipv4Endpoint to{};
        if (EndpointOf(*c, &to)) {
            send_(to, ping.data(), ping.length());
        }
        // Stamped even when the address could not be resolved and nothing was sent.
        c->lastPing = nowUs;
        EngineLog(session_.listener, "Ping to: %s:%s %s\n", c->address.c_str(), c->port.c_str(),
                  Masked(username).c_str());
    }
    own->lastPing = nowUs;
}

int RtpSender::EncodeFrames(const uint8_t* pcm, int frames, int headerLength) {
    int bytes = 0;
    for (int k = 0; k < frames; ++k) {
        const int count =
            encoder_ == nullptr
                ? 0
                : encoder_->Encode(reinterpret_cast<const int16_t*>(pcm + k * kFrameBytes),
                                   packet_.data + headerLength + bytes);
        // A failed frame adds no bytes, so the frames after it close up in the packet. With no
        // encoder each frame ends here and the total stays 0.
        if (count <= 0) {
            EngineLog(session_.listener, "Codec problem ? Len = %d, k = %d\n", count, k);
            continue;
        }
        bytes += count;
    }
    return bytes;
}

void RtpSender::SendPacket(const Ipv4Endpoint& to, const uint8_t* pcm, int frames, int headerLength,
                           uint32_t stamp) {
    const int bytes = EncodeFrames(pcm, frames, headerLength);
    // Leaving before the header is written means an empty packet uses up no sequence number, so
    // the receiver sees no loss.
    if (bytes <= 0) {
        return;
    }
    // Only the 12-byte header has room for these fields, high byte first: sequence 0x1234 goes out
    // as 0x12, 0x34.
    if (headerLength == 12) {
        packet_.data[2] = static_cast<uint8_t>(sequence_ >> 8);
        packet_.data[3] = static_cast<uint8_t>(sequence_);
        ++sequence_;
        for (int i = 0; i < 4; ++i) {
            packet_.data[4 + i] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
        }
    }
    packet_.data[1] = static_cast<uint8_t>(payloadId_);
    send_(to, packet_.data, std::min(headerLength + bytes, kPacketBytes));
}

int RtpSender::Pass(uint32_t nowUs) {
    if (nowUs - created_ <= kStartUs) {
        return 200;
    }
    PingPass(nowUs);
    Ipv4Endpoint to{};
    bool elected = false;
    bool payload = false;
    {
        std::lock_guard<Mutex> hold(session_.mutex);
        // A PONG may move the elected candidate, so its address is read here.
        elected =
            session_.electedCandidate != nullptr && EndpointOf(*session_.electedCandidate, &to);
        payload = session_.chosenPayload != nullptr;
    }
    if (!elected) {
        return 100;
    }
    if (!payload) {
        return 60;
    }
    const int mode = rtpHeaderMode.load();
    // The mode lands in the top two bits, where RTP keeps its version: mode 2 gives 0x80.
    packet_.data[0] = static_cast<uint8_t>(mode * 64);
    const int headerLength = HeaderLength(packet_.data[0]);
    if (headerLength == 12) {
        packet_.data[8] = 0x4C;
        std::memset(packet_.data + 9, 0, 3);
    }
    const uint32_t interval = static_cast<uint32_t>(frames_) * 20000u;
    if (scheduled_) {
        // The signed cast keeps the order right across a clock wrap. If the next packet is due in
        // 200 ms, early is 60000 and the pass sleeps 60 ms; rounding up avoids waking too soon.
        const int32_t early = static_cast<int32_t>(nextSend_ - nowUs) - kCatchUpUs;
        if (early > 0) {
            return (early + 999) / 1000;
        }
    }
    const int held = capture_.Length();
    // With three 320-byte frames wanted and 640 bytes held, the wait is 320 / 16 = 20 ms.
    if (held < frames_ * kFrameBytes) {
        // Captured speech comes at 16 bytes a millisecond.
        return std::max(5, (frames_ * kFrameBytes - held) / 16);
    }
    // A short read then leaves silence in the rest of its frame, not sound from an earlier packet.
    std::memset(pcm_.data, 0, static_cast<size_t>(pcm_.capacity));
    for (int k = 0; k < frames_; ++k) {
        frame_.length = 0;
        capture_.Read(frame_);
        std::memcpy(pcm_.data + k * kFrameBytes, frame_.data, static_cast<size_t>(frame_.length));
    }
    pcm_.length = frames_ * kFrameBytes;
    const uint32_t samples = static_cast<uint32_t>(kFrameSamples * frames_);
    switch (gate_.Take(reinterpret_cast<const int16_t*>(pcm_.data), frames_)) {
        case SpeechGate::Verdict::kQuiet:
            EngineLog(session_.listener, "XRecorder::Main() Silence is going on: noise = %d\n",
                      gate_.noise());
            // Each quiet packet overwrites the one before, so only the latest is kept.
            std::memcpy(held_.data, pcm_.data, static_cast<size_t>(pcm_.length));
            held_.length = pcm_.length;
            holding_ = true;
            break;
        case SpeechGate::Verdict::kOnset:
            // The start of a soft sound is often under the gate's level.
            if (holding_) {
                // The last held frame directly precedes this packet, hence a timestamp one frame
                // earlier. It takes its own sequence number.
                SendPacket(to, held_.data + (frames_ - 1) * kFrameBytes, 1, headerLength,
                           timestamp_ - kFrameSamples);
            }
            [[fallthrough]];
        case SpeechGate::Verdict::kSpeech:
            // Cleared so that held sound is not sent again at a later onset.
            holding_ = false;
            SendPacket(to, pcm_.data, frames_, headerLength, timestamp_);
            break;
    }
    // Advances through quiet too, so the receiver sees the pause as a timestamp jump while
    // sequence numbers stay consecutive.
    timestamp_ += samples;
    // A packet leaves as soon as it is whole, so no oversleep is lost and
    // what waited in the capture goes at once; the fixed schedule of one every
    // F x 20 ms from the first bounds how far ahead of it the sender may run
    // (what the capture holds). A schedule far behind (no candidate for a
    // while) starts again from now.
    if (!scheduled_ || static_cast<int32_t>(nowUs - nextSend_) > kCatchUpUs) {
        nextSend_ = nowUs;
    }
    // Adding to the due time, not to now, keeps small delays from shifting the schedule: three
    // frames add 60 ms.
    nextSend_ += interval;
    scheduled_ = true;
    return 0;
}

}  // namespace rtp
