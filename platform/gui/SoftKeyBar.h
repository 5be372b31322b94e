#pragma once

#include <memory>
#include <string>

#include "platform/gui/PaintBuffer.h"
#include "platform/gui/TextFont.h"

// The strip under the client area that shows the labels of the two soft keys,
// as a handheld's menu bar does; a tap on a label works as that soft key.
// The window backends own it and show it below the paint buffer.
class SoftKeyBar {
  public:
    static constexpr int Height = 26;

    explicit SoftKeyBar(int width);

    // key: GuiKey::SoftLeft or GuiKey::SoftRight; other keys are ignored.
    void setLabel(int key, std::u16string label);
    const std::u16string& label(int key) const;
    void resize(int width);
    // The bar as drawn with its current labels; drawn here, when a label
    // changed since the last look, so that a screen that sets both labels
    // draws the bar once.
    const PaintBuffer& buffer();
    // GuiKey::SoftLeft or GuiKey::SoftRight for a tap at x on the bar.
    int keyAt(int x) const;
    // True once after every change of the picture, for the window to upload it.
    bool takeChanged();

  private:
    void paint();
    const TextFont& font();

    PaintBuffer buffer_;
    // Made for the first label: a bar without labels (the splash's) shows
    // before the program's first font is loaded.
    std::unique_ptr<TextFont> font_;
    std::u16string labels_[2];
    bool changed_ = true;
    bool stale_ = false;  // the labels changed since the bar was drawn
};
