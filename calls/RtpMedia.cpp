#include "calls/RtpMedia.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "calls/EngineValues.h"
#include "calls/MuLaw.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "foundation/String.h"
#include "net/StunMessage.h"
#include "net/StunText.h"
#include "net/UDPSTUNSocket.h"
#include "platform/audio/SpeexCodec.h"

namespace rtp {

namespace {

constexpr int kUsernamePart = 16;
constexpr int kMaxUsername = 63;
constexpr uint16_t kUsernameAttribute = 0x0006;
constexpr uint32_t kStartUs = 20000;
constexpr uint32_t kPingEstablishedUs = 1000000;
constexpr uint32_t kPingUs = 100000;
constexpr uint32_t kCheckEveryUs = 1000000;
constexpr uint32_t kPongLostUs = 5000000;
// How far the sender may run ahead of its send schedule, and fall behind it
// before it starts again: what the capture holds at most (140 ms).
constexpr int32_t kCatchUpUs = 140000;
// A sequence number this far from the last one starts the peer's stream
// anew (a restarted sender) instead of counting as lost or late packets.
constexpr int kRestartSteps = 100;
// A learnt candidate's password: never sent, it only tells such a candidate
// from one the peer announced.
constexpr const char* kLearntPassword = "LEARNTFROMCHECKS";

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The type and first USERNAME of a candidate check; false when it is shorter
// than a header or an attribute runs past its end.
bool ReadCheck(const uint8_t* data, int length, uint16_t* type, Buffer* username) {
    if (length < STUNMessage::kHeaderLength) {
        return false;
    }
    *type = ReadU16(data);
    username->length = 0;
    bool found = false;
    int at = STUNMessage::kHeaderLength;
    while (at < length) {
        if (length - at < 4) {
            return false;
        }
        const int valueLength = ReadU16(data + at + 2);
        if (valueLength > length - at - 4) {
            return false;
        }
        if (!found && ReadU16(data + at) == kUsernameAttribute) {
            const int n = std::min(valueLength, kMaxUsername);
            username->Reserve(n + 1);
            std::memcpy(username->data, data + at + 4, static_cast<size_t>(n));
            username->data[n] = 0;
            username->length = n;
            found = true;
        }
        at += 4 + valueLength;
    }
    return true;
}

// The first and the last 16 characters of a check's USERNAME (the whole of
// it when shorter).
Buffer Head(const Buffer& username) {
    const int n = std::min(username.length, kUsernamePart);
    std::string text(username.c_str(), static_cast<size_t>(n));
    return Buffer(text.c_str());
}

Buffer Tail(const Buffer& username) {
    const int n = std::min(username.length, kUsernamePart);
    std::string text(username.c_str() + username.length - n, static_cast<size_t>(n));
    return Buffer(text.c_str());
}

bool Private(const Buffer& address) {
    return IsPrivateAddress(&address) == 1;
}

bool EndpointOf(const VornixCandidate& candidate, Ipv4Endpoint* out) {
    return UDPSTUNSocket::ParseEndpoint(candidate.address, candidate.port, out);
}

}  // namespace

Packing PackingFor(int payloadId, int quality) {
    if (payloadId == kSpeexPayload) {
        switch (quality) {
            case 0:
                return {7, 54};
            case 1:
                return {7, 82};
            case 2:
                return {3, 57};
            case 4:
                return {3, 72};
            case 5:
                return {3, 96};
            default:
                return {3, 256};
        }
    }
    if (payloadId == kPcmuPayload) {
        return {3, 492};
    }
    return {payloadId == 102 ? 2 : 3, 512};
}

bool FramesOfPayload(int payloadBytes, int* frameSize, int* frames) {
    struct Row {
        int size;
        int counts[4];
    };
    static constexpr Row kRows[] = {
        {6, {1, 2, 3, 7}},  {10, {1, 3, 7, 0}}, {15, {1, 3, 0, 0}}, {20, {1, 2, 3, 0}},
        {28, {1, 2, 3, 0}}, {38, {1, 2, 3, 0}}, {46, {1, 2, 3, 0}}, {160, {1, 2, 3, 0}},
    };
    for (const Row& row : kRows) {
        for (int count : row.counts) {
            if (count != 0 && row.size * count == payloadBytes) {
                *frameSize = row.size;
                *frames = count;
                return true;
            }
        }
    }
    return false;
}

int HeaderLength(uint8_t first) {
    return (first & 0xC0) == 0xC0 ? 2 : 12;
}

std::string Masked(const Buffer& username) {
    std::string text(username.c_str(), static_cast<size_t>(std::max(username.length, 0)));
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % kUsernamePart >= 4) {
            text[i] = '*';
        }
    }
    return text;
}

