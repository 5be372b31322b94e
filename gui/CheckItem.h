#pragma once

#include "gui/Label.h"

class Image;

// A check-box row: a box left of a bold caption, toggled by Fire or a tap,
// which fires ValueChanged. UI thread only.
class CheckItem : public Label {
  public:
    static constexpr int CheckImageId = 36;

    void init(WidgetHost* host, const String& text, bool checked);
    bool isChecked() const { return checked_; }
    // Stores the state and asks for a repaint; fires nothing.
    void setChecked(bool checked);
    void setDashedFocus(bool dashed) { dashedFocus_ = dashed; }
    String getText() const override { return text_; }

    void setColor(int colour) override;
    void keyPressed(int key) override;
    void penUp(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::CheckItem || Label::isKindOf(typeId);
    }

  private:
    void toggle();

    Font font_;
    int32_t textColour_ = 0;
    bool checked_ = false;
    String text_;
    int32_t focusFrameColour_ = 0x2255BB;
    int32_t focusBackground_ = 0xD6D9E5;
    int32_t frameColour_ = 0;
    bool dashedFocus_ = false;
    Image* checkImage_ = nullptr;  // not owned
};
