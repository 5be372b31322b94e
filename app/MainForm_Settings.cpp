// The main form as the owner of the settings menu and its pages: the steps a
// page takes on the main screen after its values changed, and the menu
// itself, opened over the main form with the account rows.
#include "app/AppStartup.h"
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "app/MainFormSettingsSide.h"
#include "app/RelayServers.h"
#include "app/StartupAccountHost.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/HintBalloon.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {}  // namespace

AccountPageHost* MainForm::SettingsSide::accountPageHost() {
    return TheAppStartup != nullptr ? TheAppStartup->accountHost() : nullptr;
}

SettingsOwner::RelayProbe MainForm::SettingsSide::relayProbe() {
    RelayServers* relays = &form_.relayServers();
    return [relays](const std::atomic<bool>& cancel) { relays->probeRelayServers(true, &cancel); };
}

SettingsOwner& MainForm::settingsOwner() {
    if (settingsSide_ == nullptr) {
        settingsSide_ = std::make_unique<SettingsSide>(*this);
    }
    return *settingsSide_;
}

void MainForm::setMainSoftkeys() {
    setSoftKeyText(kLeftSoftKey, 43, SoftKeyKind::Command);
    setSoftKeyText(kRightSoftKey, 164, SoftKeyKind::Back);
}

void MainForm::layOutToScreen() {
    onSizeChanged(ScreenWidth(), ScreenHeight());
    RepaintIfCurrent(this);
}

void MainForm::applyNotifyPosition() {
    if (noticeBalloon_ != nullptr) {
        noticeBalloon_->setPosition(settings.notifyScreenPosX, settings.notifyScreenPosY);
    }
}
