#include "platform/gui/TextClusters.h"

#include <string>

#include <pango/pango.h>

#include "platform/gui/TextConvert.h"

std::vector<bool> GraphemeStarts(std::u16string_view text) {
    std::vector<bool> starts(text.size(), false);
    if (text.empty()) {
        return starts;
    }
    // In ASCII every character is a cluster of its own but a line feed
    // after a carriage return, which joins it; most texts of the screens
    // are ASCII and need not go through the shaping library.
    if (IsAllAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i) {
            starts[i] = i == 0 || text[i] != u'\n' || text[i - 1] != u'\r';
        }
        return starts;
    }
    // The first unit of each character: a surrogate pair is one character,
    // a lone surrogate one replacement character, as in the UTF-8 text.
    std::vector<int> unitOf;
    for (size_t i = 0; i < text.size(); ++i) {
        unitOf.push_back(static_cast<int>(i));
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        }
    }
    std::string utf8 = TextConvert::toUtf8Bytes(text);
    // A zero byte would end the text early; another control character
    // breaks the same way.
    for (char& byte : utf8) {
        if (byte == '\0') {
            byte = '\x01';
        }
    }
    std::vector<PangoLogAttr> attributes(unitOf.size() + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1,
                        pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    for (size_t c = 0; c < unitOf.size(); ++c) {
        starts[unitOf[c]] = attributes[c].is_cursor_position != 0;
    }
    starts[0] = true;
    return starts;
}
