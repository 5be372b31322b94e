#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// Volume and vibration of the notice sounds and of the message sound in an
// open chat; the sounds read them each time they play.
class SoundsSettingsForm : public SettingsPage {
  public:
    SoundsSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;

  private:
    Slider* popupVolume_ = nullptr;
    CheckItem* popupVibrate_ = nullptr;
    Slider* chatVolume_ = nullptr;
    CheckItem* chatVibrate_ = nullptr;
};
