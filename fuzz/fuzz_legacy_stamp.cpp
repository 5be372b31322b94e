// links: foundation platform
// The delayed-delivery stamp of an incoming stanza, read as local time and
// written back as a stamp.
#include "foundation/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    String text = String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    DateTime value = DateTime::ParseLegacyStamp(text);
    // Every value read from a stamp is written back as a stamp that reads the same.
    if (DateTime::ParseLegacyStamp(value.FormatLegacyStamp()).seconds() != value.seconds()) {
        std::abort();
    }
    return 0;
}
