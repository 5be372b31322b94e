#pragma once

#include "gui/WidgetHost.h"

// A widget host that keeps its own seven colours (0xRRGGBB) and gives them
// to its children through the WidgetHost getters. Setting a colour stores it;
// a host that also hands its colours on to a part of its own overrides
// passColourOn. UI thread only.
class ColouredHost : public WidgetHost {
  public:
    int getSelectionColor() override { return selectionColor_; }
    int getBackgroundColor() override { return backgroundColor_; }
    int getSelectedTextColor() override { return selectedTextColor_; }
    int getTextColor() override { return textColor_; }
    int getLineColor() override { return lineColor_; }
    int getScrollTrackColor() override { return scrollTrackColor_; }
    int getScrollThumbColor() override { return scrollThumbColor_; }
    void setSelectionColor(int colour) override {
        store(selectionColor_, &WidgetHost::setSelectionColor, colour);
    }
    void setBackgroundColor(int colour) override {
        store(backgroundColor_, &WidgetHost::setBackgroundColor, colour);
    }
    void setSelectedTextColor(int colour) override {
        store(selectedTextColor_, &WidgetHost::setSelectedTextColor, colour);
    }
    void setTextColor(int colour) override { store(textColor_, &WidgetHost::setTextColor, colour); }
    void setLineColor(int colour) override { store(lineColor_, &WidgetHost::setLineColor, colour); }
    void setScrollTrackColor(int colour) override {
        store(scrollTrackColor_, &WidgetHost::setScrollTrackColor, colour);
    }
    void setScrollThumbColor(int colour) override {
        store(scrollThumbColor_, &WidgetHost::setScrollThumbColor, colour);
    }

  protected:
    // The WidgetHost setter of one colour, to call on another host.
    using ColourSetter = void (WidgetHost::*)(int colour);

    // Called after a setter stored colour, with that setter; nothing here.
    virtual void passColourOn(ColourSetter setter, int colour) {}

    int backgroundColor_ = 0xFFFFFF;
    int selectionColor_ = 0x5599FF;
    int selectedTextColor_ = 0xFFFFFF;
    int textColor_ = 0x000000;
    int lineColor_ = 0x557799;
    int scrollTrackColor_ = 0xFFFFFF;
    int scrollThumbColor_ = 0x5599FF;

  private:
    void store(int& field, ColourSetter setter, int colour) {
        field = colour;
        passColourOn(setter, colour);
    }
};
