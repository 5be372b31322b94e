#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// The codec asked for when a call is placed or accepted and the ring volume
// of incoming calls. The remote diagnostic log's switch is built hidden and
// appears once the user presses '9' or taps the bottom-right fifth of the
// screen; the start-up reads it, so a change applies from the next start.
class CallsSettingsForm : public SettingsPage {
  public:
    static constexpr int RevealKey = 57;  // '9'

    CallsSettingsForm(FormManager* formManager, SettingsOwner* owner);

    void keyPressed(int key) override;
    void penDown(int x, int y) override;

    bool hiddenRowsShown() const { return revealed_; }
    // Whether a press at (x, y) of a screen of that size lies in the corner
    // that reveals the hidden rows: right of four fifths of the width (not on
    // it), at or below four fifths of the height.
    static bool inRevealCorner(int x, int y, int width, int height);

  protected:
    void store() override;

  private:
    void reveal();

    ChoiceList* codec_ = nullptr;
    Slider* ringVolume_ = nullptr;
    CheckItem* remoteLog_ = nullptr;  // owned; a content row once revealed
    bool revealed_ = false;
};
