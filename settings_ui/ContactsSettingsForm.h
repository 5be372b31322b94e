#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// What the contact list shows and how it is grouped and sorted. When a value
// changed, the main form rebuilds its lists and shows or hides its header
// tab strip at once; an OK without a change rebuilds nothing.
class ContactsSettingsForm : public SettingsPage {
  public:
    ContactsSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;
    void applyNow() override;

  private:
    CheckItem* showOffline_ = nullptr;
    ChoiceList* sortOrder_ = nullptr;
    CheckItem* showTabs_ = nullptr;
    CheckItem* mixChatTabs_ = nullptr;
    CheckItem* showGroups_ = nullptr;
    CheckItem* showIMGroups_ = nullptr;
    CheckItem* hideSearchBox_ = nullptr;
    CheckItem* backgroundImage_ = nullptr;
    CheckItem* phoneBook_ = nullptr;
    bool changed_ = false;  // set by store(), read by applyNow()
};
