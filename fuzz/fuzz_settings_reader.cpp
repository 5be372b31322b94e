// links: data
// Feeds arbitrary bytes to the settings reader as the contents of
// settings.txt, then writes what was read and reads it back twice: the second
// round must change nothing (the first may drop characters that an XML
// attribute cannot carry).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/SecretCodec.h"
#include "data/SettingsText.h"
#include "platform/SecretBox.h"

namespace {

const SecretBox& Box() {
    static SecretBox* box = [] {
        auto* made = new SecretBox;
        char folder[] = "/tmp/fuzz-settings-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            made->loadKey(std::string(folder) + "/settings.key");
        }
        return made;
    }();
    return *box;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SecretCodec secrets(Box());
    String text = String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    // The damage check walks every tag and attribute of the text as well.
    volatile bool whole = IsWholeSettingsText(text);
    (void)whole;
    Settings first;
    ParseSettings(text, first, secrets, "2026-12-14 09:30");
    Settings settings;
    ParseSettings(FormatSettings(first, secrets), settings, secrets, "now");
    Settings again;
    ParseSettings(FormatSettings(settings, secrets), again, secrets, "now");
    if (again.username != settings.username || again.password != settings.password ||
        again.bookmarkedRooms.size() != settings.bookmarkedRooms.size() ||
        again.usedWifi != settings.usedWifi || again.discoServers != settings.discoServers) {
        abort();
    }
    return 0;
}
