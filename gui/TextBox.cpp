#include "gui/TextBox.h"

#include "gui/Canvas.h"
#include "gui/WidgetHost.h"

void TextBox::init(WidgetHost* host, const String& text, const Font& font, int align, bool wrap) {
    auto colour = static_cast<uint32_t>(host->getTextColor());
    Label::init(host, TextLayout(text, font, colour), nullptr, wrap, nullptr, wrap);
    borderColor_ = DefaultBorderColor;
    align_ = align;
    bordered_ = true;
    insetLeft_ = insetRight_ = FrameGap;
    noBackground_ = true;
    font_ = font;
    textColor_ = host->getTextColor();
    text_ = text;
    setSize(width_, height_);
}

void TextBox::initWithHostFont(WidgetHost* host, const String& text, int align, bool bordered) {
    init(host, text, host->getFont(), align, true);
    setBordered(bordered);
}

void TextBox::initPart(WidgetHost* host, const String& text, const Font& font, int align,
                       bool wrap) {
    init(host, text, font, align, wrap);
    setBordered(false);
}

void TextBox::setBordered(bool bordered) {
    bordered_ = bordered;
    const int inset = bordered ? FrameGap : 0;
    if (insetLeft_ != inset || insetRight_ != inset) {
        insetLeft_ = insetRight_ = inset;
        setSize(width_, height_);
    }
}

void TextBox::setText(const String& text) {
    int before = getHeight();
    text_ = text;
    layout_ = TextLayout(text, font_, static_cast<uint32_t>(textColor_));
    setSize(width_, height_);
    contentChanged(before);
}

void TextBox::setFont(const Font& font) {
    font_ = font;
    setText(getText());
}

void TextBox::setColor(int colour) {
    textColor_ = colour;
    setColors(colour, colour);
}

void TextBox::paint(Canvas& canvas, bool focused) {
    Label::paint(canvas, focused);
    if (bordered_ && focused && labelHeight_ > 0) {
        canvas.setColor(static_cast<uint32_t>(borderColor_));
        canvas.setStrokeStyle(Canvas::StrokeDashed);
        canvas.drawRect(0, 0, width_ - 1, labelHeight_ - 1);
        canvas.setStrokeStyle(Canvas::StrokeSolid);
    }
}
