#pragma once

#include "gui/TextBox.h"

// The title, notice and status bars of a form: bold text on a shaded bar,
// centred while it fits and there is no left icon, with tappable left and
// right icons. Never shows the selected look; at least 18 pixels high.
class FormTitle : public TextBox {
  public:
    static constexpr int MinHeight = 18;

    void penDown(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return labelHeight_; }
    void setSize(int width, int height) override;
    // Not a Label: rows that look for labels skip the bars.
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::FormTitle || Widget::isKindOf(typeId);
    }
    // Left alignment also ends the automatic centring.
    void setAlign(int align) override;

    using TextBox::init;
    void init(WidgetHost* host, const String& text);
    void setLeftIcon(Image* icon);
    void setRightIcon(Image* icon);
    void setBarColor(int colour) { barColor_ = colour; }
    // A wrapped bar shows its whole text on as many lines as it takes;
    // otherwise a text too long for one line ends in an ellipsis.
    void setWrapped(bool wrapped);

  private:
    int32_t barColor_ = 0;
    bool wrapped_ = false;
    bool autoCentre_ = false;
};
