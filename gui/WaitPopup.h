#pragma once

#include "gui/AnimatedForm.h"
#include "gui/TextBox.h"

class AwaitedAnswer;
class CommandListener;

// The one wait form shown while a request runs: an animated icon, a message
// below it, a notice bar and one soft key that cancels. Made on first use
// and reused for every later wait; deleted with its form manager. UI thread only.
class WaitPopup : public AnimatedForm {
  public:
    // Images 49-52 of the image table, one every FramePeriodMs.
    static constexpr int FirstFrameImage = 49;
    static constexpr int FrameCount = 4;
    static constexpr int FramePeriodMs = 200;

    explicit WaitPopup(FormManager* formManager);
    ~WaitPopup() override;

    // Also starts the animation.
    void show(Screen* previous);
    // The popup's own command stops the animation and goes to the listener;
    // any other is the form's.
    int onCommand(int id) override;
    // Back is the popup's soft key: the wait is cancelled by its owner, not
    // only left. Over nothing (the first screen) the window goes to the
    // background and the wait goes on.
    bool backPressed() override;
    // A wait left for another screen is over: its answer is no longer taken
    // (AwaitedAnswer), so a screen that leads back to the popup leads to the
    // form under it instead of a wait that would never end.
    void hidden() override;
    Screen* shownInstead() override;

    void setMessage(const String& text) { message_.setText(text); }
    String getMessage() const { return message_.getText(); }
    void setListener(CommandListener* listener, int command) {
        listener_ = listener;
        command_ = command;
    }
    int getCommand() const { return command_; }
    bool standsIn() const override { return true; }

  private:
    TextBox message_;
    CommandListener* listener_ = nullptr;
    int command_ = 0;
    bool left_ = false;  // left while it waited, until the next wait
};

// Shows the one wait popup over the current form (which becomes its back
// target) with the texts given and a right soft key sending command to
// listener; softKeyLangId 0 labels it Cancel.
void ShowWaitPopup(FormManager* formManager, CommandListener* listener, const String& noticeText,
                   const String& messageText, int command, int softKeyLangId);
// The same for a request whose answer ends the wait: answer is pending while
// this wait stays on show (AwaitedAnswer).
void ShowWaitPopup(FormManager* formManager, CommandListener* listener, const String& noticeText,
                   const String& messageText, int command, int softKeyLangId,
                   AwaitedAnswer& answer);
// The awaited work has finished: the animation stops; the caller shows what comes next.
void StopWaitPopup();
// The form the popup was opened over; null without a popup.
Screen* WaitPopupReturnForm();
void SetWaitPopupNotice(const String& text);
void SetWaitPopupStatus(const String& text);
// The popup; null before the first ShowWaitPopup.
WaitPopup* TheWaitPopup();
// Deletes the popup; its form manager does so when it goes.
void DeleteWaitPopup();
