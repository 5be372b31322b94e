#pragma once

class VornixSession;
struct VornixPayloadType;
struct VornixVideoPayloadType;

// The RTP payload id of a codec name (ASCII case ignored); 0 for a name
// outside the table.
int PayloadIdByName(const char* name);
// The bit rate of a codec name in bit/s; Speex follows the engine-wide
// speexQuality at the time of the call, every other name gives 64000 except
// GSM and iLBC.
int BitrateByName(const char* name);

// The audio payload a call uses, chosen from the peer's offer: the preferred
// codec when offered (Speex only with id 98), else the lowest of the five
// Speex rates, else PCMU. When none of them is offered a PCMU record is made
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
