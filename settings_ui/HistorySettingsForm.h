#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// Whether chat history is kept, how many lines a chat opens with and after
// how many weeks old history files are deleted at start-up.
class HistorySettingsForm : public SettingsPage {
  public:
    HistorySettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;

  private:
    CheckItem* enable_ = nullptr;
    ChoiceList* messages_ = nullptr;
    ChoiceList* weeks_ = nullptr;
};
