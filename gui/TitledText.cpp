/*
 * Lays out a notice row as a bold name and a text, shortens the text until both fit in two lines,
 * and paints them in a framed box. init stores the parts and calls setSize, which builds the
 * layout afresh from them each time, so a cut made for one width doesn't carry over to the next.
 */
#include "gui/TitledText.h"

#include "gui/Canvas.h"
#include "gui/TextFit.h"
#include "gui/WidgetHost.h"

namespace {

constexpr int MaxLines = 2;

}  // namespace

void TitledText::init(WidgetHost* host, const RosterItemInfo* contact, const String& displayName,
                      const String& text, int serial, bool separator) {
    nameColor_ = 0x000000;
    frameColor_ = 0x0000FF;
    lineColor_ = 0xC0C0C0;
    Label::init(host, TextLayout(String(), host->getFont(), 0), nullptr, true, nullptr, true);
    separator_ = separator;
    contact_ = contact;
    text_ = text;
    serial_ = serial;
    insetLeft_ = insetRight_ = 6;
    wrapAtSpaces_ = true;
    cornerRadius_ = 3;
    padH_ = padV_ = 2;
    noBackground_ = true;
    displayName_ = displayName;
    // Has to come last: it reads displayName_ and text_, while Label::init was given only an empty
    // layout.
    setSize(width_, height_);
}

TextLayout TitledText::layoutOf(const String& shown) const {
    auto colour = static_cast<uint32_t>(nameColor_);
    String rest = " - ";
    rest += shown;
    return TextLayout({TextRun(displayName_, host_->getBoldFont(), colour, colour),
                       TextRun(rest, host_->getFont(), colour, colour)});
}

void TitledText::setSize(int width, int height) {
    layout_ = layoutOf(text_);
    Label::setSize(width, height);
    // The limit isn't set yet, so lineCount can still exceed MaxLines and show that the text is
    // too long.
    if (width > 0 && layout_.lineCount() > MaxLines) {
        // The reader sees that more is there, a Fire away.
        const String shown = FittedTextBy(text_, [&](const String& candidate) {
            layout_ = layoutOf(candidate);
            Label::setSize(width, height);
            return layout_.lineCount() <= MaxLines;
        });
        // The last candidate tried need not be the one chosen, so the layout is built again from
        // the result.
        layout_ = layoutOf(shown);
    }
    layout_.setLineLimit(MaxLines);
    Label::setSize(width, height);
    // Added after the final Label::setSize; the separator takes one pixel more.
    labelHeight_ += separator_ ? 4 : 3;
}

void TitledText::paint(Canvas& canvas, bool focused) {
    int h = getHeight();
    canvas.setColor(static_cast<uint32_t>(host_->getBackgroundColor()));
    // Covers the corners that the rounded box leaves free.
    canvas.fillRect(0, 0, width_, h);
    canvas.setColor(
        static_cast<uint32_t>(focused ? host_->getSelectionColor() : host_->getBackgroundColor()));
    canvas.fillRoundRect(padH_, padV_, width_ - 2 * padH_, h - 2 * padV_, cornerRadius_);
    canvas.setColor(static_cast<uint32_t>(frameColor_));
    canvas.drawRoundRect(padH_, padV_, width_ - 2 * padH_ - 1, h - 2 * padV_ - 1, cornerRadius_);
    Label::paint(canvas, focused);
    if (separator_) {
        canvas.setColor(static_cast<uint32_t>(lineColor_));
        canvas.drawLine(0, h - 1, width_ - 1, h - 1);
    }
}
