#include "settings_ui/OtherSettingsForm.h"

#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "gui/CheckItem.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 375;

}  // namespace

OtherSettingsForm::OtherSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    specialEffects_ = addCheck(GetLangString(529), settings.specialEffects);
    wideScroller_ = keep(std::make_unique<CheckItem>());
    wideScroller_->init(this, GetLangString(564), settings.wideScroller);
    if (isNotSmartphone()) {
        addContent(wideScroller_);
    }
    selectContent(0);
}

void OtherSettingsForm::store() {
    settings.specialEffects = specialEffects_->isChecked();
    settings.wideScroller = wideScroller_->isChecked();
}

void OtherSettingsForm::applyNow() {
    ApplyToolkitSettings(settings);
}
