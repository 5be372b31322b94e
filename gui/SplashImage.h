#pragma once

#include <memory>

#include "gui/Screen.h"

class Image;

// The picture shown while the program starts: zelvo.png from the images
// folder, centred on white (plain white when the file is missing).
class SplashImage : public Screen {
  public:
    SplashImage();
    ~SplashImage() override;

    void paint(Canvas& canvas) override;
    const Image* picture() const { return picture_.get(); }

  private:
    std::unique_ptr<Image> picture_;
};
