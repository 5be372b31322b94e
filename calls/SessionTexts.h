#pragma once

#include <string>

#include "foundation/Buffer.h"

struct CandidateFields;
struct VornixPayloadType;
struct VornixVideoPayloadType;

// The session elements this side writes: audio calls in the plain style
// ("session" in the session namespace), video calls in the prefixed one
// ("ses:", "pho:", "vid:"). Every value placed in an attribute is escaped,
// so an id or initiator received from a peer cannot change the element.
//
// A codec name shorter than 2 bytes means "no codec". Payload ids and
// bitrates of codec names come from the media factory (0 without one).

// The initiate of a call placed here.
std::string InitiateText(bool video, const Buffer& id, const Buffer& initiator, const Buffer& peer,
                         const Buffer& audioCodec, const Buffer& videoCodec);

// The accept of an audio call: the one payload chosen from the caller's
// offer, with the id (and bitrate) the caller gave it.
std::string AcceptText(const Buffer& id, const Buffer& initiator, const VornixPayloadType& chosen);
// The accept of a video call; chosen (the audio payload picked from the
// peer's offer) is always its audio, chosenVideo its video when videoCodec
// is not given.
std::string VideoAcceptText(const Buffer& id, const Buffer& initiator, const Buffer& audioCodec,
                            const Buffer& videoCodec, const VornixPayloadType* chosen,
                            const VornixVideoPayloadType* chosenVideo);

// One "candidates" element for the candidate name ("rtp", "rtcp",
// "video_rtp", "video_rtcp").
std::string CandidateText(bool video, const char* name, const Buffer& id, const Buffer& initiator,
                          const CandidateFields& candidate);

std::string TerminateText(bool video, const Buffer& id, const Buffer& initiator);
// The refusal of an initiate this side cannot take (no codec in common).
std::string RejectText(bool video, const Buffer& id, const Buffer& initiator);

// The bytes with the five XML special characters escaped.
std::string EscapeAttribute(const Buffer& text);
