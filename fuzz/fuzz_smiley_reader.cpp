// links: data
// Feeds arbitrary bytes as the lines of smiles.txt over a picture whose size
// the first two bytes choose, then searches the text for smileys: a match
// must be a code of the set at the reported position.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/SmileySet.h"
#include "foundation/StringUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    std::unique_ptr<Image> picture = Image::blankDib(1 + data[0] % 96, 1 + data[1] % 96);
    String text =
        String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    std::vector<String> lines;
    for (const String& line : SplitString(text, "\r\n")) {
        if (!line.isEmpty()) {
            lines.push_back(line);
        }
    }
    SmileySet set;
    set.build(lines, picture.get());
    if (set.count() > 0 && (set.size() < 1 || set.image(set.count()) != nullptr)) {
        abort();
    }
    int index = -1;
    String code;
    int at = set.find(text, index, code);
    if (at >= 0 && (text.indexOf(code) != at || index < 0 || index >= set.count())) {
        abort();
    }
    return 0;
}