VornixCandidate* ElectCandidate(VornixSession& session) {
    VornixCandidate* local = nullptr;
    VornixCandidate* stun = nullptr;
    VornixCandidate* relay = nullptr;
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session.remoteCandidates.At(i);
        if (c == nullptr || c->availability != VornixCandidate::Available ||
            !EqualsNoCase(c->protocol.c_str(), "udp")) {
            continue;
        }
        if (Private(c->address)) {
            return c;
        }
        if (local == nullptr && EqualsNoCase(c->type.c_str(), "local")) {
            local = c;
        } else if (stun == nullptr && EqualsNoCase(c->type.c_str(), "stun")) {
            stun = c;
        } else if (relay == nullptr && EqualsNoCase(c->type.c_str(), "relay")) {
            relay = c;
        }
    }
    return local != nullptr ? local : stun != nullptr ? stun : relay;
}

RtpSender::RtpSender(VornixSession& session, CapturedAudio& capture, DatagramSend send,
                     int payloadId, int quality, uint32_t nowUs)
    : session_(session),
      capture_(capture),
      send_(std::move(send)),
      encoder_(SpeexCodec::CreateEncoder(quality)),
      payloadId_(payloadId),
      frames_(PackingFor(payloadId, quality).frames),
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
        std::string name = std::string(c->username.c_str()) + own->username.c_str();
        Buffer username(name.c_str());
        STUNMessage ping(kPing);
        ping.AddUsername(username);
        Ipv4Endpoint to{};
        if (EndpointOf(*c, &to)) {
            send_(to, ping.data(), ping.length());
        }
        c->lastPing = nowUs;
        EngineLog(session_.listener, "Ping to: %s:%s %s\n", c->address.c_str(), c->port.c_str(),
                  Masked(username).c_str());
    }
    own->lastPing = nowUs;
}

