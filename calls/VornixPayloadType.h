#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"

// One payload type of the peer's offer or answer. Audio ones carry id, name,
// bitrate and clock rate; video ones id, name, width, height and framerate.
struct VornixPayloadType {
    // Copies the texts (null leaves a field empty); numericId is the decimal
    // value of id, 0 without one.
    VornixPayloadType(const Buffer* id, const Buffer* name, const Buffer* bitrate,
                      const Buffer* clockrate = nullptr);

    Buffer id;
    Buffer name;
    Buffer bitrate;
    Buffer clockrate;
    int32_t numericId = 0;
};

struct VornixVideoPayloadType {
    VornixVideoPayloadType(Buffer id, Buffer name, Buffer width, Buffer height, Buffer framerate);

    Buffer id;
    Buffer name;
    Buffer width;
    Buffer height;
    Buffer framerate;
};

// Ten slots filled from the front, emptied only with the session; guarded by
// the owning session's mutex.
template <typename Payload>
class PayloadList {
  public:
    static constexpr int kSlots = 10;

    // Takes the payload into the first free slot; false, the payload left with
    // the caller, when the list is full.
    bool Add(std::unique_ptr<Payload>& payload) {
        for (auto& slot : slots_) {
            if (slot == nullptr) {
                slot = std::move(payload);
                return true;
            }
        }
        return false;
    }
    int Count() const {
        int n = 0;
        while (n < kSlots && slots_[n] != nullptr) {
            ++n;
        }
        return n;
    }
    Payload* At(int index) const {
        return index >= 0 && index < kSlots ? slots_[index].get() : nullptr;
    }

  private:
    std::unique_ptr<Payload> slots_[kSlots];
};
