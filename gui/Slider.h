#pragma once

#include "gui/TextBox.h"
#include "gui/Widget.h"

// A captioned horizontal slider for a value 0-100, moved by Left and Right
// in steps of 10, by a tap beside the knob (one knob width) or by dragging
// the knob. It raises no events: its owner reads getValue.
class Slider : public Widget {
  public:
    void setHost(WidgetHost* host) override;
    void penDown(int x, int y) override;
    void penMove(int x, int y) override;
    void penUp(int x, int y) override { clearPress(); }
    void keyPressed(int key) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::Slider || Widget::isKindOf(typeId);
    }

    void init(WidgetHost* host, const String& caption, int value);
    int getValue() const { return value_; }
    void setValue(int value);
    int getKnobX() const { return knobX_; }
    int getKnobWidth() const { return knobWidth_; }
    int getTrackWidth() const { return trackWidth_; }

  private:
    bool inTrack(int x, int y);
    void placeKnob(int knobX);

    TextBox captionBox_;
    int32_t focusFrameColor_ = 0x2255BB;
    int32_t frameColor_ = 0;
    int32_t filledColor_ = 0xD6D9E5;
    int32_t selectedBackground_ = 0xD6D9E5;
    int32_t trackColor_ = 0;
    int32_t knobColor_ = 0;
    int32_t captionGap_ = 0;
    int32_t value_ = 0;
    int32_t knobX_ = 0;
    int32_t knobWidth_ = 0;
    int32_t trackWidth_ = 0;
    int32_t trackHeight_ = 0;
};
