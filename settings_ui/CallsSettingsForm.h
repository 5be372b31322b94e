#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

class Button;
class ConnectivityTestForm;

// The codec asked for when a call is placed or accepted and the ring volume
// of incoming calls. The remote diagnostic log's switch and the button that
// opens the connectivity test are built hidden and appear once the user
// presses '9' or taps the bottom-right fifth of the screen; the start-up
// reads the switch, so a change applies from the next start.
class CallsSettingsForm : public SettingsPage {
  public:
    static constexpr int RevealKey = 57;  // '9'
    static constexpr int ConnectivityTestCommand = 253;

    CallsSettingsForm(FormManager* formManager, SettingsOwner* owner);
    ~CallsSettingsForm() override;

    int onCommand(int id) override;

    void keyPressed(int key) override;
    void penDown(int x, int y) override;

    bool hiddenRowsShown() const { return revealed_; }
    // The connectivity test opened last from this page; null before.
    ConnectivityTestForm* connectivityTest() const { return connectivityTest_.get(); }
    // Whether a press at (x, y) of a screen of that size lies in the corner
    // that reveals the hidden rows: right of four fifths of the width (not on
    // it), at or below four fifths of the height.
    static bool inRevealCorner(int x, int y, int width, int height);

  protected:
    void store() override;

  private:
    void reveal();
    void openConnectivityTest();

    ChoiceList* codec_ = nullptr;
    Slider* ringVolume_ = nullptr;
    CheckItem* remoteLog_ = nullptr;  // owned; a content row once revealed
    Button* testButton_ = nullptr;    // owned; a content row once revealed
    std::unique_ptr<ConnectivityTestForm> connectivityTest_;
    bool revealed_ = false;
};
