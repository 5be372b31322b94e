/*
 * Holds the two soft-key labels, draws them in the two halves of a bar and tells which half a tap
 * hit. A new label is stored before the change hook runs, so a repaint from the hook already shows
 * it; setting an equal label does not call the hook.
 */
#include "gui/SoftKeyBar.h"

#include "gui/Canvas.h"
#include "gui/KeyCode.h"

namespace {

constexpr uint32_t BarColor = 0x2B2F36;
constexpr uint32_t EdgeColor = 0x5B6472;
constexpr uint32_t LabelColor = 0xFBFCFE;
constexpr int Margin = 6;

}  // namespace

void SoftKeyBar::setLabel(int key, const String& label) {
    String& slot = labels_[key == RightKey ? 1 : 0];
    if (slot == label) {
        return;
    }
    slot = label;
    if (changed_) {
        changed_();
    }
}

void SoftKeyBar::paint(Canvas& canvas, int width) const {
    canvas.setColor(BarColor);
    canvas.fillRect(0, 0, width, height_);
    canvas.setColor(EdgeColor);
    canvas.drawLine(0, 0, width - 1, 0);
    canvas.drawLine(width / 2, 4, width / 2, height_ - 5);
    canvas.setFont(Font(0, Font::StyleBold, Font::SizeMedium));
    canvas.setColor(LabelColor);
    int middle = (height_ + 1) / 2;
    int top = middle - canvas.getFont().height() / 2;
    canvas.drawString(labels_[0], Margin, top, Anchor::Left | Anchor::Top);
    canvas.drawString(labels_[1], width - Margin, top, Anchor::Right | Anchor::Top);
}

// Splits where paint draws the divider: on a bar 101 wide, x 49 is left and x 50 is right.
int SoftKeyBar::keyAt(int x, int width) {
    return x < width / 2 ? KeyCode::SoftLeft : KeyCode::SoftRight;
}
