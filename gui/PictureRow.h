#pragma once

#include <vector>

#include "gui/Widget.h"

class Image;

// A row of equally spaced pictures, each centred in its cell: one row of a
// GridPanel. The pictures are not owned.
class PictureRow : public Widget {
  public:
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return cellHeight_; }
    void setSize(int width, int height) override {
        width_ = width;
        height_ = height;
    }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::PictureRow || Widget::isKindOf(typeId);
    }

    void init(WidgetHost* host, const std::vector<Image*>& images, int cellWidth, int cellHeight);
    const std::vector<Image*>& getImages() const { return images_; }

  private:
    std::vector<Image*> images_;
    int32_t cellHeight_ = 0;
    int32_t cellWidth_ = 0;
};
