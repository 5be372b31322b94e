#include "calls/RtpReceiver.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "calls/CandidateElection.h"
#include "calls/CodecChoice.h"
#include "calls/VoiceCodec.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "foundation/String.h"
#include "net/StunMessage.h"
#include "net/StunText.h"

namespace rtp {

namespace {

constexpr int kMaxUsername = 63;
constexpr uint16_t kUsernameAttribute = 0x0006;
constexpr uint32_t kCheckEveryUs = 1000000;
constexpr uint32_t kPongLostUs = 5000000;
// A learnt candidate's password: never sent, it only tells such a candidate
// from one the peer announced.
constexpr const char* kLearntPassword = "LEARNTFROMCHECKS";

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

}  // namespace

RtpReceiver::RtpReceiver(VornixSession& session, Play play, DatagramSend send, uint32_t nowUs)
    : session_(session),
      play_(std::move(play)),
      send_(std::move(send)),
      created_(nowUs),
      lastCheck_(nowUs) {
    for (int i = 0; i < kCodecCount; ++i) {
        decoders_[i] = Codecs()[i]->makeDecoder();
    }
    PayloadCodecs(session, codecOf_);
}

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
    const VoiceCodec& codec = *Codecs()[codecOf_[data[1] & 0x7F]];
    FrameCoder* decoder = decoders_[codec.index].get();
    const uint8_t* payload = data + headerLength;
    std::optional<uint32_t> stamp;
    if (headerLength == 12) {
        stamp = static_cast<uint32_t>(ReadU16(data + 4)) << 16 | ReadU16(data + 6);
        if (!Admit(ReadU16(data + 2), frames, decoder)) {
            return;
        }
    }
    std::memset(pcm_.data, 0, static_cast<size_t>(kFrameBytes * frames));
    {
        std::lock_guard<Mutex> hold(decoderMutex_);
        for (int i = 0; decoder != nullptr && i < frames; ++i) {
            auto* out = reinterpret_cast<int16_t*>(pcm_.data + kFrameBytes * i);
            if (i == 0 && concealed_.length > 0) {
                decoder->DecodeAfterLoss(
                    payload, frameSize, out,
                    reinterpret_cast<int16_t*>(concealed_.data + concealed_.length - kFrameBytes));
            } else {
                decoder->Decode(payload + i * frameSize, frameSize, out);
            }
        }
        lastCodec_ = codec.index;
        bridged_ = 0;
    }
    if (concealed_.length > 0) {
        play_(concealed_, *stamp - static_cast<uint32_t>(concealed_.length / 2), true);
        concealed_.length = 0;
    }
    pcm_.length = kFrameBytes * frames;
    play_(pcm_, stamp, false);
}

bool RtpReceiver::Admit(uint16_t sequence, int frames, FrameCoder* decoder) {
    int lost = 0;
    switch (sequences_.Take(sequence, &lost)) {
        case SequenceTrack::Place::kRepeat:
            // A copy the network made: played twice it would only add delay.
            return false;
        case SequenceTrack::Place::kLate:
            // Its time was filled when the packet after it came, and a
            // decoder with state has moved past it.
            return false;
        case SequenceTrack::Place::kNewBase:
            return true;
        case SequenceTrack::Place::kNext:
            break;
    }
    if (lost == 0 || decoder == nullptr) {
        return true;
    }
    // Lost packets: the decoder carries the speech on over their frames (at
    // most kMaxFrames of them, by then it has faded out), played before this
    // packet once its first frame is decoded (FrameCoder::DecodeAfterLoss).
    // What the player bridged while they were due is their time already:
    // those frames are told to the decoder only, so that the loss leaves the
    // call's delay as it was.
    const int missing = std::min(lost * frames, kMaxFrames);
    std::lock_guard<Mutex> hold(decoderMutex_);
    const int bridged = std::min(bridged_, missing);
    for (int i = 0; i < bridged; ++i) {
        decoder->Skip();
    }
    for (int i = 0; i < missing - bridged; ++i) {
        decoder->Conceal(reinterpret_cast<int16_t*>(concealed_.data + kFrameBytes * i));
    }
    concealed_.length = kFrameBytes * (missing - bridged);
    return true;
}

bool RtpReceiver::Conceal(int16_t* out) {
    std::lock_guard<Mutex> hold(decoderMutex_);
    FrameCoder* decoder = lastCodec_ >= 0 ? decoders_[lastCodec_].get() : nullptr;
    if (decoder == nullptr) {
        return false;
    }
    decoder->Bridge(out);
    ++bridged_;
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
    const Buffer type(IsPrivateAddress(&address) == 1 ? "local" : "stun");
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
