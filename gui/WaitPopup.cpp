/*
 * Runs the single wait popup, which the free functions create, fill and show, and which they leave
 * alone while none exists. The soft key and Back both end in onCommand, which stops the animation
 * before it goes back or tells the listener. A running animation thus stands for an unfinished
 * wait: if the popup is hidden during one, left_ is set and shownInstead leads to the form
 * beneath.
 */
#include "gui/WaitPopup.h"

#include "gui/ToolkitShared.h"

#include <new>
#include <utility>

#include "gui/AwaitedAnswer.h"
#include "gui/CommandListener.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"

namespace {

WaitPopup* thePopup = nullptr;  // UI thread; kept until its form manager goes

}  // namespace

WaitPopup::WaitPopup(FormManager* formManager) : AnimatedForm(formManager) {
    setContentVAlign(1);
    setContentPaging(true);
    getNoticeBar().setAlign(Label::AlignLeft);
    message_.initWithHostFont(this, String(), Label::AlignCentre, false);
    addContent(&message_);
    selectContent(0);
}

WaitPopup::~WaitPopup() {
    // message_ is a member and is destroyed before the base class, so the form must let go of its
    // address first.
    clearContent();
}

void WaitPopup::show(Screen* previous) {
    left_ = false;
    Form::show(previous);
    std::vector<Image*> frames;
    for (int i = 0; i < FrameCount; ++i) {
        frames.push_back(GetImage(FirstFrameImage + i));
    }
    setPicture(frames[0]);
    startAnimation(frames, FramePeriodMs);
}

int WaitPopup::onCommand(int id) {
    if (id == command_) {
        // Stopped before anything else, so that hidden() doesn't take this way out for a wait that
        // was left.
        stopAnimation();
        if (id == ToolkitCommand::GoBack) {
            // Back from the popup leads to the form it was opened over, which
            // may itself have nowhere to go back to.
            goBack();
            return 0;
        }
        if (listener_ != nullptr) {
            listener_->onCommand(id);
        }
        return 0;
    }
    return Form::onCommand(id);
}

bool WaitPopup::backPressed() {
    if (getBackTarget() == nullptr) {
        return Form::backPressed();
    }
    onCommand(command_);
    return true;
}

void WaitPopup::hidden() {
    if (isAnimating()) {
        stopAnimation();
        left_ = true;
    }
}

Screen* WaitPopup::shownInstead() {
    Screen* under = getBackTarget();
    // The form beneath is asked in turn, since it may have another screen shown in its place.
    return left_ && under != nullptr ? under->shownInstead() : this;
}

WaitPopup* TheWaitPopup() {
    return thePopup;
}

void DeleteWaitPopup() {
    // The pointer is cleared before deletion starts, so calls made meanwhile find no popup;
    // without one, deleting null does nothing.
    delete std::exchange(thePopup, nullptr);
}

void ShowWaitPopup(FormManager* formManager, CommandListener* listener, const String& noticeText,
                   const String& messageText, int command, int softKeyLangId) {
    if (thePopup == nullptr) {
        thePopup = new (std::nothrow) WaitPopup(formManager);
        if (thePopup == nullptr) {
            // Without memory no popup is shown; the overload with an answer then drops it.
            return;
        }
    }
    thePopup->setNotice(noticeText);
    thePopup->setMessage(messageText);
    thePopup->setListener(listener, command);
    thePopup->setSoftKeyText(command, softKeyLangId != 0 ? softKeyLangId : toolkit::CancelText,
                             SoftKeyKind::Back);
    thePopup->setStatus(String());
    Screen* current = formManager != nullptr ? formManager->current() : nullptr;
    // A wait that follows another keeps the form the first one was opened
    // over, and is a showing of its own: the first one's answer is no longer
    // awaited.
    if (current == thePopup) {
        // thePopup isn't null here, so a match also means that formManager isn't null.
        formManager->newShowing();
    }
    // Passing the popup itself as previous would make it its own back target, and shownInstead
    // would then call itself without end.
    thePopup->show(current == thePopup ? thePopup->getBackTarget() : current);
}

void ShowWaitPopup(FormManager* formManager, CommandListener* listener, const String& noticeText,
                   const String& messageText, int command, int softKeyLangId,
                   AwaitedAnswer& answer) {
    ShowWaitPopup(formManager, listener, noticeText, messageText, command, softKeyLangId);
    // Checked after showing, as an answer may only be awaited while the popup is the current
    // screen.
    if (thePopup != nullptr && formManager != nullptr && formManager->current() == thePopup) {
        answer.await(formManager);
    } else {
        answer.drop();
    }
}

void StopWaitPopup() {
    if (thePopup != nullptr) {
        thePopup->stopAnimation();
    }
}

Screen* WaitPopupReturnForm() {
    return thePopup != nullptr ? thePopup->getBackTarget() : nullptr;
}

void SetWaitPopupNotice(const String& text) {
    if (thePopup != nullptr) {
        thePopup->setNotice(text);
    }
}

void SetWaitPopupStatus(const String& text) {
    if (thePopup != nullptr) {
        thePopup->setStatus(text);
    }
}
