#include "platform/gui/TextEntry.h"

#include <algorithm>

#include <pango/pangocairo.h>

#include "platform/gui/Painter.h"
#include "platform/gui/TextClusters.h"
#include "platform/gui/TextConvert.h"
#include "platform/gui/TextFont.h"

namespace {

int pixels(int pangoUnits) {
    return PANGO_PIXELS(pangoUnits);
}

}  // namespace

// What is shown (the text, masked or not, with the composition at the caret)
// and where each unit of the text starts in its UTF-8 bytes.
struct TextEntry::Mapped {
    std::vector<int> byteOf;
    int compositionStart = 0;
    int compositionEnd = 0;

    // The unit of the text at a byte offset of what is shown.
    int unitAt(int byte) const {
        int unit = 0;
        for (int i = 0; i < static_cast<int>(byteOf.size()); ++i) {
            if (byteOf[i] <= byte) {
                unit = i;
            }
        }
        return unit;
    }
};

TextEntry::TextEntry(const TextFont* font) : font_(font) {}

void TextEntry::setBounds(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

bool TextEntry::contains(int px, int py) const {
    return px >= x_ && px < x_ + width_ && py >= y_ && py < y_ + height_;
}

namespace {

// The first units of text, at most most of them, without half a pair.
std::u16string Cut(const std::u16string& text, size_t most) {
    if (text.size() <= most) {
        return text;
    }
    if (most > 0 && IsHighSurrogate(text[most - 1])) {
        --most;
    }
    return text.substr(0, most);
}

}  // namespace

void TextEntry::setMaxLength(int units) {
    maxLength_ = std::max(units, 0);
    if (maxLength_ > 0 && text_.size() > static_cast<size_t>(maxLength_)) {
        setText(text_);
    }
}

void TextEntry::setText(const std::u16string& text) {
    text_ = maxLength_ > 0 ? Cut(text, static_cast<size_t>(maxLength_)) : text;
    anchor_ = caret_ = 0;
    scrollX_ = scrollY_ = 0;
    composition_.clear();
}

void TextEntry::setSelection(int anchor, int caret) {
    int length = static_cast<int>(text_.size());
    auto fit = [&](int at) {
        at = std::clamp(at, 0, length);
        return at > 0 && at < length && IsLowSurrogate(text_[at]) && IsHighSurrogate(text_[at - 1])
                   ? at - 1
                   : at;
    };
    anchor_ = fit(anchor);
    caret_ = fit(caret);
    scrollToCaret();
}

int TextEntry::stepLeft(int at) const {
    if (at <= 0) {
        return 0;
    }
    --at;
    if (at > 0 && IsLowSurrogate(text_[at]) && IsHighSurrogate(text_[at - 1])) {
        --at;
    }
    return at;
}

int TextEntry::stepRight(int at) const {
    int length = static_cast<int>(text_.size());
    if (at >= length) {
        return length;
    }
    ++at;
    if (at < length && IsLowSurrogate(text_[at]) && IsHighSurrogate(text_[at - 1])) {
        ++at;
    }
    return at;
}

bool TextEntry::accepts(char16_t character) const {
    bool digit = character >= u'0' && character <= u'9';
    switch (filter_) {
        case Filter::Digits:
            return digit || character < 0x20;
        case Filter::Phone:
            return digit || character == 8 || character == u'#' || character == u'*' ||
                   character == u'+' || character == 127;
        case Filter::None:
            break;
    }
    return true;
}

void TextEntry::changed() {
    scrollToCaret();
    if (onChange) {
        onChange();
    }
}

bool TextEntry::replaceSelection(const std::u16string& given) {
    int start = selectionStart();
    int end = selectionEnd();
    std::u16string with = given;
    if (maxLength_ > 0) {
        // Typed a unit at a time, a pair whose first half found no room
        // leaves its second half out as well.
        if (!with.empty() && IsLowSurrogate(with.front()) &&
            (start == 0 || !IsHighSurrogate(text_[static_cast<size_t>(start) - 1]))) {
            with.erase(0, 1);
        }
        const size_t kept = text_.size() - static_cast<size_t>(end - start);
        const size_t room = static_cast<size_t>(maxLength_) > kept ? maxLength_ - kept : 0;
        with = Cut(with, room);
        // A first half typed alone needs room for the second.
        if (!with.empty() && IsHighSurrogate(with.back()) &&
            kept + with.size() >= static_cast<size_t>(maxLength_)) {
            with.pop_back();
        }
    }
    if (with.empty() && start == end) {
        return false;
    }
    text_.replace(start, end - start, with);
    anchor_ = caret_ = start + static_cast<int>(with.size());
    changed();
    return true;
}

bool TextEntry::typeCharacter(char16_t character) {
    return typeText(std::u16string(1, character));
}

bool TextEntry::typeText(const std::u16string& text) {
    composition_.clear();
    std::u16string accepted;
    bool changedText = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (!accepts(unit)) {
            continue;
        }
        if (unit == 8) {
            changedText |= replaceSelection(accepted);
            accepted.clear();
            if (selectionStart() == selectionEnd()) {
                anchor_ = stepLeft(caret_);
            }
            changedText |= replaceSelection(u"");
            continue;
        }
        if (unit < 0x20 || unit == 127) {
            continue;  // other control characters type nothing
        }
        accepted += unit;
    }
    if (!accepted.empty()) {
        changedText |= replaceSelection(accepted);
    }
    return changedText;
}

