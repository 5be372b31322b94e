// links: data
// Feeds arbitrary bytes to the vCard phone book reader; every number it
// returns is non-empty.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/PhoneBook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PhoneBookEntry> entries =
        ParseVCards(std::string(reinterpret_cast<const char*>(data), size));
    for (const PhoneBookEntry& entry : entries) {
        for (const String& number : entry.numbers) {
            if (number.isEmpty()) {
                abort();
            }
        }
    }
    return 0;
}
