#include "gui/EditField.h"

#include "gui/ToolkitShared.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/TextLine.h"
#include "gui/TextMetrics.h"
#include "gui/WidgetHost.h"
#include "platform/gui/TextClusters.h"
#include "platform/gui/TextEntry.h"

namespace {

int iconWidth(const Image* icon) {
    return icon != nullptr ? icon->width() + 1 : 0;
}

// Centred on the first text line when lower than the font, else at the top.
int iconDrop(const Image* icon, int fontHeight) {
    return icon->height() < fontHeight ? (fontHeight - icon->height()) / 2 : 0;
}

}  // namespace

EditField::EditField() = default;

void EditField::init(WidgetHost* host, const String& caption, const String& text, int inputMode,
                     int lines) {
    attach(host);
    create(inputMode, lines);
    font_ = host->getFont();
    captionFont_ = host->getBoldFont();
    NativeEdit::setFont(font_);
    frameColour_ = host->getLineColor();
    textColour_ = host->getTextColor();
    backgroundColour_ = host->getBackgroundColor();
    if (TextEntry* entry = control()) {
        entry->setColours(static_cast<uint32_t>(textColour_),
                          static_cast<uint32_t>(backgroundColour_));
    }
    caption_.initPart(host, caption, captionFont_, Label::AlignLeft, true);
    lines_ = lines;
    note_.initPart(host, String(), Font(0, Font::StylePlain, Font::SizeSmall), Label::AlignLeft,
                   true);
    setInputMode(inputMode);
    setSize(width_, height_);
    setText(text);
}

void EditField::setHost(WidgetHost* host) {
    caption_.setHost(host);
    note_.setHost(host);
    Widget::setHost(host);
}

void EditField::penUp(int x, int y) {
    if (inside(x, y) && pressed()) {
        fireEvent(WidgetEvent::PenUp);
        fireEvent(WidgetEvent::Click);
    }
    clearPress();
}

void EditField::keyPressed(int key) {
    if (key == KeyCode::Fire) {
        fireEvent(WidgetEvent::Fire);
    } else if (key == KeyCode::AltSelect) {
        fireEvent(WidgetEvent::AltSelect);
    }
}

int EditField::fontHeight() const {
    return TextMetrics::current().height(font_);
}

int EditField::margin() const {
    return std::max(frameWidth_, focusFrameWidth_);
}

int EditField::boxHeight() const {
    int text = fontHeight() * lines_ + 2;
    return std::max(
        {text, toolkit::IconHeight(leftIcon_) + 2, toolkit::IconHeight(rightIcon_) + 2});
}

int EditField::textWidth() const {
    return width_ - 2 * (margin() + 1) - iconWidth(leftIcon_) - iconWidth(rightIcon_);
}

int EditField::getHeight() {
    return caption_.getHeight() + boxHeight() + 2 * margin() + note_.getHeight() + bottomGap_;
}

int EditField::height() const {
    return const_cast<EditField*>(this)->getHeight();
}

void EditField::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    bottomGap_ = fontHeight() / 4;
    caption_.setSize(width, height);
    NativeEdit::setSize(std::max(0, textWidth()), fontHeight() * lines_);
    rebuildLayout();
    note_.setSize(width, height);
}

void EditField::rebuildLayout() {
    auto colour = static_cast<uint32_t>(textColour_);
    layout_ = TextLayout(getText(), font_, colour, colour, nullptr);
    layout_.wrap(std::max(1, textWidth()), true);
}

