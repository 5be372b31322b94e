/*
 * Turns an end reason into its name for both string types through one table, whose order must
 * match the enum because the number is the index.
 */
#include "calls/EndReason.h"

namespace {

const char* const kNames[] = {
    "EndedByLocalUser",          "EndedByRemoteUser",      "EndedByRemoteRejected",
    "EndedByTransportFail",      "EndedByLocalNoAnswer",   "EndedByRemoteNoAnswer",
    "EndedByCannotStartRTP",     "EndedByInitFailed",      "EndedByNoCompatibleVideoCodecs",
    "EndedByNoDecoderAvailable", "EndedByCameraReadError", "EndedByCameraAccessError",
};

const char* NameOf(int reason) {
    // Derived from the table: with twelve names, 11 is the last valid reason.
    constexpr int count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
    return reason >= 0 && reason < count ? kNames[reason] : "EndedByUnknown";
}

}  // namespace

Buffer VornixEndReasonName(int reason) {
    return Buffer(NameOf(reason));
}

String VornixEndReasonText(int reason) {
    return String(NameOf(reason));
}
