#pragma once

#include <cstdint>
#include <memory>

#include "app/UpdateCheck.h"
#include "foundation/Timer.h"
#include "gui/CommandListener.h"

// What the start-up flow makes and shows. The program's entry gives the real
// forms; tests give a recorder.
class StartupHost {
  public:
    virtual ~StartupHost() = default;
    virtual void showWaitBox(int noticeId, int messageId, int command, int softKeyId) = 0;
    virtual void stopWaitPopup() = 0;
    // Replaces the account page with a new one carrying the message.
    virtual void openAccountForm(const String& message) = 0;
    // Replaces the main form with a new one; connect starts its first attempt.
    virtual void makeMainForm() = 0;
    virtual void connectMainForm() = 0;
    // Stops a main form's connecting for good (none: nothing).
    virtual void disconnectMainForm() = 0;
    virtual void showUpdateForm(const String& reply) = 0;
    virtual void saveSettings() = 0;
    // Seconds of local time.
    virtual std::int32_t nowSeconds() = 0;
    // The update request, on the update worker; abort ends a running one.
    virtual String sendUpdateRequest() = 0;
    virtual void abortUpdateRequest() = 0;
};

// From the initialised program to the account page or a connecting main
// form, with the update check about every five days on the way. Its wait
// boxes' commands come back here: 251 go on without the check, 254 cancel
// the start-up pause, 255 cancel connecting. GUI thread only.
class StartupFlow : public TimerTarget, public CommandListener {
  public:
    static constexpr int kMainFormTimer = 292;
    static constexpr int kUpdatePollTimer = 293;
    static constexpr int kMainFormDelayMs = 3000;
    static constexpr int kUpdatePollMs = 500;
    static constexpr int kSkipUpdate = 251;
    static constexpr int kCancelPause = 254;
    static constexpr int kCancelConnecting = 255;

    explicit StartupFlow(StartupHost& host);
    ~StartupFlow() override;

    // The end of the initialisation: the update check when due, else the
    // account page or the pause before the main form.
    void start();
    void onTimer(int baseId, std::int64_t instance) override;
    void onCommand(int id) override;

    // A new main form that connects. Runs at the next turn of the loop: the
    // caller may be a handler of the form that is about to be deleted.
    void showMainForm();
    void showAccountForm(const String& message);

  private:
    void showMainFormNow();
    void pollUpdate();

    StartupHost& host_;
    Timer mainFormTimer_;
    Timer updatePollTimer_;
    UpdateCheck update_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
