#include "settings_ui/ChatSettingsForm.h"

#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/LangTable.h"
#include "settings_ui/PageChoices.h"

namespace {

constexpr int TitleText = 143;
constexpr int NoneText = 550;

}  // namespace

ChatSettingsForm::ChatSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    wordWrap_ = addCheck(GetLangString(347), settings.chatWordWrap);
    smiles_ = addCheck(GetLangString(371), settings.useSmiles);
    typingNotices_ = addCheck(GetLangString(383), settings.sendTypingNotifications);
    pageScroll_ = addCheck(GetLangString(384), settings.pageScroll);
    hideEditBox_ = addCheck(GetLangString(381), settings.hideEditBox);
    editLines_ = addChoice(GetLangString(462));
    AddPlainNumbers(*editLines_, {1, 2, 3});
    SelectNumber(*editLines_, settings.numberOfLinesInEdit);
    sendByFire_ = addCheck(GetLangString(475), settings.sendMessageByFire);
    sendByEnter_ = addCheck(GetLangString(512), settings.sendMessageByEnter);
    alignRight_ = addCheck(GetLangString(494), settings.chatTextAlignRight);
    messageTime_ = addCheck(GetLangString(528), settings.showMessageTime);
    collapseSize_ = addChoice(GetLangString(548));
    AddNumberChoices(*collapseSize_, {{0, GetLangString(NoneText)}});
    AddPlainNumbers(*collapseSize_, {1, 2, 3});
    SelectNumber(*collapseSize_, settings.collapseMessageSize);
    autoCollapse_ = addChoice(GetLangString(549));
    AddNumberChoices(*autoCollapse_, {{0, GetLangString(NoneText)}});
    AddPlainNumbers(*autoCollapse_, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    SelectNumber(*autoCollapse_, settings.autoCollapseSize);
    popups_ = addCheck(GetLangString(562), settings.enablePopup);
    sendButton_ = keep(std::make_unique<CheckItem>());
    sendButton_->init(this, GetLangString(563), settings.showSendButton);
    if (isNotSmartphone()) {
        addContent(sendButton_);
    }
    selectContent(0);
}

void ChatSettingsForm::store() {
    settings.chatWordWrap = wordWrap_->isChecked();
    settings.sendTypingNotifications = typingNotices_->isChecked();
    settings.showMessageTime = messageTime_->isChecked();
    settings.chatTextAlignRight = alignRight_->isChecked();
    settings.useSmiles = smiles_->isChecked();
    settings.pageScroll = pageScroll_->isChecked();
    settings.hideEditBox = hideEditBox_->isChecked();
    // An input line of no lines cannot be typed into: a stored count the list
    // does not offer falls back to one line.
    const int32_t lines =
        editLines_->getSelectedIndex() >= 0 ? SettingsNumber(editLines_->selectedValue()) : 0;
    settings.numberOfLinesInEdit = lines > 0 ? lines : 1;
    settings.sendMessageByFire = sendByFire_->isChecked();
    settings.sendMessageByEnter = sendByEnter_->isChecked();
    settings.collapseMessageSize = ChosenNumber(*collapseSize_, settings.collapseMessageSize);
    settings.autoCollapseSize = ChosenNumber(*autoCollapse_, settings.autoCollapseSize);
    settings.enablePopup = popups_->isChecked();
    settings.showSendButton = sendButton_->isChecked();
}

void ChatSettingsForm::applyNow() {
    ApplyToolkitSettings(settings);
}
