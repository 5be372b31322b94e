#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"

// Why a call ended, as carried by VornixSession::Terminate and reported with
// the release. The last three are never raised by this engine.
enum EndReason {
    EndedByLocalUser = 0,
    EndedByRemoteUser = 1,
    EndedByRemoteRejected = 2,
    EndedByTransportFail = 3,
    EndedByLocalNoAnswer = 4,
    EndedByRemoteNoAnswer = 5,
    EndedByCannotStartRTP = 6,
    EndedByInitFailed = 7,
    EndedByNoCompatibleVideoCodecs = 8,
    EndedByNoDecoderAvailable = 9,
    EndedByCameraReadError = 10,
    EndedByCameraAccessError = 11,
};

// The reason's name ("EndedByLocalUser" ...); "EndedByUnknown" for any
// other value.
Buffer VornixEndReasonName(int reason);
// The same name as a String.
String VornixEndReasonText(int reason);
