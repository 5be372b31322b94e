#pragma once

#include <vector>

#include "foundation/Timer.h"
#include "gui/Form.h"
#include "gui/PictureWidget.h"

class Image;

// A form whose first content row is a picture that can cycle through a list
// of frames on a timer (the wait popup, the call screen). The frames are not
// owned. UI thread only.
class AnimatedForm : public Form {
  public:
    static constexpr int TimerBaseId = 971;

    explicit AnimatedForm(FormManager* formManager);
    ~AnimatedForm() override;

    // Restarts the cycle at the first frame; one frame every periodMs.
    void startAnimation(const std::vector<Image*>& frames, int periodMs);
    void stopAnimation() { timer_.stop(); }
    bool isAnimating() const { return timer_.isRunning(); }
    // Null shows nothing.
    void setPicture(Image* image) { picture_.setImage(image); }
    Image* getPicture() const { return picture_.getImage(); }
    void onTimer(int baseId, std::int64_t instance) override;

  private:
    Timer timer_;
    std::vector<Image*> frames_;
    PictureWidget picture_;
    int frameIndex_ = 0;
};
