#pragma once

#include "gui/Label.h"

// A Label that keeps its plain text, font and colour so the text can be
// replaced; drawn with a dashed frame when focused and bordered. A bordered
// box keeps its text FrameGap pixels inside its sides, clear of the frame. It
// takes no height while its text is empty.
class TextBox : public Label {
  public:
    static constexpr int DefaultBorderColor = 0x2255BB;
    static constexpr int FrameGap = 2;

    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return text_.isEmpty() ? 0 : labelHeight_; }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::TextBox || Label::isKindOf(typeId);
    }
    void setColor(int colour) override;

    using Label::init;
    virtual void init(WidgetHost* host, const String& text, const Font& font, int align, bool wrap);
    virtual void initWithHostFont(WidgetHost* host, const String& text, int align, bool bordered);
    // For a box its owner paints as a part of itself (a caption, a note): it
    // is never drawn focused, so it has no frame and leaves no gap for one.
    void initPart(WidgetHost* host, const String& text, const Font& font, int align, bool wrap);
    virtual void setBordered(bool bordered);
    String getText() const override { return text_; }
    // Rebuilds the layout, reports a height change and asks for a repaint.
    virtual void setText(const String& text);
    virtual void setFont(const Font& font);
    virtual void setBorderColor(int colour) { borderColor_ = colour; }

  protected:
    Font font_;
    int32_t textColor_ = 0;
    String text_;
    int32_t borderColor_ = DefaultBorderColor;
    bool bordered_ = false;
};
