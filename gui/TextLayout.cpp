#include "gui/TextLayout.h"

#include "foundation/GuiThread.h"

#include <algorithm>

#include "gui/TextFit.h"
#include "platform/gui/TextClusters.h"

namespace {

constexpr int32_t SpacesKey = 10000000;

// Breaks fragments into lines for one wrap.
class LineBreaker {
  public:
    LineBreaker(const String& text, int width, bool wrapAtSpaces, int lineLimit)
        : text_(text),
          starts_(GraphemeStarts(text.units())),
          ends_(LineEnds(text.units())),
          width_(width),
          wrapAtSpaces_(wrapAtSpaces),
          lineLimit_(lineLimit) {}

    void add(const TextFragment& fragment) {
        if (stopped_) {
            return;
        }
        if (fragment.isImage() || fragment.unbreakable) {
            place(fragment, false);
            return;
        }
        int end = fragment.start + fragment.length;
        int from = fragment.start;
        // A line ends where the shaping library ends it, on a line feed,
        // a line separator or another of its kind, and none of them is
        // drawn: a piece that held one would be drawn as two lines, the
        // second over the line below.
        for (int i = fragment.start; i < end && !stopped_; ++i) {
            char16_t unit = text_.charAt(i);
            bool separator = IsLineSeparator(unit);
            bool newline = ends_[static_cast<size_t>(i)];
            bool space = wrapAtSpaces_ && unit == u' ' && isBoundary(i + 1);
            if (separator || space || i == end - 1) {
                TextFragment piece = fragment;
                piece.start = from;
                piece.length = (separator ? i : i + 1) - from;
                if (newline || piece.length > 0) {
                    place(piece, newline);
                }
                from = i + 1;
            }
        }
    }

    std::vector<TextLine> finish() {
        if (!current_.fragments.empty()) {
            lines_.push_back(std::move(current_));
        }
        if (lineLimit_ > 0 && static_cast<int>(lines_.size()) > lineLimit_) {
            lines_.resize(lineLimit_);
        }
        return std::move(lines_);
    }

  private:
    void place(const TextFragment& piece, bool endsAtNewline) {
        const int w = piece.width(text_);
        const int ink = x_ + w <= width_ ? w : inkWidth(piece, w);
        if (x_ + ink <= width_) {
            append(piece, w);
        } else if ((ink <= width_ && count_ > 0 && wrapAtSpaces_) || piece.isImage() ||
                   piece.unbreakable) {
            if (!current_.fragments.empty()) {
                breakLine();
            }
            append(piece, w);
        } else if (piece.length > 0) {
            cut(piece);
        }
        if (endsAtNewline && !stopped_) {
            breakLine();
        }
    }

    // Splits a piece where the room runs out, between characters as the
    // reader sees them: a surrogate pair, an emoji sequence or a letter with
    // its marks stays whole. A new line takes at least one character, however
    // wide. Each split is a search over the piece's length.
    void cut(const TextFragment& piece) {
        int room = width_ - x_;
        int from = piece.start;
        const int end = piece.start + piece.length;
        for (bool newLine = false;; newLine = true) {
            int j = FittingEnd(
                from, end, [this](int i) { return isBoundary(i); },
                [&](int e) { return part(piece, from, e - from).width(text_) <= room; });
            if (newLine && j == from) {
                do {
                    ++j;
                } while (j < end && !isBoundary(j));
            }
            if (j >= end) {
                break;
            }
            current_.fragments.push_back(part(piece, from, j - from));
            breakLine();
            if (stopped_) {
                return;
            }
            room = width_;
            from = j;
        }
        TextFragment rest = part(piece, from, end - from);
        append(rest, rest.width(text_));
    }

    // What of a word must fit: the space it ends with may hang past the
    // margin, so a word that just fits is not cut for its space.
    int inkWidth(const TextFragment& piece, int width) const {
        const int last = piece.start + piece.length - 1;
        if (!wrapAtSpaces_ || piece.length < 2 || text_.charAt(last) != u' ') {
            return width;
        }
        return part(piece, piece.start, piece.length - 1).width(text_);
    }

    bool isBoundary(int i) const {
        return i < 0 || i >= static_cast<int>(starts_.size()) || starts_[i];
    }

    static TextFragment part(const TextFragment& piece, int start, int length) {
        TextFragment part = piece;
        part.start = start;
        part.length = length;
        return part;
    }

