// The main form's commands that concern the application as a whole: the
// settings menu, the about and traffic screens, the own status, the smiley
// picker, logging out and leaving, the manual update check, the CAPTCHA
// answer, the option toggles, the help page, the contact-list filter and the
// screen stack.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/RelayServers.h"
#include "app/UpdateCheck.h"
#include "app/UpdateForm.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/DateTime.h"
#include "foundation/Device.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "screens/CaptchaForm.h"
#include "settings_ui/AboutForm.h"
#include "settings_ui/PickListForm.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SmileyPickerForm.h"
#include "settings_ui/StatusForm.h"
#include "settings_ui/TrafficForm.h"

namespace {

enum AppCommand {
    kChangeStatusFromTitle = 51001,
    kOpenSettings = 51011,
    kOpenAbout = 51012,
    kLogOut = 51013,
    kExit = 51014,
    kToBackground = 51015,
    kCheckUpdate = 51020,
    kOpenTraffic = 51021,
    kResetTraffic = 51022,
    kOpenSmileys = 51057,
    kQuickStatusChosen = 51068,
    kChangeStatus = 51135,
    kCancelUpdate = 51140,
    kScreenBack = 51146,
    kSmileyChosen = 51158,
    kStatusConfirmed = 51162,
    kToggleOffline = 51166,
    kToggleSortByStatus = 51167,
    kOpenHelp = 51198,
    kTogglePhoneBook = 51236,
    kTogglePopups = 51248,
    kStartFilter = 51253,
};

constexpr int kUpdatePollMs = 500;
constexpr int kCountersResetText = 673;
constexpr int kFilterDelayMs = 400;
const char* const kHelpPage = "howto.shtml";
constexpr int kHelpNotOpenedText = 599;
constexpr int kNoHelpAddressText = 601;

// Makes a new screen of its kind in place of the one held.
template <class Kind, class... Args>
Kind& Renew(std::unique_ptr<Kind>& held, Args&&... args) {
    held.reset();
    held = std::make_unique<Kind>(std::forward<Args>(args)...);
    return *held;
}

}  // namespace

bool MainForm::handleAppCommand(int id) {
    FormManager* forms = getFormManager();
    switch (id) {
        case kOpenSettings:
            Renew(settingsMenu_, forms, true, &settingsOwner()).show(this);
            break;
        case kOpenAbout:
            Renew(aboutForm_, forms).show(this);
            break;
        case kLogOut:
            endSession();
            showAccountForm(0, String());
            break;
        case kExit:
            // The window's end closes the loop, after which the program's
            // teardown deletes this form.
            endSession();
            CloseMainWindow();
            break;
        case kToBackground:
            SetTopMost(false);
            SendToBackground();
            break;
        case kCheckUpdate:
            startUpdateCheck();
            break;
        case kCancelUpdate:
            // The worker goes on; its reply is no longer looked at.
            updatePollTimer_.stop();
            updateAnswer_.drop();
            StopWaitPopup();
            activate();
            break;
        case kOpenTraffic:
            openTraffic();
            break;
        case kResetTraffic:
            resetTraffic();
            break;
        case kCaptchaAnswered:
            answerCaptcha();
            break;
        case kChangeStatus:
        case kChangeStatusFromTitle:
            openStatus();
            break;
        case kQuickStatusChosen:
            chooseQuickStatus();
            break;
        case kStatusConfirmed:
            confirmStatus();
            break;
        case kOpenSmileys:
            Renew(smileyPicker_, forms, &commandSink_, kSmileyChosen).show(this);
            break;
        case kSmileyChosen:
            // The picker stays held: this command comes from inside its own
            // key or tap handling.
            if (smileyPicker_ != nullptr) {
                insertSmiley(smileyPicker_->selectedCode());
            }
            activate();
            break;
        case kToggleOffline:
            toggleSetting(settings.show_offline, true);
            break;
        case kToggleSortByStatus:
            toggleSetting(settings.sortStatus, true);
            break;
        case kTogglePhoneBook:
            // The reload imports or drops the phone book by the new value.
            toggleSetting(settings.showPhoneBook, true);
            break;
        case kTogglePopups:
            toggleSetting(settings.enablePopup, false);
            break;
        case kOpenHelp:
            openHelp();
            break;
        case kStartFilter:
            getTitleBar().setRightIcon(nullptr);
            setFilterMode(true);
            setFilterInputActive(true);
            applyFilter();
            break;
        case kFilterChanged:
            commandTimer106_.stop();
            commandTimer106_.start(this, kCommandTimer106, kFilterDelayMs, 0);
            break;
        case kFilterTimeout:
            filterAfterTyping();
            break;
        case kScreenBack:
            leaveStackedScreen();
            break;
        default:
            return false;
    }
    return true;
}

// One check at a time: a second request while one is awaited shows the
// same wait again.
void MainForm::startUpdateCheck() {
    const bool running = updatePollTimer_.isRunning();
    if (!running) {
        settings.last_update = nowSeconds();
        SaveSettings();
    }
    ShowWaitPopup(getFormManager(), &commandSink_, GetLangString(242), GetLangString(190),
                  kCancelUpdate, 0, updateAnswer_);
    if (running) {
        return;
    }
    if (updateCheck_ == nullptr) {
        updateCheck_ = std::make_unique<UpdateCheck>();
    }
    if (updateSource) {
        updateCheck_->answer(updateSource());
    } else {
        updateCheck_->start(
            [this] {
                return updateRequest_.run(
                    [](HttpRequest& request) { return SendUpdateRequest(request); });
            },
            [this] { updateRequest_.abort(); });
    }
    updatePollTimer_.start(this, kUpdatePollTimer, kUpdatePollMs, kUpdatePollMs);
}

