#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Timer.h"
#include "gui/AnimatedForm.h"
#include "gui/GridModel.h"
#include "gui/TextBox.h"

class GridPanel;
class ListPanel;
class VornixManager;

// The clock the call screens count a call's duration by: the GUI loop's,
// else the process's.
std::int64_t CallClockMs();
// Minutes and seconds of a call that lasted ms ("05:07", "123:45").
String CallDurationText(std::int64_t ms);

// The screen of a voice call while it is placed, runs and has just ended:
// on its Info tab the animated call picture, the state line (calling,
// duration, ended) and a text the owner fills, and once the call is established a DTMF
// keypad on a second tab. Its soft keys send the owner's hang-up, redial and
// back commands; it switches the loudspeaker and the call volume itself
// through the engine. The owner drives it with setState. GUI thread only.
//
//   setState(1) calling -> 2 accepted -> 3 established -> 0 ended
//        (a call may end from any state; 0 shows 604 or 606)
class CallForm : public AnimatedForm, public GridModel {
  public:
    static constexpr int Ended = 0;
    static constexpr int Calling = 1;
    static constexpr int Accepted = 2;
    static constexpr int Established = 3;

    // Commands the form handles itself.
    static constexpr int ApplyVolume = 253;
    static constexpr int OpenVolumeMenu = 254;
    static constexpr int ToggleLoudspeaker = 255;
    static constexpr int KeypadTap = 101503;
    static constexpr int KeypadFire = 101504;

    static constexpr int DurationTimer = 575;
    static constexpr int VolumeMessageTimer = 961;
    static constexpr int KeyColour = 0x026620;

    // A command of 0 is not sent (back 0: the form goes back itself).
    CallForm(FormManager* formManager, VornixManager* engine, const String& title,
             CommandListener* target, int backCommand, int hangUpCommand, int redialCommand,
             int dtmfCommand, int loudspeakerCommand);
    ~CallForm() override;

    void setState(int state);
    int state() const { return state_; }
    // A text (not an empty one) counts as a message shown.
    void setStatusText(const String& text);
    String statusText() const { return info_.getText(); }
    // The last DTMF key sent; 0 when the last key was none.
    int lastDtmfKey() const { return lastDtmfKey_; }
    // Minutes and seconds of the established call ("05:07", "123:45");
    // empty before it was established.
    String durationText() const;
    String stateLine() const { return stateLine_.getText(); }
    const String& typedKeys() const { return typedKeys_; }
    bool onDtmfTab() const;
    GridPanel* keypad() const;
    int pressedCell() const { return pressedCell_; }

    static int dtmfKeyAt(int index);
    static int dtmfIndexOf(int key);

    // Form
    void keyPressed(int key) override;
    void keyEvent(int type, int key) override;
    void penUp(int x, int y) override;
    int onCommand(int id) override;
    void onSelectionChanged(WidgetHost* panel) override;
    void onTimer(int baseId, std::int64_t instance) override;

    // GridModel: the keypad
    int cellCount(int width, int height) override { return 12; }
    int columnCount() override { return 3; }
    int cellWidth() override;
    int cellHeight() override;
    Image* cellImage(int index, int count) override;

  private:
    std::int64_t now() const;
    // The send path of a DTMF key: command, typed keys, status bar.
    void sendDtmf(int key);
    void showTypedKeys();
    void selectTab(int index);
    void showVolumeMenu();
    void labelLoudspeaker();

    VornixManager* engine_;
    CommandListener* target_;
    int backCommand_;
    int hangUpCommand_;
    int redialCommand_;
    int dtmfCommand_;
    int loudspeakerCommand_;  // kept for the owner
    String title_;
    int state_ = Ended;
    // Whether setState ran once: a form made for an answered call starts
    // ended, and a call that ends before its acceptance must still show it.
    bool stateShown_ = false;
    std::int64_t startMs_ = 0;
    std::int64_t endMs_ = 0;
    TextBox stateLine_;
    TextBox info_;
    // Whichever of the two is not the form's content panel.
    std::unique_ptr<ListPanel> spare_;
    ListPanel* infoPanel_ = nullptr;
    GridPanel* keypad_ = nullptr;
    int lastDtmfKey_ = 0;
    String typedKeys_{" "};
    int pressedCell_ = -1;
    Timer durationTimer_;
    Timer volumeTimer_;
};
