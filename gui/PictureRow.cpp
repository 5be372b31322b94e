/*
 * Fills the row's background and draws each picture centred in a cell of fixed size, once a host
 * is attached.
 */
#include "gui/PictureRow.h"

#include "gui/Canvas.h"
#include "gui/WidgetHost.h"

void PictureRow::init(WidgetHost* host, const std::vector<Image*>& images, int cellWidth,
                      int cellHeight) {
    attach(host);
    images_ = images;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
}

void PictureRow::paint(Canvas& canvas, bool focused) {
    if (host_ == nullptr) {
        return;
    }
    canvas.setColor(static_cast<uint32_t>(host_->getBackgroundColor()));
    canvas.fillRect(0, 0, width_, getHeight());
    for (size_t i = 0; i < images_.size(); ++i) {
        // The centre of cell i: with cells 20 wide, picture 2 is centred at 2 * 20 + 10 = 50.
        int x = static_cast<int>(i) * cellWidth_ + cellWidth_ / 2;
        canvas.drawImage(images_[i], x, cellHeight_ / 2, Anchor::HCenter | Anchor::VCenter);
    }
}
