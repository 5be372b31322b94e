#include "settings_ui/ContactsSettingsForm.h"

#include "data/Settings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 141;
constexpr int ByStatusText = 154;
constexpr int ByNameText = 155;

}  // namespace

ContactsSettingsForm::ContactsSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    showOffline_ = addCheck(GetLangString(152), settings.show_offline);
    sortOrder_ = addChoice(GetLangString(346));
    AddChoice(*sortOrder_, "1", GetLangString(ByStatusText));
    AddChoice(*sortOrder_, "0", GetLangString(ByNameText));
    sortOrder_->select(settings.sortStatus ? "1" : "0");
    showTabs_ = addCheck(GetLangString(181), settings.showTabs);
    mixChatTabs_ = addCheck(GetLangString(183), settings.mixChatTabs);
    showGroups_ = addCheck(GetLangString(243), settings.showGroups);
    showIMGroups_ = addCheck(GetLangString(245), settings.showIMGroups);
    hideSearchBox_ = addCheck(GetLangString(482), settings.hideSearchBoxNew);
    backgroundImage_ = addCheck(GetLangString(413), settings.showBackgroundImage);
    phoneBook_ = addCheck(GetLangString(544), settings.showPhoneBook);
    selectContent(0);
}

void ContactsSettingsForm::store() {
    changed_ = false;
    auto assign = [this](bool& value, bool now) {
        changed_ = changed_ || value != now;
        value = now;
    };
    assign(settings.show_offline, showOffline_->isChecked());
    assign(settings.sortStatus, sortOrder_->selectedValue() == "1");
    assign(settings.showGroups, showGroups_->isChecked());
    assign(settings.showIMGroups, showIMGroups_->isChecked());
    assign(settings.showPhoneBook, phoneBook_->isChecked());
    assign(settings.showTabs, showTabs_->isChecked());
    assign(settings.mixChatTabs, mixChatTabs_->isChecked());
    assign(settings.hideSearchBoxNew, hideSearchBox_->isChecked());
    assign(settings.showBackgroundImage, backgroundImage_->isChecked());
}

void ContactsSettingsForm::applyNow() {
    if (changed_ && mainForm() != nullptr) {
        mainForm()->reload();
        mainForm()->setHeaderVisible(settings.showTabs);
    }
}
