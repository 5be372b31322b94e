#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// The text size of the forms, the contact list, the chat view and the menus.
// The main form and the settings menu are measured again at once.
class FontsSettingsForm : public SettingsPage {
  public:
    // The size codes stored: small, medium, large.
    static constexpr int SmallCode = 8;
    static constexpr int MediumCode = 0;
    static constexpr int LargeCode = 16;

    FontsSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;
    void applyNow() override;

  private:
    ChoiceList* addSizeList(int captionId, int32_t code);

    ChoiceList* defaultFont_ = nullptr;
    ChoiceList* rosterFont_ = nullptr;
    ChoiceList* chatFont_ = nullptr;
    ChoiceList* menuFont_ = nullptr;
};
