// links: gui
// Chat message text from peers through the rich-text builders (emphasis,
// links, smileys) and line wrapping: every run and every laid-out fragment
// must stay within the text without splitting a surrogate pair, and the runs
// must give back the text they were built from, less the emphasis marks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gui/RunBuilders.h"
#include "gui/SmileySource.h"
#include "gui/TextLayout.h"
#include "gui/TextMetrics.h"

namespace {

// Every unit 6 pixels wide, 10 high: the walk, not the font, is under test.
class FixedMetrics : public TextMetrics {
  public:
    int height(const Font&) const override { return 10; }
    int ascent(const Font&) const override { return 8; }
    int width(const Font&, const String& text, int start, int length) const override {
        return 6 * length;
    }
};

class ColonSmileys : public SmileySource {
  public:
    int findSmile(const String& text, int& pictureIndex, String& code) override {
        pictureIndex = 0;
        code = ":)";
        return text.indexOf(code);
    }
    Image* getSmileImage(int) override { return nullptr; }
};

bool IsHigh(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) {
        return 0;
    }
    static FixedMetrics metrics;
    TextMetrics::install(&metrics);
    int width = data[0];
    bool atSpaces = (data[1] & 1) != 0;
    int limit = (data[1] >> 1) & 3;
    String text =
        String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    ColonSmileys smileys;
    std::vector<TextRun> runs;
    for (const TextRun& styled : ParseMarkup(TextRun(text, Font(), 0, 0))) {
        String joined;
        for (const TextRun& piece : FindLinks(styled)) {
            joined += piece.text;
            for (const TextRun& part : SplitSmileys(piece, smileys)) {
                runs.push_back(part);
            }
        }
        check(joined == styled.text);
    }
    TextLayout layout(runs);
    layout.setLineLimit(limit);
    layout.wrap(width, atSpaces);
    check(limit == 0 || layout.lineCount() <= limit);
    int length = layout.textRef().length();
    for (const TextLine& line : layout.lines()) {
        for (const TextFragment& fragment : line.fragments) {
            check(fragment.start >= 0 && fragment.length >= 0 &&
                  fragment.start + fragment.length <= length);
            // Lines and directions never split a surrogate pair.
            int at = fragment.start;
            check(at == 0 || fragment.length == 0 || fragment.isImage() ||
                  !(IsLow(layout.textRef().charAt(at)) && IsHigh(layout.textRef().charAt(at - 1))));
        }
    }
    return 0;
}
