/*
 * Shows a video call and works out where the remote picture and the own preview go on the screen.
 * The results are kept in the global videoLayout, which the form fills through layout() and does
 * not draw from itself. setState() moves the call along, and a timer of one second repeats the
 * layout, so changed picture sizes are picked up, and advances the duration of an established
 * call.
 */
#include "screens/VideoCallForm.h"

#include "foundation/GuiThread.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "screens/CallForm.h"
#include "screens/CallVolume.h"

// Outlives each form: the constructor sets only the zoom anew, and picture sizes stored earlier
// remain.
VideoLayout videoLayout;

namespace {

constexpr int Picture = 223;
constexpr int CallingText = 605;
constexpr int HangUpText = 474;
constexpr int EndedText = 604;
constexpr int BackText = 1;
constexpr int Gap = 10;
// Below this width the remote picture starts at its own size.
constexpr int ZoomWidth = 352;

int OrDefault(int value, int fallback) {
    // A size of 0 or less counts as not known yet.
    return value < 1 ? fallback : value;
}

}  // namespace

void VideoLayout::place(int w, int h) {
    int rw = OrDefault(remoteWidth, 176) * zoom;
    int rh = OrDefault(remoteHeight, 144) * zoom;
    int pw = OrDefault(previewWidth, 88);
    int ph = OrDefault(previewHeight, 72);
    int gx = Gap;
    int gy = Gap;
    previewShown = 1;
    // The preview is dropped only if it fits neither beside nor above the remote picture. With its
    // size and gaps at 0, both branches below simply centre the remote picture.
    if (w < pw + rw + Gap && h < ph + rh + Gap) {
        previewShown = 0;
        pw = ph = gx = gy = 0;
    }
    if (gx + pw + rw < w) {
        remoteX = (w - gx - pw - rw) / 2;
        remoteY = (h - rh) / 2;
        previewX = remoteX + rw + gx;
        previewY = remoteY;
    } else {
        // Preview on top, right edges aligned. On a 240 by 320 screen with default sizes and zoom
        // 1, side by side would need 274, so previewY is 47, remoteX 32, previewX 120 and remoteY
        // 129.
        previewY = (h - gy - ph - rh) / 2;
        remoteX = (w - rw) / 2;
        previewX = remoteX + rw - pw;
        remoteY = previewY + ph + gy;
    }
}

VideoCallForm::VideoCallForm(FormManager* formManager, VornixManager* engine, const String& title,
                             CommandListener* target, int backCommand, int hangUpCommand,
                             int thirdCommand)
    : Form(formManager), hangUpCommand_(hangUpCommand), state_(CallForm::Calling) {
    setContentPaging(true);
    setContentVAlign(1);
    setCommandListener(target);
    setTitle(title, nullptr);
    picture_.init(this, GetImage(Picture), false);
    stateLine_.init(this, GetLangString(CallingText), getBoldFont(), 1, true);
    stateLine_.setBordered(false);
    status_.initWithHostFont(this, String(), 1, false);
    setSoftKeyText(hangUpCommand_, HangUpText, SoftKeyKind::Cancel);
    layoutTimer_.start(this, LayoutTimer, 1000, 1000);
    clearContent();
    addContent(&picture_);
    addContent(&stateLine_);
    addContent(&status_);
    videoLayout.zoom = ScreenWidth() < ZoomWidth ? 1 : 2;
    layout();
}

VideoCallForm::~VideoCallForm() {
    layoutTimer_.stop();
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

void VideoCallForm::setStatusText(const String& text) {
    AssertGuiThread();
    status_.setText(text);
    RepaintIfCurrent(this);
}

void VideoCallForm::setState(int state) {
    AssertGuiThread();
    // Ended is final, and a repeated state is ignored, so a second Established does not restart
    // the clock.
    if (state == state_ || state_ == CallForm::Ended) {
        return;
    }
    state_ = state;
    switch (state) {
        case CallForm::Calling:
            stateLine_.setText(GetLangString(CallingText));
            break;
        case CallForm::Accepted:
            stateLine_.setText(String());
            break;
        case CallForm::Established:
            startMs_ = CallClockMs();
            stateLine_.setText(CallDurationText(0));
            break;
        default:
            stateLine_.setText(GetLangString(EndedText));
            // Once the call is over there is nothing to hang up, so a way back is offered.
            setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Cancel);
            break;
    }
    RepaintIfCurrent(this);
}

void VideoCallForm::layout() {
    AssertGuiThread();
    videoLayout.place(ScreenWidth(), ScreenHeight());
}

void VideoCallForm::keyPressed(int key) {
    if (StepCallVolume(key)) {
        return;
    }
    if (key == KeyCode::Fire) {
        onCommand(ToggleZoom);
    } else if (key == KeyCode::End) {
        // Runs whatever the right soft key holds at that moment, so it follows the change made in
        // setState().
        onCommand(getFormSoftKeys().getCommand(FormSoftKeys::Right));
    } else {
        Form::keyPressed(key);
        return;
    }
    RepaintIfCurrent(this);
}

int VideoCallForm::onCommand(int id) {
    if (id == ToggleZoom) {
        videoLayout.zoom = videoLayout.zoom == 1 ? 2 : 1;
        layout();
        return 0;
    }
    if (id == ToggleLoudspeaker) {
        setSoftKeyText(ToggleLoudspeaker, SwitchLoudspeaker(), SoftKeyKind::Command);
        return 0;
    }
    return Form::onCommand(id);
}

void VideoCallForm::onTimer(int baseId, std::int64_t instance) {
    if (baseId == LayoutTimer) {
        layout();
        if (state_ == CallForm::Established) {
            // Reckoned from the start time instead of counting ticks, so late ticks add no error.
            stateLine_.setText(CallDurationText(CallClockMs() - startMs_));
            RepaintIfCurrent(this);
        }
    }
}

void VideoCallForm::onSizeChanged(int width, int height) {
    Form::onSizeChanged(width, height);
    layout();
}
