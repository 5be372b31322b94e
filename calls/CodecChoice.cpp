/*
 * Matches the payloads a peer offers to the codecs this side has, and picks the one a call uses.
 * Audio selection goes through FindSharedCodec, which only searches; FindBestCodec adds a PCMU
 * record when that finds nothing, and the video choice follows the same pattern with H263. The
 * chosen payload kept in the session then drives CodecOfChosen and PayloadCodecs. The session's
 * mutex guards the lists, and the payload pointers returned stay owned by the session.
 */
#include "calls/CodecChoice.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "calls/EngineValues.h"
#include "calls/RtpPacking.h"
#include "calls/VoiceCodec.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "foundation/String.h"

namespace {

// The first payload of the list that satisfies the test; null when none.
template <typename Payload, typename Test>
Payload* FirstWhere(const PayloadList<Payload>& list, Test test) {
    // Every slot below Count() has to hold a payload, as the test receives a reference without a
    // null check.
    for (int i = 0; i < list.Count(); ++i) {
        Payload* payload = list.At(i);
        if (test(*payload)) {
            return payload;
        }
    }
    return nullptr;
}

// Puts a fallback into the first free slot; with all ten taken it becomes the
// session's record outside the list (made once, so a payload already handed
// out stays valid).
template <typename Payload>
Payload* KeepFallback(PayloadList<Payload>& list, std::unique_ptr<Payload>& outside,
                      std::unique_ptr<Payload> made) {
    // The address is read first because Add takes the owning pointer by reference and may leave it
    // empty on success.
    Payload* raw = made.get();
    if (list.Add(made)) {
        return raw;
    }
    // A later call with the list still full drops its new record and returns the one made earlier.
    if (outside == nullptr) {
        outside = std::move(made);
    }
    return outside.get();
}

// Lowest first. They are kept as text because FindSharedCodec compares them with strcmp, so an
// offered bitrate has to be spelled exactly like this.
const char* const kSpeexRates[] = {"2150", "3950", "5950", "8000", "11000"};

}  // namespace

const rtp::VoiceCodec* CodecOfPayload(const VornixPayloadType& payload) {
    return rtp::CodecNamed(payload.name.c_str(), payload.clockrate.c_str());
}

const rtp::VoiceCodec& CodecOfChosen(VornixSession& session, int payloadId) {
    std::lock_guard<Mutex> hold(session.mutex);
    const rtp::VoiceCodec* codec =
        session.chosenPayload != nullptr ? CodecOfPayload(*session.chosenPayload) : nullptr;
    return codec != nullptr ? *codec : rtp::CodecOf(payloadId, rtp::kMuLawCodec);
}

// Fills all 128 entries with defaults first, then lets the peer's list overwrite them, so every
// type ends up with a valid codec index.
void PayloadCodecs(VornixSession& session, int8_t (&codecs)[128]) {
    std::lock_guard<Mutex> hold(session.mutex);
    const rtp::VoiceCodec* chosen =
        session.chosenPayload != nullptr ? CodecOfPayload(*session.chosenPayload) : nullptr;
    for (int type = 0; type < 128; ++type) {
        codecs[type] = static_cast<int8_t>((type == rtp::kPcmuPayload ? rtp::kMuLawCodec
                                            : chosen != nullptr       ? *chosen
                                                                      : rtp::kSpeexCodec)
                                               .index);
    }
    // Backwards, so that the first of two payloads with one id counts.
    for (int i = session.audioPayloads.Count() - 1; i >= 0; --i) {
        const VornixPayloadType& payload = *session.audioPayloads.At(i);
        const rtp::VoiceCodec* codec = CodecOfPayload(payload);
        // The range check keeps the write inside the array. A payload without an id, or with a
        // codec not known here, leaves the default in place.
        if (codec != nullptr && payload.id.length > 0 && payload.numericId >= 0 &&
            payload.numericId < 128) {
            codecs[payload.numericId] = static_cast<int8_t>(codec->index);
        }
    }
}

