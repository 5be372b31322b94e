#pragma once

#include "gui/TextLayout.h"
#include "gui/Widget.h"

class Image;

// The text widget most rows are built on: a TextLayout wrapped to its width,
// with optional left and right icons, paddings, alignment and a selected
// look. It is clicked only once it is drawn selected: in a list the first tap
// selects the row, a further tap activates it.
class Label : public Widget {
  public:
    static constexpr int AlignLeft = 0;
    static constexpr int AlignCentre = 1;
    static constexpr int AlignRight = 2;

    void penDown(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return labelHeight_; }
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::Label || Widget::isKindOf(typeId);
    }

    // Keeps a copy of layout and lays out for the host's width.
    virtual void init(WidgetHost* host, const TextLayout& layout, Image* leftIcon, bool multiLine,
                      Image* rightIcon, bool wrapAtSpaces);
    virtual String getText() const { return layout_.text(); }
    // These setters only store; the caller lays out or repaints.
    virtual void setWrapAtSpaces(bool wrap) { wrapAtSpaces_ = wrap; }
    virtual void setAlign(int align) { align_ = align; }
    virtual void setVAlign(int valign) { valign_ = valign; }
    virtual void setColors(int selectedColour, int colour);
    virtual void setColor(int colour) { setColors(colour, colour); }
    virtual void setNoBackground(bool none) { noBackground_ = none; }
    virtual void setGradientStep(int step) { gradientStep_ = step; }

    // Stores both icons, lays out and reports a height change to the host.
    void setIcons(Image* left, Image* right);

    const TextLayout& layout() const { return layout_; }
    int getAlign() const { return align_; }
    Image* getLeftIcon() const { return leftIcon_; }
    Image* getRightIcon() const { return rightIcon_; }
    bool isMultiLine() const { return multiLine_; }

  protected:
    // Fills the background: the selection shading when focused, else the
    // host's background colour; nothing when noBackground.
    void paintBackground(Canvas& canvas, bool focused);
    // Draws the laid-out lines from top; startX for each line comes from the
    // alignment. richStyle: no vertical centring, the left icon not counted,
    // the plain colour always (a rich label's look).
    void paintLines(Canvas& canvas, bool focused, bool richStyle);
    void paintIcons(Canvas& canvas);
    int lineStartX(bool countLeftIcon) const;
    // Called for each text fragment drawn at (left, top) in the label.
    virtual void drewFragment(Canvas& canvas, const TextFragment& fragment, int left, int top,
                              int width, int lineHeight) {}
    // Called before a text fragment is drawn, to paint under it.
    virtual void underFragment(Canvas& canvas, const TextFragment& fragment, int left, int top,
                               int width, int lineHeight) {}

    TextLayout layout_;
    int32_t gradientStep_ = 0;
    bool paintedFocused_ = false;
    Image* leftIcon_ = nullptr;
    Image* rightIcon_ = nullptr;
    bool multiLine_ = false;
    bool wrapAtSpaces_ = false;
    int32_t labelHeight_ = 0;
    bool noBackground_ = false;
    int32_t padV_ = 0;
    int32_t padH_ = 0;
    int32_t iconGap_ = 2;
    int32_t insetLeft_ = 0;
    int32_t insetRight_ = 0;
    int32_t align_ = AlignLeft;
    int32_t valign_ = 0;
    int32_t textHeight_ = 0;
};
