#include "settings_ui/StatusSettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"

namespace {

constexpr int TitleText = 542;
constexpr int MessageLines = 3;

}  // namespace

StatusSettingsForm::StatusSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    enable_ = addCheck(GetLangString(395), settings.autoAwayEnable);
    idleTime_ = addChoice(GetLangString(543));
    AddNumberChoices(*idleTime_, {{60, "1 min."},
                                  {120, "2 min."},
                                  {180, "3 min."},
                                  {240, "4 min."},
                                  {300, "5 min."},
                                  {600, "10 min."},
                                  {900, "15 min."},
                                  {1200, "20 min."},
                                  {1800, "30 min."},
                                  {3600, "60 min."}});
    SelectNumber(*idleTime_, settings.autoAwayTimeSec);
    message_ = addEdit(GetLangString(257), settings.autoAwayMessage, InputMode::Any, MessageLines);
    message_->setMaxLength(Settings::MaxStatusTextUnits);
    selectContent(0);
}

void StatusSettingsForm::store() {
    settings.autoAwayEnable = enable_->isChecked();
    settings.autoAwayTimeSec = ChosenNumber(*idleTime_, settings.autoAwayTimeSec);
    settings.autoAwayMessage = message_->getText();
}
