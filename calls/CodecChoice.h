#pragma once

#include <cstdint>

class VornixSession;
struct VornixPayloadType;
struct VornixVideoPayloadType;
namespace rtp {
struct VoiceCodec;
}

// The codec that codes a payload of an offer or accept, by its name and
// clock rate whatever its id; null for one coded here in neither.
const rtp::VoiceCodec* CodecOfPayload(const VornixPayloadType& payload);
// The codec of the call's chosen payload; without one, or for one coded in
// neither codec, that of the id: Speex for 98, G.711 mu-law for any other.
// Takes the session's mutex.
const rtp::VoiceCodec& CodecOfChosen(VornixSession& session, int payloadId);
// For each payload type (0 to 127) the index in rtp::Codecs() of its codec:
// the one its payload in the peer's offer or accept names; else G.711 for 0
// (its static type) and the chosen payload's codec for any other, Speex
// without one. Takes the session's mutex.
void PayloadCodecs(VornixSession& session, int8_t (&codecs)[128]);

// The RTP payload id of a codec name (ASCII case ignored); 0 for a name
// outside the table.
int PayloadIdByName(const char* name);
// The bit rate of a codec name in bit/s; Speex follows the engine-wide
// speexQuality at the time of the call, every other name gives 64000 except
// GSM and iLBC.
int BitrateByName(const char* name);

// The audio payload a call uses, chosen from the peer's offer among those
// CodecOfPayload codes, whatever their ids and bitrates: the preferred codec
// when offered, else Speex (the lowest of the five Speex rates first), else
// PCMU. When none of them is offered a PCMU record is made
// and owned by the session: in the first free slot of its list, or, with all
// ten taken, outside them, so a payload is always returned. Takes the
// session's mutex (callers may already hold it).
VornixPayloadType* FindBestCodec(VornixSession& session);
// The payload FindBestCodec takes from the peer's list when it holds one
// this side decodes; null when the lists share none (nothing is made then).
VornixPayloadType* FindSharedCodec(VornixSession& session);
// The video payload: the first H263, else the first H264, else an H263
// record at 176 x 144 and 15 frames/s made the same way. Never null.
VornixVideoPayloadType* FindBestVideoCodec(VornixSession& session);