    void append(const TextFragment& piece, int w) {
        current_.fragments.push_back(piece);
        ++count_;
        x_ += w;
    }

    void breakLine() {
        lines_.push_back(std::move(current_));
        current_ = TextLine();
        x_ = 0;
        count_ = 0;
        if (lineLimit_ > 0 && static_cast<int>(lines_.size()) >= lineLimit_) {
            stopped_ = true;
        }
    }

    const String& text_;
    std::vector<bool> starts_;  // where a grapheme cluster starts, per unit
    std::vector<bool> ends_;    // where the shaping library ends a line, per unit
    int width_;
    bool wrapAtSpaces_;
    int lineLimit_;
    std::vector<TextLine> lines_;
    TextLine current_;
    int x_ = 0;
    int count_ = 0;
    bool stopped_ = false;
};

void recolour(std::vector<TextFragment>& fragments, uint32_t selectedColour, uint32_t colour) {
    for (TextFragment& fragment : fragments) {
        fragment.selectedColour = selectedColour;
        fragment.colour = colour;
    }
}

void recolour(std::vector<TextLine>& lines, uint32_t selectedColour, uint32_t colour) {
    for (TextLine& line : lines) {
        recolour(line.fragments, selectedColour, colour);
    }
}

}  // namespace

TextLayout::TextLayout(const String& text, const Font& font, uint32_t colour)
    : TextLayout(text, font, colour, colour, nullptr) {}

TextLayout::TextLayout(const String& text, const Font& font, uint32_t selectedColour,
                       uint32_t colour, Image* image)
    : TextLayout(std::vector<TextRun>{TextRun(text, font, selectedColour, colour, image)}) {}

TextLayout::TextLayout(const std::vector<TextRun>& runs) {
    AssertGuiThread();
    for (const TextRun& run : runs) {
        TextFragment fragment;
        fragment.start = text_.length();
        fragment.length = run.text.length();
        fragment.font = run.font;
        fragment.selectedColour = run.selectedColour;
        fragment.colour = run.colour;
        fragment.image = run.image;
        fragment.unbreakable = run.unbreakable;
        fragments_.push_back(fragment);
        if (run.opensIsolate) {
            isolateStarts_.push_back(text_.length());
        }
        text_ += run.text;
    }
}

void TextLayout::wrap(int width, bool wrapAtSpaces) {
    int32_t key = width + (wrapAtSpaces ? SpacesKey : 0);
    auto cached = wrapCache_.find(key);
    if (cached != wrapCache_.end()) {
        lines_ = cached->second;
        if (lineLimit_ > 0 && lineCount() > lineLimit_) {
            lines_.resize(lineLimit_);
        }
        return;
    }
    LineBreaker breaker(text_, width, wrapAtSpaces, lineLimit_);
    for (const TextFragment& fragment : fragments_) {
        breaker.add(fragment);
    }
    std::vector<TextLine> lines = breaker.finish();
    // Menus, rows and soft keys are laid out again and again from ASCII
    // texts, which the analysis leaves all at level 0 unless they hold an
    // isolate: their lines keep their order without it.
    if (isolateStarts_.empty() && IsAllAscii(text_.units())) {
        for (TextLine& line : lines) {
            line = LeftToRightLine(text_, MergeLine(line));
        }
    } else {
        TextBidi bidi(text_.units(), isolateStarts_);
        for (TextLine& line : lines) {
            line = OrderDirections(text_, MergeLine(line), bidi);
        }
    }
    lines_ = std::move(lines);
    if (lineLimit_ == 0) {
        wrapCache_[key] = lines_;
    }
}

void TextLayout::setColors(uint32_t selectedColour, uint32_t colour) {
    recolour(fragments_, selectedColour, colour);
    recolour(lines_, selectedColour, colour);
    for (auto& entry : wrapCache_) {
        recolour(entry.second, selectedColour, colour);
    }
}

int TextLayout::height() const {
    int result = 0;
    for (const TextLine& line : lines_) {
        result += line.height();
    }
    return result;
}

int TextLayout::width() const {
    int result = 0;
    for (const TextLine& line : lines_) {
        result = std::max(result, line.width(text_));
    }
    return result;
}

int TextLayout::singleLineHeight() const {
    TextLine all;
    all.fragments = fragments_;
    return all.height();
}
