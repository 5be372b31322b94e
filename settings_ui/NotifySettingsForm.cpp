#include "settings_ui/NotifySettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"
#include "gui/TextBox.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 552;

}  // namespace

NotifySettingsForm::NotifySettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    show_ = addCheck(GetLangString(395), settings.showNotifyScreen);
    auto* heading = keep(std::make_unique<TextBox>());
    heading->initWithHostFont(this, GetLangString(553), 0, false);
    addContent(heading);
    x_ = addEdit("X:", String() + settings.notifyScreenPosX, InputMode::Digits);
    y_ = addEdit("Y:", String() + settings.notifyScreenPosY, InputMode::Digits);
    selectContent(0);
}

void NotifySettingsForm::store() {
    settings.showNotifyScreen = show_->isChecked();
    // An emptied field stands for 0.
    settings.notifyScreenPosX = SettingsNumber(x_->getText());
    settings.notifyScreenPosY = SettingsNumber(y_->getText());
}

void NotifySettingsForm::applyNow() {
    if (mainForm() != nullptr) {
        mainForm()->applyNotifyPosition();
    }
}