void MainForm::pollUpdateCheck() {
    String reply;
    if (updateCheck_ == nullptr || !updateCheck_->poll(reply)) {
        return;
    }
    updatePollTimer_.stop();
    if (!updateAnswer_.take()) {
        return;
    }
    StopWaitPopup();
    // Any reply is shown: a newer version, or that there is none. Its back
    // key returns here.
    Renew(updateForm_, getFormManager(), reply, nullptr, ToolkitCommand::GoBack).show(this);
}

// Nothing reconnects nor keeps running after a log-out or the exit.
void MainForm::endSession() {
    connector_.disconnect();
    endUpdateCheck();
    relayServers_->stop();
}

void MainForm::endUpdateCheck() {
    updatePollTimer_.stop();
    updateCheck_.reset();
}

void MainForm::openTraffic() {
    Screen* back = getFormManager()->current();
    if (trafficForm_ != nullptr && back == trafficForm_.get()) {
        back = trafficForm_->getBackTarget();
    }
    const bool compressed = settings.compression && connector_.transport() != kSslSocket;
    Renew(trafficForm_, getFormManager(), &commandSink_, kResetTraffic, settings.dateCounter,
          connector_.sessionBytesReceived() + settings.inCounter,
          connector_.sessionBytesSent() + settings.outCounter,
          payloadBytesReceived() + settings.uncompressedInCounter,
          payloadBytesSent() + settings.uncompressedOutCounter, compressed)
        .show(back);
}

void MainForm::resetTraffic() {
    resetTrafficCounters();
    settings.inCounter = 0;
    settings.outCounter = 0;
    settings.uncompressedInCounter = 0;
    settings.uncompressedOutCounter = 0;
    const DateTime now = DateTime::Now();
    settings.dateCounter = now.FormatDate() + " " + now.FormatHourMinute();
    SaveSettings();
    if (trafficForm_ != nullptr) {
        trafficForm_->setText(settings.dateCounter, 0, 0, 0, 0);
        // Said each time: a second reset within the minute shows the same
        // counters and date.
        trafficForm_->setStatusColored(GetLangString(kCountersResetText), Form::TitleBlue);
        RepaintIfCurrent(trafficForm_.get());
    }
}

void MainForm::openStatus() {
    if (settings.account == kGoogleTalk) {
        Renew(quickStatusForm_, getFormManager(), client_.RecentDefaultStatuses(),
              client_.RecentDndStatuses(), &commandSink_, kQuickStatusChosen, client_.GetShow(),
              client_.GetStatusText())
            .show(this);
    } else {
        Renew(statusForm_, getFormManager(), &commandSink_, kStatusConfirmed, client_.GetShow(),
              client_.GetStatusText(), client_.GetPriority())
            .show(this);
    }
}

// The quick choice keeps the priority and stores nothing.
void MainForm::chooseQuickStatus() {
    if (quickStatusForm_ == nullptr) {
        return;
    }
    sendPresence(quickStatusForm_->selectedType(), quickStatusForm_->selectedText(),
                 client_.GetPriority());
    activate();
}

void MainForm::confirmStatus() {
    if (statusForm_ == nullptr) {
        return;
    }
    settings.lastStatus = statusForm_->show();
    settings.lastStatusText = statusForm_->statusText();
    settings.lastStatusPriority = statusForm_->priority();
    SaveSettings();
    sendPresence(settings.lastStatus, settings.lastStatusText, settings.lastStatusPriority);
    activate();
}

// The token and the answer go to the next login only. Without an answer
// nothing reconnects: the refused login's own path follows, the stored
// token cleared.
void MainForm::answerCaptcha() {
    if (captchaForm_ == nullptr) {
        return;
    }
    const String answer = captchaForm_->answer();
    if (answer.isEmpty()) {
        connector_.setCaptcha(String(), String());
    } else {
        connector_.setCaptcha(captchaForm_->token(), answer);
    }
    captchaForm_->goBack();
    if (!answer.isEmpty()) {
        connect();
        return;
    }
    settings.cookie = String();
    SaveSettings();
    connector_.onAuthFailed();
}

void MainForm::toggleSetting(bool& value, bool reloadLists) {
    value = !value;
    SaveSettings();
    if (reloadLists) {
        reload();
    }
}

void MainForm::openHelp() {
    const String base = Endpoints::Get(settings.language == "ru" ? "HelpSiteRussian" : "HelpSite");
    if (base.isEmpty()) {
        showNotice(GetLangString(kNoHelpAddressText));
        return;
    }
    const String page = base + kHelpPage;
    const int opened = openUrl ? openUrl(page) : OpenUrl(page);
    // Nothing to open it with (no browser, no opener program): say so
    // rather than leave the command without a trace.
    if (opened == 0) {
        showStatus(String());
    } else {
        showNotice(GetLangString(kHelpNotOpenedText));
    }
}

void MainForm::filterAfterTyping() {
    if (filterField_.getText().isEmpty()) {
        closeFilter();
    } else {
        applyFilter();
    }
    RepaintIfCurrent(this);
}
