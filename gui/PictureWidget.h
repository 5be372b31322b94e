#pragma once

#include "gui/Widget.h"

class Image;

// One picture, its top centred in the row, with a dashed frame when it can
// take the focus and has it (avatars, previews, animation frames). It owns
// its picture only when told to.
class PictureWidget : public Widget {
  public:
    ~PictureWidget() override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override {
        width_ = width;
        height_ = height;
    }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::Picture || Widget::isKindOf(typeId);
    }

    void init(WidgetHost* host, Image* image, bool focusable);
    // Reports a height change to the host and asks for a repaint.
    void setImage(Image* image);
    Image* getImage() const { return image_; }
    void setFocusable(bool focusable) { focusable_ = focusable; }
    void setOwnsImage(bool owns) { ownsImage_ = owns; }

  private:
    Image* image_ = nullptr;
    bool focusable_ = false;
    int32_t frameColor_ = 0x2255BB;
    bool ownsImage_ = false;
};