int RtpSender::EncodeFrames(int headerLength) {
    int bytes = 0;
    bool quiet = silentFrames_ >= kSilentFrames;
    if (quiet) {
        EngineLog(session_.listener, "XRecorder::Main() Silence is going on: %d, level = %d\n",
                  silentFrames_, capture_.Level());
    }
    for (int k = 0; k < frames_; ++k) {
        frame_.length = 0;
        capture_.Read(frame_);
        if (quiet) {
            continue;
        }
        uint8_t* out = packet_.data + headerLength + bytes;
        const auto* samples = reinterpret_cast<const int16_t*>(frame_.data);
        int count = 0;
        if (payloadId_ == kSpeexPayload) {
            if (encoder_ != nullptr) {
                encoder_->Encode(samples, out, &count);
            }
        } else {
            count = SpeexCodec::kFrameSamples;
            MuLawEncode(samples, kFrameBytes, out, &count);
        }
        if (count <= 0) {
            EngineLog(session_.listener, "Codec problem ? Len = %d, k = %d\n", count, k);
            continue;
        }
        bytes += count;
    }
    return bytes;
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
    packet_.data[0] = static_cast<uint8_t>(mode * 64);
    const int headerLength = HeaderLength(packet_.data[0]);
    if (headerLength == 12) {
        packet_.data[8] = 0x4C;
        std::memset(packet_.data + 9, 0, 3);
    }
    const uint32_t interval = static_cast<uint32_t>(frames_) * 20000u;
    if (scheduled_) {
        const int32_t early = static_cast<int32_t>(nextSend_ - nowUs) - kCatchUpUs;
        if (early > 0) {
            return (early + 999) / 1000;
        }
    }
    const int held = capture_.Length();
    if (held < frames_ * kFrameBytes) {
        // Captured speech comes at 16 bytes a millisecond.
        return std::max(5, (frames_ * kFrameBytes - held) / 16);
    }
    const int level = capture_.Level();
    silentFrames_ = level < kSilenceLevel ? silentFrames_ + frames_ : 0;
    const int bytes = EncodeFrames(headerLength);
    if (bytes > 0) {
        if (headerLength == 12) {
            packet_.data[2] = static_cast<uint8_t>(sequence_ >> 8);
            packet_.data[3] = static_cast<uint8_t>(sequence_);
            ++sequence_;
            for (int i = 0; i < 4; ++i) {
                packet_.data[4 + i] = static_cast<uint8_t>(timestamp_ >> (24 - 8 * i));
            }
        }
        packet_.data[1] = static_cast<uint8_t>(payloadId_);
        send_(to, packet_.data, std::min(headerLength + bytes, kPacketBytes));
    }
    timestamp_ += static_cast<uint32_t>(SpeexCodec::kFrameSamples * frames_);
    // A packet leaves as soon as it is whole, so no oversleep is lost and
    // what waited in the capture goes at once; the fixed schedule of one every
    // F x 20 ms from the first bounds how far ahead of it the sender may run
    // (what the capture holds). A schedule far behind (no candidate for a
    // while) starts again from now.
    if (!scheduled_ || static_cast<int32_t>(nowUs - nextSend_) > kCatchUpUs) {
        nextSend_ = nowUs;
    }
    nextSend_ += interval;
    scheduled_ = true;
    return 0;
}

RtpReceiver::RtpReceiver(VornixSession& session, Play play, DatagramSend send, uint32_t nowUs)
    : session_(session),
      play_(std::move(play)),
      send_(std::move(send)),
      decoder_(SpeexCodec::CreateDecoder(4)),
      created_(nowUs),
      lastCheck_(nowUs) {}

RtpReceiver::~RtpReceiver() = default;

void RtpReceiver::Take(const uint8_t* data, int length, const Ipv4Endpoint& from, uint32_t nowUs) {
    if (length < 2) {
        return;
    }
    if (ReadU16(data) >= 0x1000) {
        TakeMedia(data, length, from);
    } else {
        TakeCheck(data, length, from, nowUs);
    }
}

bool RtpReceiver::FromCandidate(const Ipv4Endpoint& from) {
    std::lock_guard<Mutex> hold(session_.mutex);
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session_.remoteCandidates.At(i);
        Ipv4Endpoint at{};
        if (c != nullptr && c->availability != VornixCandidate::Error && EndpointOf(*c, &at) &&
            at == from) {
            return true;
        }
    }
    return false;
}

void RtpReceiver::TakeMedia(const uint8_t* data, int length, const Ipv4Endpoint& from) {
    const int headerLength = HeaderLength(data[0]);
    int frameSize = 0;
    int frames = 0;
    if (length < headerLength || !FramesOfPayload(length - headerLength, &frameSize, &frames) ||
        !FromCandidate(from)) {
        return;
    }
    const int payloadType = data[1] & 0x7F;
    const uint8_t* payload = data + headerLength;
    if (payloadType != kPcmuPayload && headerLength == 12 &&
        !InSequence(ReadU16(data + 2), frames)) {
        return;
    }
    std::memset(pcm_.data, 0, static_cast<size_t>(kFrameBytes * frames));
    for (int i = 0; i < frames; ++i) {
        auto* out = reinterpret_cast<int16_t*>(pcm_.data + kFrameBytes * i);
        int count = kFrameBytes;
        if (payloadType == kPcmuPayload) {
            MuLawDecode(payload + i * frameSize, frameSize, out, &count);
        } else if (decoder_ != nullptr) {
            decoder_->Decode(payload + i * frameSize, frameSize, out, &count);
        }
    }
    pcm_.length = kFrameBytes * frames;
    play_(pcm_);
}

