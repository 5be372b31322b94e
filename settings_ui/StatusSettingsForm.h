#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// The automatic away: on or off, the idle time before it and the status text
// it sets (several lines allowed).
class StatusSettingsForm : public SettingsPage {
  public:
    StatusSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;

  private:
    CheckItem* enable_ = nullptr;
    ChoiceList* idleTime_ = nullptr;
    EditField* message_ = nullptr;
};
