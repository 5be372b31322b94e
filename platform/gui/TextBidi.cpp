#include "platform/gui/TextBidi.h"

#include <fribidi.h>

#include "platform/gui/TextClusters.h"

namespace {

constexpr FriBidiChar BidiReplacement = 0xFFFD;

}  // namespace

TextBidi::TextBidi(std::u16string_view text, const std::vector<int>& isolateStarts)
    : units_(text.size()) {
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            std::vector<int> isolates;
            for (int start : isolateStarts) {
                if (start > static_cast<int>(from) && start < static_cast<int>(i)) {
                    isolates.push_back(start - static_cast<int>(from));
                }
            }
            analyse(text.substr(from, i - from), static_cast<int>(from), isolates);
            if (i < text.size()) {
                // The break itself belongs to the paragraph it ends.
                units_[i].level = units_[i].paragraphLevel =
                    from < i ? units_[from].paragraphLevel : 0;
            }
            from = i + 1;
        }
    }
}

void TextBidi::analyse(std::u16string_view paragraph, int offset,
                       const std::vector<int>& isolates) {
    if (paragraph.empty()) {
        return;
    }
    // ASCII has no right-to-left letter: without an isolate, every unit
    // keeps level 0 in a paragraph of level 0, which the units start with.
    // Menus and soft keys are laid out again and again from such texts.
    if (isolates.empty() && IsAllAscii(paragraph)) {
        return;
    }
    // Code points with the first unit of each and its unit count; the
    // isolate marks stand between them and cover no unit.
    std::vector<FriBidiChar> chars;
    std::vector<int> unitOf;
    std::vector<int> unitCount;
    auto add = [&](FriBidiChar c, int unit, int count) {
        chars.push_back(c);
        unitOf.push_back(unit);
        unitCount.push_back(count);
    };
    size_t nextIsolate = 0;
    bool inIsolate = false;
    for (size_t i = 0; i < paragraph.size(); ++i) {
        bool opens = false;
        while (nextIsolate < isolates.size() && isolates[nextIsolate] <= static_cast<int>(i)) {
            ++nextIsolate;
            opens = true;
        }
        if (opens) {
            if (inIsolate) {
                add(FRIBIDI_CHAR_PDI, 0, 0);
            }
            add(FRIBIDI_CHAR_FSI, 0, 0);
            inIsolate = true;
        }
        char16_t unit = paragraph[i];
        if (IsHighSurrogate(unit) && i + 1 < paragraph.size() && IsLowSurrogate(paragraph[i + 1])) {
            add(0x10000 + ((FriBidiChar(unit) - 0xD800) << 10) + (paragraph[i + 1] - 0xDC00),
                static_cast<int>(i), 2);
            ++i;
        } else {
            add(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? BidiReplacement : unit,
                static_cast<int>(i), 1);
        }
    }
    if (inIsolate) {
        add(FRIBIDI_CHAR_PDI, 0, 0);
    }
    auto length = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                            levels.data()) == 0) {
        return;  // no memory: the paragraph stays left to right
    }
    auto paragraphLevel = static_cast<uint8_t>(FRIBIDI_DIR_TO_LEVEL(direction));
    for (size_t c = 0; c < chars.size(); ++c) {
        for (int u = unitOf[c]; u < unitOf[c] + unitCount[c]; ++u) {
            Unit& unit = units_[offset + u];
            unit.level = static_cast<uint8_t>(levels[c]);
            unit.paragraphLevel = paragraphLevel;
            unit.trailingResets =
                FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[c]) || FRIBIDI_IS_ISOLATE(types[c]);
        }
    }
}

std::vector<uint8_t> TextBidi::lineLevels(int start, int end) const {
    std::vector<uint8_t> levels;
    for (int i = start; i < end; ++i) {
        bool inside = i >= 0 && i < static_cast<int>(units_.size());
        levels.push_back(inside ? units_[i].level : 0);
    }
    for (int i = end - 1;
         i >= start && i >= 0 && i < static_cast<int>(units_.size()) && units_[i].trailingResets;
         --i) {
        levels[i - start] = units_[i].paragraphLevel;
    }
    return levels;
}

uint8_t TextBidi::paragraphLevel(int unit) const {
    return unit >= 0 && unit < static_cast<int>(units_.size()) ? units_[unit].paragraphLevel : 0;
}