bool RtpReceiver::InSequence(uint16_t sequence, int frames) {
    const bool first = !sequenced_;
    const int step = static_cast<int16_t>(static_cast<uint16_t>(sequence - lastSequence_));
    if (!first && step <= 0 && step > -kRestartSteps) {
        // Late or repeated: the decoder has moved past it, and its state
        // would be thrown off by a frame out of order.
        return false;
    }
    sequenced_ = true;
    lastSequence_ = sequence;
    if (first || step <= 1 || step >= kRestartSteps || decoder_ == nullptr) {
        return true;
    }
    // Lost packets: the decoder carries the speech on over their frames (at
    // most kMaxFrames of them, by then it has faded out).
    const int lost = std::min((step - 1) * frames, kMaxFrames);
    for (int i = 0; i < lost; ++i) {
        decoder_->Conceal(reinterpret_cast<int16_t*>(pcm_.data + kFrameBytes * i));
    }
    pcm_.length = kFrameBytes * lost;
    play_(pcm_);
    return true;
}

void RtpReceiver::TakeCheck(const uint8_t* data, int length, const Ipv4Endpoint& from,
                            uint32_t nowUs) {
    uint16_t type = 0;
    Buffer username(kMaxUsername + 1);
    if (!ReadCheck(data, length, &type, &username)) {
        return;
    }
    Buffer address;
    Buffer port;
    FormatStunAddress(from, &address, &port);
    if (type == kCheckError) {
        const Buffer head = Head(username);
        const Buffer tail = Tail(username);
        EngineLog(session_.listener, "XPlayer() ERROR FROM: %s:%s\nF: %s\nM: %s\nH: %s\n",
                  address.c_str(), port.c_str(), Masked(username).c_str(), Masked(head).c_str(),
                  Masked(tail).c_str());
        std::lock_guard<Mutex> hold(session_.mutex);
        VornixMYCandidate* own = session_.my_candidate.get();
        if (own == nullptr || !EqualsNoCase(own->username.c_str(), head.c_str())) {
            return;
        }
        for (int i = 0; i < CandidateList::kSlots; ++i) {
            VornixCandidate* c = session_.remoteCandidates.At(i);
            if (c != nullptr && EqualsNoCase(c->username.c_str(), tail.c_str())) {
                c->availability = VornixCandidate::Error;
            }
        }
    } else if (type == kPing) {
        EngineLog(session_.listener, "XPlayer() PING FROM: %s:%s %s\n", address.c_str(),
                  port.c_str(), Masked(username).c_str());
        TakePing(data, username, from, nowUs);
    } else if (type == kPong) {
        EngineLog(session_.listener, "XPlayer() PONG FROM: %s:%s %s\n", address.c_str(),
                  port.c_str(), Masked(username).c_str());
        TakePong(username, from, nowUs);
    }
}

void RtpReceiver::TakePing(const uint8_t* data, const Buffer& username, const Ipv4Endpoint& from,
                           uint32_t nowUs) {
    if (nowUs - created_ <= kStartUs) {
        return;
    }
    const Buffer head = Head(username);
    const Buffer tail = Tail(username);
    std::lock_guard<Mutex> hold(session_.mutex);
    VornixMYCandidate* own = session_.my_candidate.get();
    // Only a sender that knows the own username may become a candidate:
    // anyone else could otherwise plant a private address that wins the
    // election.
    if (own == nullptr || !EqualsNoCase(own->username.c_str(), head.c_str())) {
        return;
    }
    Buffer address;
    Buffer port;
    FormatStunAddress(from, &address, &port);
    VornixCandidate* found = session_.remoteCandidates.FindByUsername(tail.c_str());
    if (found != nullptr) {
        STUNMessage pong(kPong);
        std::memcpy(pong.bytes.data + 4, data + 4, STUNMessage::kTransactionIdLength);
        pong.AddUsername(username);
        send_(from, pong.data(), pong.length());
        found->address.AssignChars(address.c_str());
        found->port.AssignChars(port.c_str());
        return;
    }
    const Buffer type(Private(address) ? "local" : "stun");
    const Buffer protocol("udp");
    const Buffer zero("0");
    const Buffer password(kLearntPassword);
    auto learnt = std::make_unique<VornixCandidate>(&protocol, &zero, &tail, &password, &type,
                                                    &zero, &zero, &address, &port);
    AddRemoteCandidate(session_, learnt);
    EngineLog(session_.listener, "NEW Candidate learnt from ICE!\n");
}

