#include "settings_ui/FontsSettingsForm.h"

#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "gui/ChoiceList.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 84;

}  // namespace

FontsSettingsForm::FontsSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    defaultFont_ = addSizeList(85, settings.defaultFont);
    rosterFont_ = addSizeList(86, settings.rosterFont);
    chatFont_ = addSizeList(87, settings.chatFont);
    menuFont_ = addSizeList(88, settings.menuFont);
    selectContent(0);
}

ChoiceList* FontsSettingsForm::addSizeList(int captionId, int32_t code) {
    ChoiceList* list = addChoice(GetLangString(captionId));
    AddNumberChoices(*list, {{SmallCode, GetLangString(239)},
                             {MediumCode, GetLangString(240)},
                             {LargeCode, GetLangString(241)}});
    SelectNumber(*list, code);
    return list;
}

void FontsSettingsForm::store() {
    settings.defaultFont = ChosenNumber(*defaultFont_, settings.defaultFont);
    settings.rosterFont = ChosenNumber(*rosterFont_, settings.rosterFont);
    settings.chatFont = ChosenNumber(*chatFont_, settings.chatFont);
    settings.menuFont = ChosenNumber(*menuFont_, settings.menuFont);
}

void FontsSettingsForm::applyNow() {
    ApplyToolkitSettings(settings);
    if (mainForm() != nullptr) {
        mainForm()->applyFonts();
    }
    if (SettingsForm::current() != nullptr) {
        SettingsForm::current()->applyFonts();
    }
}
