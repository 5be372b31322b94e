#include "gui/AnimatedForm.h"

#include "gui/FormManager.h"

AnimatedForm::AnimatedForm(FormManager* formManager) : Form(formManager) {
    picture_.init(this, nullptr, false);
    addContent(&picture_);
    setContentVAlign(1);
    setContentPaging(true);
    selectContent(0);
}

AnimatedForm::~AnimatedForm() {
    timer_.stop();
    // The picture is a member: take it out of the content before the panel goes.
    clearContent();
}

void AnimatedForm::startAnimation(const std::vector<Image*>& frames, int periodMs) {
    timer_.stop();
    frames_ = frames;
    frameIndex_ = 0;
    timer_.start(this, TimerBaseId, periodMs, periodMs);
}

void AnimatedForm::onTimer(int baseId, std::int64_t instance) {
    if (baseId != TimerBaseId || frames_.empty()) {
        return;
    }
    if (frameIndex_ > static_cast<int>(frames_.size()) - 1) {
        frameIndex_ = 0;
    }
    picture_.setImage(frames_[frameIndex_]);
    ++frameIndex_;
    RepaintIfCurrent(this);
}