void RtpReceiver::TakePong(const Buffer& username, const Ipv4Endpoint& from, uint32_t nowUs) {
    const Buffer head = Head(username);
    const Buffer tail = Tail(username);
    Buffer address;
    Buffer port;
    FormatStunAddress(from, &address, &port);
    std::lock_guard<Mutex> hold(session_.mutex);
    VornixMYCandidate* own = session_.my_candidate.get();
    bool matched = false;
    for (int i = 0; own != nullptr && i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session_.remoteCandidates.At(i);
        if (c == nullptr || !EqualsNoCase(c->username.c_str(), head.c_str()) ||
            !EqualsNoCase(own->username.c_str(), tail.c_str())) {
            continue;
        }
        if (!EqualsNoCase(c->address.c_str(), address.c_str())) {
            EngineLog(session_.listener, "Mismatch address %s != %s, Fixed!\n", c->address.c_str(),
                      address.c_str());
            c->address.AssignChars(address.c_str());
        }
        if (!EqualsNoCase(c->port.c_str(), port.c_str())) {
            EngineLog(session_.listener, "Mismatch port %s != %s, Fixed!\n", c->port.c_str(),
                      port.c_str());
            c->port.AssignChars(port.c_str());
        }
        c->availability = VornixCandidate::Available;
        c->lastPong = nowUs;
        EngineLog(session_.listener, "Candidate marked AVAIL: %s:%s\n", c->address.c_str(),
                  c->port.c_str());
        matched = true;
    }
    if (matched) {
        // Only an answer to the own checks keeps the call alive.
        session_.last_rtp_received = nowUs;
    } else {
        EngineLog(session_.listener, "XPlayer() PONG to unknown candidate ???\n");
    }
}

void RtpReceiver::CheckAvailability(uint32_t nowUs) {
    if (nowUs - lastCheck_ < kCheckEveryUs) {
        return;
    }
    std::lock_guard<Mutex> hold(session_.mutex);
    int total = 0;
    int available = 0;
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session_.remoteCandidates.At(i);
        if (c == nullptr) {
            continue;
        }
        ++total;
        // An error answer is final: such a candidate is never pinged again.
        if (c->availability == VornixCandidate::Error) {
            continue;
        }
        if (nowUs - c->lastPong >= kPongLostUs) {
            c->availability = VornixCandidate::Failed;
        } else {
            ++available;
        }
    }
    lastCheck_ = nowUs;
    EngineLog(session_.listener, "Availability checked: total = %d, avail = %d\n", total,
              available);
    VornixCandidate* best = ElectCandidate(session_);
    if (best != nullptr) {
        if (best != session_.electedCandidate) {
            EngineLog(session_.listener, "New candidate elected: %s:%s\n", best->address.c_str(),
                      best->port.c_str());
        }
        const int state = session_.state;
        if (state == VornixSession::OutgoingAccepted) {
            EngineLog(session_.listener, "State: OutgoingEstablished\n");
            session_.MarkEstablished();
        } else if (state == VornixSession::IncomingAccepted) {
            EngineLog(session_.listener, "State: IncomingEstablished\n");
            session_.MarkEstablished();
        }
    }
    session_.electedCandidate = best;
}

}  // namespace rtp
