#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// The main form's unread-count balloon: shown or not, and where. The balloon
// moves at once.
class NotifySettingsForm : public SettingsPage {
  public:
    NotifySettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;
    void applyNow() override;

  private:
    CheckItem* show_ = nullptr;
    EditField* x_ = nullptr;
    EditField* y_ = nullptr;
};
