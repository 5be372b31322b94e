#include "settings_ui/AvatarsSettingsForm.h"

#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "settings_ui/AvatarRescaler.h"
#include "settings_ui/PageChoices.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 531;
constexpr int WaitNoticeText = 533;
constexpr int WaitMessageText = 190;
constexpr int ProgressPeriodMs = 200;
constexpr int CompletionPeriodMs = 1000;

}  // namespace

std::unique_ptr<Form> AvatarsSettingsForm::make(const SettingsPageArgs& args) {
    return std::make_unique<AvatarsSettingsForm>(args.formManager, args.owner, TheAvatarStore());
}

AvatarsSettingsForm::AvatarsSettingsForm(FormManager* formManager, SettingsOwner* owner,
                                         AvatarStore& store)
    : SettingsPage(formManager, owner, TitleText), store_(store) {
    enable_ = addCheck(GetLangString(395), settings.avatarsEnable);
    size_ = addChoice(GetLangString(532));
    AddNumberChoices(*size_,
                     {{0, GetLangString(239)}, {1, GetLangString(240)}, {2, GetLangString(241)}});
    SelectNumber(*size_, settings.avatarsSize);
    loadInfo_ = addCheck(GetLangString(535), settings.showAvatarsLoadInfo);
    selectContent(0);
}

AvatarsSettingsForm::~AvatarsSettingsForm() {
    // The popup must not call back into a page that is gone.
    if (waiting_ && TheWaitPopup() != nullptr &&
        TheWaitPopup()->getCommand() == CancelRescaleCommand) {
        TheWaitPopup()->setListener(nullptr, 0);
    }
}

int AvatarsSettingsForm::onCommand(int id) {
    if (id == OkCommand) {
        const int32_t mode = ChosenNumber(*size_, settings.avatarsSize);
        edge_ = AvatarSizeForMode(mode);
        const bool unchanged =
            mode == settings.avatarsSize && enable_->isChecked() == settings.avatarsEnable;
        if (!enable_->isChecked() || unchanged) {
            return SettingsPage::onCommand(OkCommand);
        }
        startRescaling();
        return 0;
    }
    if (id == CancelRescaleCommand) {
        if (rescaler_ != nullptr) {
            rescaler_->cancel();
        }
        stopWaiting();
        goBack();
        return 0;
    }
    return SettingsPage::onCommand(id);
}

void AvatarsSettingsForm::startRescaling() {
    ShowWaitPopup(getFormManager(), &popupListener_, GetLangString(WaitNoticeText),
                  GetLangString(WaitMessageText), CancelRescaleCommand, 0, rescaled_);
    waiting_ = true;
    rescaler_.reset();  // a page shows one rescaling at a time
    rescaler_ = std::make_unique<AvatarRescaler>(store_, edge_);
    rescaler_->start();
    progressTimer_.start(this, ProgressTimer, ProgressPeriodMs, ProgressPeriodMs);
    completionTimer_.start(this, CompletionTimer, CompletionPeriodMs, CompletionPeriodMs);
}

void AvatarsSettingsForm::stopWaiting() {
    progressTimer_.stop();
    completionTimer_.stop();
    // The popup may show another wait by now: that one goes on.
    if (rescaled_.take()) {
        StopWaitPopup();
    }
    waiting_ = false;
}

void AvatarsSettingsForm::onTimer(int baseId, std::int64_t instance) {
    if (rescaler_ == nullptr) {
        return;
    }
    if (baseId == ProgressTimer) {
        const int percent = rescaler_->percent();
        if (percent >= 0 && rescaled_.pending()) {
            SetWaitPopupStatus(String() + percent + "%");
        }
    } else if (baseId == CompletionTimer && rescaler_->isDone()) {
        // The user's OK holds: the copies are made and the sizes stored. Only
        // from the wait on show does the page then go back; over another
        // screen nothing opens.
        const bool shown = rescaled_.pending();
        stopWaiting();
        apply();
        if (shown) {
            goBack();
        }
    }
}

void AvatarsSettingsForm::store() {
    settings.avatarsEnable = enable_->isChecked();
    settings.avatarsSize = ChosenNumber(*size_, settings.avatarsSize);
    settings.showAvatarsLoadInfo = loadInfo_->isChecked();
}

void AvatarsSettingsForm::applyNow() {
    // The pictures loaded at the old edge stay alive until the main form's
    // rows were rebuilt with the new ones; without a main form no row shows
    // them.
    store_.retireImages();
    store_.setAvatarSize(edge_);
    if (mainForm() != nullptr) {
        mainForm()->reload();
    } else {
        store_.freeRetiredImages();
    }
}
