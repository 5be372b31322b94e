#include "settings_ui/HistorySettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"

namespace {

constexpr int TitleText = 522;

}  // namespace

HistorySettingsForm::HistorySettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    enable_ = addCheck(GetLangString(395), settings.historyEnable);
    messages_ = addChoice(GetLangString(524));
    AddPlainNumbers(*messages_, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50});
    SelectNumber(*messages_, settings.historyMessages);
    weeks_ = addChoice(GetLangString(525));
    AddPlainNumbers(*weeks_, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    SelectNumber(*weeks_, settings.historyWeeks);
    selectContent(0);
}

void HistorySettingsForm::store() {
    settings.historyEnable = enable_->isChecked();
    settings.historyMessages = ChosenNumber(*messages_, settings.historyMessages);
    settings.historyWeeks = ChosenNumber(*weeks_, settings.historyWeeks);
}
