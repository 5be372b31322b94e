/*
 * Offers a volume slider and a vibration check box for each of two sounds. The constructor copies
 * the global settings into the controls and store copies them back; saving is left to
 * SettingsPage::apply.
 */
#include "settings_ui/SoundsSettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/LangTable.h"
#include "gui/Slider.h"

namespace {

constexpr int TitleText = 89;

}  // namespace

SoundsSettingsForm::SoundsSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    popupVolume_ = addSlider(GetLangString(90), settings.volumePopup);
    popupVibrate_ = addCheck(GetLangString(91), settings.vibratePopup);
    chatVolume_ = addSlider(GetLangString(92), settings.volumeChat);
    chatVibrate_ = addCheck(GetLangString(93), settings.vibrateChat);
    selectContent(0);
}

// Changes only the values in memory. There is no applyNow here, as nothing on the screen depends
// on them.
void SoundsSettingsForm::store() {
    settings.volumePopup = popupVolume_->getValue();
    settings.volumeChat = chatVolume_->getValue();
    settings.vibratePopup = popupVibrate_->isChecked();
    settings.vibrateChat = chatVibrate_->isChecked();
}