bool TextEntry::pressKey(Key key, bool shift) {
    int target = caret_;
    bool collapseToEdge = !shift && selectionStart() != selectionEnd();
    switch (key) {
        case Key::Left:
            target = collapseToEdge ? selectionStart() : stepLeft(caret_);
            break;
        case Key::Right:
            target = collapseToEdge ? selectionEnd() : stepRight(caret_);
            break;
        case Key::Up:
        case Key::Down: {
            if (!multiLine_) {
                return false;
            }
            int cx, cy, cw, ch;
            caretRect(cx, cy, cw, ch);
            int lineY = key == Key::Up ? cy - 1 : cy + ch;
            if (lineY < y_ - scrollY_) {
                return false;
            }
            target = indexAt(cx, lineY);
            break;
        }
        case Key::Home:
        case Key::End: {
            int line = 0;
            for (int start = 0; (start = lineIndex(line + 1)) >= 0 && start <= caret_; ++line) {
            }
            int next = lineIndex(line + 1);
            if (key == Key::Home) {
                target = std::max(0, lineIndex(line));
            } else if (next < 0) {
                target = static_cast<int>(text_.size());
            } else {
                target = stepLeft(next);
                if (target < caret_) {
                    target = caret_;
                }
            }
            break;
        }
        case Key::Delete:
            if (selectionStart() == selectionEnd()) {
                anchor_ = stepRight(caret_);
            }
            return replaceSelection(u"");
        case Key::SelectAll:
            anchor_ = 0;
            caret_ = static_cast<int>(text_.size());
            scrollToCaret();
            return false;
    }
    caret_ = target;
    if (!shift) {
        anchor_ = caret_;
    }
    scrollToCaret();
    return false;
}

std::u16string TextEntry::selectedText() const {
    if (password_) {
        return {};
    }
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

bool TextEntry::cut(std::u16string& taken) {
    taken = selectedText();
    if (taken.empty()) {
        return false;
    }
    return replaceSelection(u"");
}

bool TextEntry::paste(const std::u16string& text) {
    std::u16string clean;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                continue;
            }
            unit = u'\n';
        }
        if (unit == u'\n' && !multiLine_) {
            break;
        }
        if (unit != 0) {
            clean += unit;
        }
    }
    if (clean.empty()) {
        return false;
    }
    return replaceSelection(clean);
}

void TextEntry::compose(const std::u16string& text, int cursor) {
    composition_ = text;
    compositionCursor_ = std::clamp(cursor, 0, static_cast<int>(text.size()));
    scrollToCaret();
}

PangoLayout* TextEntry::layout(Mapped& mapped) const {
    std::u16string shown;
    mapped.byteOf.assign(text_.size() + 1, 0);
    int bytes = 0;
    auto add = [&](std::u16string_view units) {
        shown += units;
        bytes += static_cast<int>(TextConvert::toUtf8Bytes(units).size());
    };
    int length = static_cast<int>(text_.size());
    for (int i = 0; i <= length;) {
        if (i == caret_ && !composition_.empty()) {
            mapped.compositionStart = bytes;
            add(composition_);
            mapped.compositionEnd = bytes;
        }
        mapped.byteOf[i] = bytes;
        if (i == length) {
            break;
        }
        int next = stepRight(i);
        for (int j = i + 1; j < next; ++j) {
            mapped.byteOf[j] = bytes;
        }
        if (password_) {
            add(std::u16string_view(&Mask, 1));
        } else {
            add(std::u16string_view(text_).substr(i, next - i));
        }
        i = next;
    }
    PangoLayout* result = font_->layout(shown, false);
    if (multiLine_) {
        pango_layout_set_width(result, std::max(1, width_) * PANGO_SCALE);
        pango_layout_set_wrap(result, PANGO_WRAP_WORD_CHAR);
    }
    return result;
}

int TextEntry::lineIndex(int line) {
    if (line < 0) {
        return -1;
    }
    Mapped mapped;
    PangoLayout* built = layout(mapped);
    int result = -1;
    if (line < pango_layout_get_line_count(built)) {
        PangoLayoutLine* found = pango_layout_get_line_readonly(built, line);
        result = mapped.unitAt(found->start_index);
    }
    g_object_unref(built);
    return result;
}