// 0 is also the id of PCMU, so the result does not tell an unknown name from that codec.
int PayloadIdByName(const char* name) {
    static const struct {
        const char* name;
        int id;
    } kIds[] = {{"H263", 34},  {"H264", 97}, {"GSM", 3}, {"iLBC", 102},
                {"speex", 98}, {"PCMU", 0},  {"PCMA", 8}};
    for (const auto& entry : kIds) {
        if (EqualsNoCase(name, entry.name)) {
            return entry.id;
        }
    }
    return 0;
}

int BitrateByName(const char* name) {
    if (EqualsNoCase(name, "GSM") || EqualsNoCase(name, "iLBC")) {
        return 13300;
    }
    if (EqualsNoCase(name, "speex")) {
        // The five rates returned here are the numbers that kSpeexRates lists as text.
        switch (speexQuality.load()) {
            case 0:
                return 2150;
            case 1:
                return 3950;
            case 2:
                return 5950;
            case 4:
                return 8000;
            case 5:
                return 11000;
            default:
                break;
        }
    }
    return 64000;
}

VornixPayloadType* FindSharedCodec(VornixSession& session) {
    std::lock_guard<Mutex> hold(session.mutex);
    const PayloadList<VornixPayloadType>& list = session.audioPayloads;
    EngineLog(session.listener, "FindBestCodec()  total capabilities = %d\n", list.Count());
    auto coded = [](const VornixPayloadType& p, const char* name) {
        const rtp::VoiceCodec* codec = CodecOfPayload(p);
        return codec != nullptr && EqualsNoCase(codec->name, name);
    };
    const Buffer& preferred = session.preferredCodec;
    // A preference shorter than two characters counts as none; one the peer did not offer falls
    // through to the Speex search.
    if (preferred.length >= 2) {
        VornixPayloadType* found = FirstWhere(
            list, [&](const VornixPayloadType& p) { return coded(p, preferred.c_str()); });
        if (found != nullptr) {
            return found;
        }
    }
    // The rates form the outer loop, so the lowest rate wins over list order: with 11000 in slot 0
    // and 3950 in slot 3, slot 3 is returned.
    for (const char* rate : kSpeexRates) {
        VornixPayloadType* found = FirstWhere(list, [&](const VornixPayloadType& p) {
            return coded(p, "speex") && std::strcmp(p.bitrate.c_str(), rate) == 0;
        });
        if (found != nullptr) {
            return found;
        }
    }
    // Reached when no Speex entry has one of the listed bitrates: any Speex is taken then, in list
    // order, before PCMU.
    for (const char* name : {"speex", "PCMU"}) {
        VornixPayloadType* found =
            FirstWhere(list, [&](const VornixPayloadType& p) { return coded(p, name); });
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

VornixPayloadType* FindBestCodec(VornixSession& session) {
    VornixPayloadType* shared = FindSharedCodec(session);
    if (shared != nullptr) {
        return shared;
    }
    std::lock_guard<Mutex> hold(session.mutex);
    EngineLog(session.listener,
              "FindBestCodec()  Weird problem, no codecs found! Fallback to PCMU\n");
    // Named variables because the constructor takes their addresses. The id 0 is the static RTP
    // type of PCMU.
    Buffer id("0"), name("PCMU"), rate("8000");
    return KeepFallback(session.audioPayloads, session.fallbackPayload,
                        std::make_unique<VornixPayloadType>(&id, &name, &rate));
}

VornixVideoPayloadType* FindBestVideoCodec(VornixSession& session) {
    std::lock_guard<Mutex> hold(session.mutex);
    const PayloadList<VornixVideoPayloadType>& list = session.videoPayloads;
    EngineLog(session.listener, "FindBestVideoCodec()  total capabilities = %d\n", list.Count());
    // The names form the outer loop, so an H263 late in the list still beats an earlier H264.
    for (const char* wanted : {"H263", "H264"}) {
        VornixVideoPayloadType* found = FirstWhere(list, [&](const VornixVideoPayloadType& p) {
            return EqualsNoCase(p.name.c_str(), wanted);
        });
        if (found != nullptr) {
            return found;
        }
    }
    EngineLog(session.listener, "FindBestVideoCodec()  No video codec found, using H263\n");
    return KeepFallback(
        session.videoPayloads, session.fallbackVideoPayload,
        std::make_unique<VornixVideoPayloadType>(Buffer("0"), Buffer("H263"), Buffer("176"),
                                                 Buffer("144"), Buffer("15")));
}
