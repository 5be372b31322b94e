#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The Unicode bidirectional algorithm over a text, by the bidi library under
// the shaping library. Each paragraph (a line break ends one) takes its
// direction from its first strong letter, left to right without one; every
// UTF-16 unit gets its resolved embedding level (odd: right to left). A
// surrogate pair's two units share a level. UI thread only, like the text
// layouts that use it.
class TextBidi {
  public:
    // Each of isolateStarts (units, ascending) opens an isolate that lasts to
    // the next one or to the end of its paragraph: inside, the text takes its
    // direction from its own first strong letter, and around it the text is
    // ordered as if the isolate were one neutral character. The isolate marks
    // this needs live only in the algorithm's input, never in the text. An
    // isolate that opens a paragraph is that paragraph's start.
    explicit TextBidi(std::u16string_view text, const std::vector<int>& isolateStarts = {});

    // The levels of units [start, end) shown as one line: white space and
    // invisible format characters at the line's end take their paragraph's
    // level, as the algorithm asks of each line. Units outside the text get
    // level 0.
    std::vector<uint8_t> lineLevels(int start, int end) const;
    // The level of the paragraph that holds the unit; 0 outside the text.
    uint8_t paragraphLevel(int unit) const;

  private:
    struct Unit {
        uint8_t level = 0;
        uint8_t paragraphLevel = 0;
        bool trailingResets = false;  // takes the paragraph level at a line's end
    };
    void analyse(std::u16string_view paragraph, int offset, const std::vector<int>& isolates);

    std::vector<Unit> units_;
};