int TextEntry::indexAt(int px, int py) {
    Mapped mapped;
    PangoLayout* built = layout(mapped);
    int pitch = std::max(1, font_->height());
    int row = (py - y_ + scrollY_) / pitch - (py - y_ + scrollY_ < 0 ? 1 : 0);
    row = std::clamp(row, 0, pango_layout_get_line_count(built) - 1);
    int index = 0;
    int trailing = 0;
    pango_layout_line_x_to_index(pango_layout_get_line_readonly(built, row),
                                 (px - x_ + scrollX_) * PANGO_SCALE, &index, &trailing);
    g_object_unref(built);
    int unit = mapped.unitAt(index);
    for (int i = 0; i < trailing; ++i) {
        unit = stepRight(unit);
    }
    return unit;
}

void TextEntry::caretRect(int& cx, int& cy, int& cw, int& ch) {
    Mapped mapped;
    PangoLayout* built = layout(mapped);
    int byte = mapped.byteOf[caret_];
    if (!composition_.empty()) {
        byte = mapped.compositionStart +
               static_cast<int>(TextConvert::toUtf8Bytes(
                                    std::u16string_view(composition_).substr(0, compositionCursor_))
                                    .size());
    }
    PangoRectangle strong;
    pango_layout_get_cursor_pos(built, byte, &strong, nullptr);
    int row = 0;
    int ignored = 0;
    pango_layout_index_to_line_x(built, byte, FALSE, &row, &ignored);
    g_object_unref(built);
    cx = x_ - scrollX_ + pixels(strong.x);
    cy = y_ - scrollY_ + row * font_->height();
    cw = 1;
    ch = std::max(1, font_->height());
}

void TextEntry::scrollToCaret() {
    if (width_ <= 0 || height_ <= 0) {
        return;
    }
    int cx, cy, cw, ch;
    caretRect(cx, cy, cw, ch);
    // In the control's text coordinates.
    int tx = cx - x_ + scrollX_;
    int ty = cy - y_ + scrollY_;
    int room = std::max(1, width_);
    int rows = std::max(1, height_);
    if (tx < scrollX_) {
        scrollX_ = tx;
    } else if (tx >= scrollX_ + room) {
        scrollX_ = tx - room + 1;
    }
    if (ty < scrollY_) {
        scrollY_ = ty;
    } else if (ty + ch > scrollY_ + rows) {
        scrollY_ = ty + ch - rows;
    }
}

void TextEntry::penDown(int px, int py) {
    anchor_ = caret_ = indexAt(px, py);
    scrollToCaret();
}

void TextEntry::penMove(int px, int py) {
    caret_ = indexAt(px, py);
    scrollToCaret();
}

void TextEntry::paint(Painter& painter) {
    if (!visible_ || width_ <= 0 || height_ <= 0) {
        return;
    }
    int clipX = painter.clipX();
    int clipY = painter.clipY();
    int clipWidth = painter.clipWidth();
    int clipHeight = painter.clipHeight();
    // The widget below draws the frame; the control only replaces the text
    // inside it, pixel for pixel where the widget drew it.
    painter.setClip(x_, y_, width_, height_);
    painter.setColor(backColour_);
    painter.fillRect(x_, y_, width_, height_);

    Mapped mapped;
    PangoLayout* built = layout(mapped);
    int originX = x_ - scrollX_;
    int originY = y_ - scrollY_;
    const char* utf8 = pango_layout_get_text(built);
    int selectionFrom = mapped.byteOf[selectionStart()];
    int selectionTo = mapped.byteOf[selectionEnd()];
    // Lines stand one font height apart, as the widgets draw text, rather
    // than at the layout's own line spacing: the text does not move when
    // the control replaces the widget's drawing.
    int lineHeight = font_->height();
    int row = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(built);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int top = originY + row++ * lineHeight;
        auto fillRanges = [&](int from, int to, uint32_t colour, bool underline) {
            int* ranges = nullptr;
            int count = 0;
            pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
            painter.setColor(colour);
            for (int r = 0; r < count; ++r) {
                int left = originX + pixels(ranges[2 * r]);
                int right = originX + pixels(ranges[2 * r + 1]);
                if (underline) {
                    painter.drawLine(left, top + lineHeight - 1, right - 1, top + lineHeight - 1);
                } else {
                    painter.fillRect(left, top, right - left, lineHeight);
                }
            }
            g_free(ranges);
        };
        if (selectionFrom < selectionTo) {
            fillRanges(selectionFrom, selectionTo, SelectionColor, false);
        }
        std::u16string units = TextConvert::fromUtf8Bytes(
            std::string_view(utf8 + line->start_index, static_cast<size_t>(line->length)));
        while (!units.empty() && units.back() == u'\n') {
            units.pop_back();
        }
        painter.setColor(textColour_);
        painter.drawText(*font_, units, originX + pixels(logical.x), top);
        if (!composition_.empty()) {
            fillRanges(mapped.compositionStart, mapped.compositionEnd, textColour_, true);
        }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    g_object_unref(built);

    int cx, cy, cw, ch;
    caretRect(cx, cy, cw, ch);
    painter.setColor(textColour_);
    painter.drawLine(cx, cy, cx, cy + ch - 1);
    painter.setClip(clipX, clipY, clipWidth, clipHeight);
}
