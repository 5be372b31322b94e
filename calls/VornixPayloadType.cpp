/*
 * Fills the audio and video payload records from their texts, copying for audio, where each may be
 * missing, and moving for video.
 */
#include "calls/VornixPayloadType.h"

#include <cstdlib>
#include <utility>

VornixPayloadType::VornixPayloadType(const Buffer* id, const Buffer* name, const Buffer* bitrate,
                                     const Buffer* clockrate) {
    if (id != nullptr) {
        this->id = *id;
        // atoi stops at the first character that is no digit: "96" gives 96, "x" gives 0.
        numericId = std::atoi(id->c_str());
    }
    if (name != nullptr) {
        this->name = *name;
    }
    if (bitrate != nullptr) {
        this->bitrate = *bitrate;
    }
    if (clockrate != nullptr) {
        this->clockrate = *clockrate;
    }
}

VornixVideoPayloadType::VornixVideoPayloadType(Buffer id, Buffer name, Buffer width, Buffer height,
                                               Buffer framerate)
    : id(std::move(id)),
      name(std::move(name)),
      width(std::move(width)),
      height(std::move(height)),
      framerate(std::move(framerate)) {}
