#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/String.h"
#include "gui/Font.h"
#include "gui/TextFragment.h"
#include "gui/TextLine.h"
#include "gui/TextRun.h"

class Image;

// A text with styled spans over it, broken into lines for a width by wrap.
// Wraps are cached per width and wrap mode for the life of the layout, since
// measuring is costly. A value: labels keep their own copy. UI thread only.
class TextLayout {
  public:
    TextLayout() = default;
    // One fragment over the whole text, both colours the same.
    TextLayout(const String& text, const Font& font, uint32_t colour);
    TextLayout(const String& text, const Font& font, uint32_t selectedColour, uint32_t colour,
               Image* image);
    // The run texts joined, one fragment per run; runs that open an isolate
    // are ordered as TextRun says.
    explicit TextLayout(const std::vector<TextRun>& runs);

    // Rebuilds the lines: between words when wrapAtSpaces, else between any
    // two characters as the reader sees them (grapheme clusters).
    void wrap(int width, bool wrapAtSpaces);
    // At most n lines from the next wrap on; 0: no limit.
    void setLineLimit(int n) { lineLimit_ = n; }
    int lineLimit() const { return lineLimit_; }
    // Recolours every fragment, in the lines and in the cached wraps too.
    void setColors(uint32_t selectedColour, uint32_t colour);

    TextLine line(int i) const { return lines_.at(i); }
    const std::vector<TextLine>& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }
    const std::vector<TextFragment>& fragments() const { return fragments_; }
    // Sum of the line heights.
    int height() const;
    // The widest line; 0 without lines.
    int width() const;
    // The height of all fragments taken as one line.
    int singleLineHeight() const;
    String text() const { return text_; }
    const String& textRef() const { return text_; }

  private:
    String text_;
    std::vector<TextFragment> fragments_;
    std::vector<TextLine> lines_;
    std::vector<int> isolateStarts_;  // units, ascending
    int32_t lineLimit_ = 0;
    std::map<int32_t, std::vector<TextLine>> wrapCache_;
};
