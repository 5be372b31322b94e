// links: data
// Feeds arbitrary bytes as lines of dest.txt, then looks up numbers: every
// prefix found must be a leading part of the number with a stored name.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/DestPrefixes.h"
#include "foundation/StringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String text = String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    DestPrefixTable table;
    std::vector<String> lines = SplitString(text, "\r\n");
    for (const String& line : lines) {
        table.addLine(line);
    }
    for (const String& number : lines) {
        for (const String& probe : {number, PhoneDigits(number)}) {
            String prefix = table.longestPrefix(probe);
            if (!prefix.isEmpty() && (!probe.startsWith(prefix) || table.name(prefix).isEmpty())) {
                abort();
            }
        }
    }
    return 0;
}
