#pragma once

#include <functional>

#include "foundation/String.h"

class Canvas;

// The bar of two soft keys along the bottom of the main window: the left and
// right labels, tapped with the pen or pressed as F1 and F2. Forms put their
// labels on it; a change asks the window for a repaint. UI thread only.
class SoftKeyBar {
  public:
    static constexpr int LeftKey = 0;
    static constexpr int RightKey = 1;

    explicit SoftKeyBar(int height) : height_(height) {}

    int height() const { return height_; }
    void setLabel(int key, const String& label);
    const String& label(int key) const { return labels_[key == RightKey ? 1 : 0]; }
    // Called after every change of a label.
    void setChangeHook(std::function<void()> changed) { changed_ = std::move(changed); }

    // Draws the bar over the whole canvas clip, width by height() pixels.
    void paint(Canvas& canvas, int width) const;
    // The key code (KeyCode::SoftLeft or SoftRight) of a tap at x on a bar
    // width pixels wide.
    static int keyAt(int x, int width);

  private:
    int height_;
    String labels_[2];
    std::function<void()> changed_;
};
