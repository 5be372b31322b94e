#include "platform/gui/TextClusters.h"

#include <string>

#include <pango/pango.h>

#include "platform/gui/TextConvert.h"

namespace {

// The shaping library's attributes of each character of a text, and the
// first unit of each character: a surrogate pair is one character, a lone
// surrogate one replacement character, as in the UTF-8 text. One attribute
// more than characters: the position at the end.
struct CharacterAttributes {
    explicit CharacterAttributes(std::u16string_view text) {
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
        attributes.resize(unitOf.size() + 1);
        pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1,
                            pango_language_get_default(), attributes.data(),
                            static_cast<int>(attributes.size()));
    }

    std::vector<int> unitOf;
    std::vector<PangoLogAttr> attributes;
};

}  // namespace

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
    const CharacterAttributes analysed(text);
    for (size_t c = 0; c < analysed.unitOf.size(); ++c) {
        starts[analysed.unitOf[c]] = analysed.attributes[c].is_cursor_position != 0;
    }
    starts[0] = true;
    return starts;
}

std::vector<bool> LineEnds(std::u16string_view text) {
    std::vector<bool> ends(text.size(), false);
    bool separated = false;
    for (char16_t unit : text) {
        separated = separated || IsLineSeparator(unit);
    }
    // Most texts hold no separator, and ASCII ones need not go through the
    // shaping library.
    if (!separated) {
        return ends;
    }
    if (IsAllAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i) {
            ends[i] = IsLineSeparator(text[i]) &&
                      (text[i] != u'\r' || i + 1 == text.size() || text[i + 1] != u'\n');
        }
        return ends;
    }
    const CharacterAttributes analysed(text);
    const size_t count = analysed.unitOf.size();
    for (size_t c = 0; c < count; ++c) {
        // A break before the next character ends the line on this one.
        const int unit = analysed.unitOf[c];
        ends[static_cast<size_t>(unit)] = IsLineSeparator(text[static_cast<size_t>(unit)]) &&
                                          analysed.attributes[c + 1].is_mandatory_break != 0;
    }
    return ends;
}
