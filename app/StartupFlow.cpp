#include "app/StartupFlow.h"

#include "data/Settings.h"
#include "foundation/EventLoop.h"

StartupFlow::StartupFlow(StartupHost& host) : host_(host) {}

StartupFlow::~StartupFlow() {
    *alive_ = false;
}

void StartupFlow::start() {
    const std::int32_t now = host_.nowSeconds();
    switch (UpdateCheckDue(settings.last_update, now)) {
        case UpdateDue::FirstStart:
            settings.last_update = now;
            break;
        case UpdateDue::Due:
            // Saved first, so a failed check also waits five days.
            settings.last_update = now;
            host_.saveSettings();
            host_.showWaitBox(242, 190, kSkipUpdate, 4);
            update_.start([this] { return host_.sendUpdateRequest(); },
                          [this] { host_.abortUpdateRequest(); });
            updatePollTimer_.start(this, kUpdatePollTimer, kUpdatePollMs, kUpdatePollMs);
            return;
        case UpdateDue::NotDue:
            break;
    }
    if (settings.username.isEmpty()) {
        showAccountForm(String());
        return;
    }
    host_.showWaitBox(238, 190, kCancelPause, 44);
    mainFormTimer_.start(this, kMainFormTimer, kMainFormDelayMs, 0);
}

void StartupFlow::onTimer(int baseId, std::int64_t instance) {
    if (baseId == kMainFormTimer) {
        showMainFormNow();
    } else if (baseId == kUpdatePollTimer) {
        pollUpdate();
    }
}

void StartupFlow::pollUpdate() {
    String reply;
    if (!update_.poll(reply)) {
        return;
    }
    updatePollTimer_.stop();
    host_.stopWaitPopup();
    if (IsUpdateReply(reply)) {
        host_.showUpdateForm(reply);
    } else {
        showMainFormNow();
    }
}

void StartupFlow::onCommand(int id) {
    switch (id) {
        case kCancelConnecting:
            host_.disconnectMainForm();
            host_.stopWaitPopup();
            showAccountForm(String());
            break;
        case kCancelPause:
            mainFormTimer_.stop();
            host_.stopWaitPopup();
            showAccountForm(String());
            break;
        case kSkipUpdate:
            updatePollTimer_.stop();
            host_.stopWaitPopup();
            // The update form sends this from its own key handler.
            showMainForm();
            break;
        default:
            break;
    }
}

void StartupFlow::showMainForm() {
    EventLoop* loop = EventLoop::current();
    if (loop == nullptr) {
        showMainFormNow();
        return;
    }
    loop->post([this, alive = alive_] {
        if (*alive) {
            showMainFormNow();
        }
    });
}

void StartupFlow::showMainFormNow() {
    host_.makeMainForm();
    host_.showWaitBox(196, 190, kCancelConnecting, 44);
    host_.connectMainForm();
}

void StartupFlow::showAccountForm(const String& message) {
    host_.openAccountForm(message);
}
