#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// Drawing options: gradient backgrounds and, on a touch screen, the wide
// scroll bar. The drawing code reads them when it next draws.
class OtherSettingsForm : public SettingsPage {
  public:
    OtherSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;
    // The toolkit draws from its own copy of these values.
    void applyNow() override;

  private:
    CheckItem* specialEffects_ = nullptr;
    CheckItem* wideScroller_ = nullptr;  // owned; a row only on a touch screen
};