void EditField::setText(const String& text) {
    NativeEdit::setText(text);
    shownText_ = text;
    setCaret(text.length());
    fireEvent(WidgetEvent::ValueChanged);
    setSize(width_, height_);
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

void EditField::insertText(const String& text, int pos) {
    // The insertion goes through setText, which fires the change.
    int before = getText().length();
    NativeEdit::insertText(text, pos);
    if (pos >= 0 && pos <= before) {
        setCaret(pos + text.length());
    }
}

void EditField::setFont(const Font& font) {
    font_ = font;
    captionFont_ = Font(font.face(), Font::StyleBold, font.size());
    caption_.setFont(captionFont_);
    NativeEdit::setFont(font_);
    setSize(width_, height_);
}

void EditField::onTextChanged() {
    fireEvent(WidgetEvent::ValueChanged);
}

void EditField::setLines(int n) {
    const int before = getHeight();
    lines_ = n;
    NativeEdit::setLines(n);
    setSize(width_, height_);
    contentChanged(before);
}

void EditField::onHidden() {
    if (inputListener_ != nullptr) {
        inputListener_->onInputHidden(this);
    }
}

void EditField::onShown() {
    if (inputListener_ != nullptr) {
        inputListener_->onInputShown(this);
    }
}

void EditField::setIcon(Image* image) {
    leftIcon_ = image;
    setSize(width_, height_);
}

void EditField::setRightIcon(Image* image) {
    rightIcon_ = image;
    setSize(width_, height_);
}

int EditField::linesFitting() {
    int lineHeight = std::max(1, fontHeight());
    int room = height_ - 2 * margin() - bottomGap_ - note_.getHeight() - caption_.getHeight();
    return std::max(1, room / lineHeight);
}

void EditField::paint(Canvas& canvas, bool focused) {
    int m = margin();
    int box = boxHeight();
    int captionHeight = caption_.getHeight();
    if (focused) {
        FillGradient(canvas, 0, 0, width_, getHeight(), static_cast<uint32_t>(focusBackground_),
                     GradientDelta, 0);
    }
    caption_.paint(canvas, false);
    canvas.setColor(static_cast<uint32_t>(backgroundColour_));
    canvas.fillRect(m, captionHeight + m, width_ - 2 * m, box);
    int n = focused ? focusFrameWidth_ : frameWidth_;
    canvas.setColor(static_cast<uint32_t>(focused ? focusFrameColour_ : frameColour_));
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    for (int k = n - 1; k >= 0; --k) {
        canvas.drawRect(k, captionHeight + k, width_ - 2 * k - 1, box + 2 * (m - k) - 1);
    }

    int lineHeight = fontHeight();
    int x = m + 1;
    int y = captionHeight + m;
    if (leftIcon_ != nullptr) {
        canvas.drawImage(leftIcon_, x, y + 1 + iconDrop(leftIcon_, lineHeight),
                         Anchor::Left | Anchor::Top);
        x += leftIcon_->width() + 1;
    }
    if (rightIcon_ != nullptr) {
        canvas.drawImage(rightIcon_, width_ - m - 1, y + 1 + iconDrop(rightIcon_, lineHeight),
                         Anchor::Right | Anchor::Top);
    }
    canvas.setColor(static_cast<uint32_t>(textColour_));
    canvas.setFont(font_);
    canvas.translate(x, y);
    place(canvas);
    canvas.translate(-x, -y);

    int clipX = canvas.getClipX();
    int clipY = canvas.getClipY();
    int clipW = canvas.getClipWidth();
    int clipH = canvas.getClipHeight();
    int left = std::max(clipX, x);
    int top = std::max(clipY, y);
    int right = std::min(clipX + clipW, x + textWidth());
    int bottom = std::min(clipY + clipH, y + box);
    // While the native edit lies over the box it shows the text: the field
    // draws none, yet goes through the same text under an empty clip, so
    // that the record of drawn texts reads the same whether the edit is
    // shown or hidden (by a menu opened over the form).
    canvas.setClip(left, top, isActive() ? 0 : std::max(0, right - left),
                   isActive() ? 0 : std::max(0, bottom - top));
    String text = getText();
    if (lines_ == 1) {
        if ((inputMode() & InputMode::Password) != 0) {
            std::u16string stars(static_cast<size_t>(text.length()), u'*');
            text = String(stars.data(), text.length());
        }
        // The first line as the shaping library ends it: drawn whole, a
        // second line would go below the box.
        for (int i = 0; i < text.length(); ++i) {
            if (IsLineSeparator(text.charAt(i))) {
                text = text.substring(0, i);
                break;
            }
        }
        canvas.drawString(text, x, y, Anchor::Left | Anchor::Top);
    } else {
        if (text != shownText_) {
            shownText_ = text;
            rebuildLayout();
        }
        const String& laid = layout_.textRef();
        int lineY = y;
        for (const TextLine& line : layout_.lines()) {
            int fragmentX = x;
            for (const TextFragment& fragment : line.fragments) {
                canvas.setFont(fragment.font);
                canvas.setTextDirection(fragment.rightToLeft ? Canvas::RightToLeft
                                                             : Canvas::LeftToRight);
                canvas.drawSubstring(laid, fragment.start, fragment.length, fragmentX, lineY,
                                     Anchor::Left | Anchor::Top);
                fragmentX += fragment.width(laid);
            }
            lineY += lineHeight;
        }
        canvas.setTextDirection(Canvas::LeftToRight);
    }
    canvas.setClip(clipX, clipY, clipW, clipH);
    canvas.translate(0, captionHeight + box + 2 * m);
    note_.paint(canvas, false);
    canvas.translate(0, -(captionHeight + box + 2 * m));
}

NativeEdit* EditableField(Widget* widget) {
    if (widget == nullptr || !widget->isKindOf(WidgetType::EditField)) {
        return nullptr;
    }
    auto* field = static_cast<EditField*>(widget);
    return field->isReadOnly() ? nullptr : field;
}
