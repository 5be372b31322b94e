/*
 * Draws one picture that also decides the widget's height, which is 0 without a picture, so a new
 * picture can change the layout around it.
 */
#include "gui/PictureWidget.h"

#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/WidgetHost.h"

PictureWidget::~PictureWidget() {
    if (ownsImage_) {
        delete image_;
    }
}

void PictureWidget::init(WidgetHost* host, Image* image, bool focusable) {
    attach(host);
    frameColor_ = 0x2255BB;
    image_ = image;
    focusable_ = focusable;
    setSize(width_, height_);
}

int PictureWidget::getHeight() {
    return image_ != nullptr ? image_->height() : 0;
}

void PictureWidget::setImage(Image* image) {
    // Read before the delete below, since getHeight looks at the old picture.
    int before = getHeight();
    // Setting the same picture again must not delete it, as it stays in use.
    if (ownsImage_ && image != image_) {
        delete image_;
    }
    image_ = image;
    contentChanged(before);
}

void PictureWidget::paint(Canvas& canvas, bool focused) {
    if (host_ == nullptr) {
        return;
    }
    int height = getHeight();
    canvas.setColor(static_cast<uint32_t>(host_->getBackgroundColor()));
    canvas.fillRect(0, 0, width_, height);
    canvas.drawImage(image_, width_ / 2, 0, Anchor::HCenter | Anchor::Top);
    // Without a picture the height is 0 and the frame would be -1 high, so it is left out.
    if (focusable_ && focused && height > 0) {
        canvas.setStrokeStyle(Canvas::StrokeDashed);
        canvas.setColor(static_cast<uint32_t>(frameColor_));
        canvas.drawRect(0, 0, width_ - 1, height - 1);
        canvas.setStrokeStyle(Canvas::StrokeSolid);
    }
}
