#include "settings_ui/LanguageSettingsForm.h"

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "data/ToolkitSettings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 187;
// The language whose chat text reads from the right.
constexpr const char* RightToLeftLanguage = "ar";

}  // namespace

LanguageSettingsForm::LanguageSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SelectForm(formManager), owner_(owner) {
    setItemCommand(&rowListener_, ChooseCommand);
    setTitle(GetLangString(TitleText), nullptr);
    for (const auto& [code, name] : GetLanguageList()) {
        addItem(SelectItem(code, name, GetImage(SettingsForm::RowImage)));
    }
    selectContent(indexOfValue(settings.language));
}

int LanguageSettingsForm::onCommand(int id) {
    if (id != ChooseCommand) {
        return SelectForm::onCommand(id);
    }
    choose();
    return 0;
}

void LanguageSettingsForm::choose() {
    const String code = selectedValue();
    if (code.isEmpty()) {
        return;
    }
    if (code == RightToLeftLanguage) {
        settings.chatTextAlignRight = true;
    }
    settings.language = code;
    SaveSettings();
    LoadLanguage(code);
    ApplyToolkitSettings(settings);
    if (owner_ != nullptr && owner_->hasMainForm()) {
        owner_->setMainSoftkeys();
        owner_->reload();
        owner_->layOutToScreen();
    }
    if (SettingsForm::current() != nullptr) {
        SettingsForm::current()->refreshTexts();
    }
    goBack();
}
