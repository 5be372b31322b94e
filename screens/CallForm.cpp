/*
 * Runs the screen of a voice call as a small state machine: setState picks the title icon,
 * picture, state line, soft keys and tabs, while two timers refresh the duration and clear the
 * volume message. The info rows and the keypad take turns as the form's content; the panel not
 * shown waits in spare_, and choosing a tab swaps them. A DTMF key, pressed or picked on the
 * keypad, ends in sendDtmf, which sends the owner a command and leaves the key in lastDtmfKey_.
 * Durations come from startMs_ and endMs_, where 0 means not reached.
 */
#include "screens/CallForm.h"

#include "calls/VornixManager.h"
#include "foundation/EventLoop.h"
#include "foundation/GuiThread.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/GridPanel.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "screens/CallVolume.h"

namespace {

constexpr int HangUpText = 474;
constexpr int BackText = 1;
constexpr int RedialText = 556;
constexpr int VolumeText = 479;
constexpr int CallingText = 605;
constexpr int EndedText = 604;
constexpr int NotConnectedText = 606;

constexpr int CallingIcon = 176;
constexpr int AcceptedIcon = 177;
constexpr int EstablishedIcon = 175;
constexpr int FirstFrame = 40;
constexpr int LastFrame = 43;
constexpr int InfoIcon = 195;
constexpr int DtmfIcon = 196;
constexpr int KeyImage = 183;  // the '0' key: the size of every cell
// Distance from a key's picture to its pressed one: digits 183 to 192 become 197 to 206, and 193
// and 194 become 207 and 208, past the tab icons 195 and 196.
constexpr int PressedShift = 14;

// In cell order, three to a row, so an index here is also a keypad cell: cell 10 is '0'. The
// literal's closing zero is a thirteenth element, which is why the lookups stop at 12.
constexpr char Keys[] = "123456789*0#";

String TwoDigits(std::int64_t value) {
    String text = value < 10 ? String("0") : String();
    return text + static_cast<int>(value);
}

}  // namespace

std::int64_t CallClockMs() {
    EventLoop* loop = EventLoop::current();
    return loop != nullptr ? loop->clock().nowMs() : Clock::monotonic().nowMs();
}

// Minutes are not folded into hours and a started second is dropped: 3725999 ms are 3725 s, shown
// as "62:05".
String CallDurationText(std::int64_t ms) {
    const std::int64_t seconds = ms / 1000;
    return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

CallForm::CallForm(FormManager* formManager, VornixManager* engine, const String& title,
                   CommandListener* target, int backCommand, int hangUpCommand, int redialCommand,
                   int dtmfCommand, int loudspeakerCommand)
    : AnimatedForm(formManager),
      engine_(engine),
      target_(target),
      backCommand_(backCommand),
      hangUpCommand_(hangUpCommand),
      redialCommand_(redialCommand),
      dtmfCommand_(dtmfCommand),
      loudspeakerCommand_(loudspeakerCommand),
      title_(title) {
    setCommandListener(target);
    setHeaderVisible(true);
    getHeader()->addTab("Info", GetImage(InfoIcon), nullptr, 2, false);
    infoPanel_ = getContentPanel();

    auto keypad = std::make_unique<GridPanel>();
    keypad->init(this, ScreenWidth(), contentHeight(), this);
    keypad->setSelectOnFirstTap(false);
    keypad->setShowSelection(true);
    keypad->setCommand(WidgetEvent::Click, KeypadTap);
    keypad->setCommand(WidgetEvent::Fire, KeypadFire);
    keypad->setCommand(WidgetEvent::AltSelect, KeypadFire);
    // A plain pointer that stays valid while ownership of the panel moves between spare_ and the
    // form.
    keypad_ = keypad.get();
    spare_ = std::move(keypad);

    setTitle(title_, nullptr);
    setPicture(GetImage(FirstFrame));
    // The picture stays the first row; the state line and the owner's text
    // follow it.
    stateLine_.init(this, String(), getBoldFont(), 1, true);
    stateLine_.setBordered(false);
    info_.initWithHostFont(this, String(), 1, false);
    addContent(&stateLine_);
    addContent(&info_);
    setSoftKeyText(hangUpCommand_, HangUpText, SoftKeyKind::Cancel);
}

CallForm::~CallForm() {
    durationTimer_.stop();
    volumeTimer_.stop();
    // The rows can be removed by index only from the info panel, so it must be the content again
    // first; the keypad is then in spare_ and goes while the form, its model, is still whole.
    if (getContentPanel() != infoPanel_) {
        spare_ = replaceContentPanel(std::move(spare_));
    }
    spare_.reset();  // the keypad
    // From the last row down: with row 1 gone first, info_ would slide from 2 to 1. Both boxes are
    // members, so they leave the panel before they are destroyed.
    removeContent(2);
    removeContent(1);
}

std::int64_t CallForm::now() const {
    return CallClockMs();
}

void CallForm::setState(int state) {
    AssertGuiThread();
    if (state == state_ && stateShown_) {
        return;
    }
    state_ = state;
    stateShown_ = true;
    switch (state) {
        case Calling: {
            setTitle(title_, GetImage(CallingIcon));
            setSoftKey(0, String(), SoftKeyKind::Command);
            setSoftKeyText(hangUpCommand_, HangUpText, SoftKeyKind::Cancel);
            // A start of 0 marks a call not established: durationText stays empty, and a call that
            // ends now shows the not-connected text.
            startMs_ = 0;
            endMs_ = 0;
            stateLine_.setText(GetLangString(CallingText));
            std::vector<Image*> frames;
            for (int id = FirstFrame; id <= LastFrame; ++id) {
                frames.push_back(GetImage(id));
            }
            startAnimation(frames, 400);
            break;
        }
        // Only the title icon changes; the animation and the calling text run on until the call is
        // established.
        case Accepted:
            setTitle(title_, GetImage(AcceptedIcon));
            break;
        case Established:
            stopAnimation();
            setTitle(title_, GetImage(EstablishedIcon));
            setPicture(GetImage(LastFrame));
            setSoftKeyText(hangUpCommand_, HangUpText, SoftKeyKind::Cancel);
            labelLoudspeaker();
            // Set before durationText reads it, which returns an empty string while the start is
            // 0.
            startMs_ = now();
            stateLine_.setText(durationText());
            durationTimer_.start(this, DurationTimer, 1000, 1000);
            // The count keeps a second pass through Established from adding another keypad tab.
            if (getHeader()->count() == 1) {
                // Sorted after the Info tab, which the call starts on: the
                // keypad is one step to the right.
                getHeader()->addTab("DTMF", GetImage(DtmfIcon), nullptr, 3, false);
            }
            break;
        // Every value but 1, 2 and 3 ends the call. startMs_ is left alone, as it tells an ended
        // call from one never connected.
        default:
            durationTimer_.stop();
            endMs_ = now();
            stateLine_.setText(GetLangString(startMs_ != 0 ? EndedText : NotConnectedText));
            stopAnimation();
            setPicture(GetImage(FirstFrame));
            if (redialCommand_ > 0) {
                setSoftKeyText(redialCommand_, RedialText, SoftKeyKind::Command);
            } else {
                setSoftKey(0, String(), SoftKeyKind::Command);
            }
            setSoftKeyText(backCommand_ != 0 ? backCommand_ : ToolkitCommand::GoBack, BackText,
                           SoftKeyKind::Cancel);
            setTitle(title_, nullptr);
            // Info is selected while the DTMF tab still exists, so that the tab removed is not the
            // selected one. The typed keys go back to their initial single blank for the next
            // call.
            if (getHeader()->count() == 2) {
                selectTab(getHeader()->indexOf("Info", nullptr));
                getHeader()->remove(getHeader()->indexOf("DTMF", nullptr));
                typedKeys_ = " ";
            }
            break;
    }
    RepaintIfCurrent(this);
}

void CallForm::setStatusText(const String& text) {
    AssertGuiThread();
    info_.setText(text);
    if (!text.isEmpty()) {
        countMessage();
    }
    RepaintIfCurrent(this);
}

String CallForm::durationText() const {
    if (startMs_ == 0) {
        return String();
    }
    // The present time stands in for the end while the call runs. Once endMs_ is set the result is
    // fixed: 10000 to 75000 stays "01:05" until Calling clears both.
    return CallDurationText((endMs_ != 0 ? endMs_ : now()) - startMs_);
}

int CallForm::dtmfKeyAt(int index) {
    return index >= 0 && index < 12 ? Keys[index] : 0;
}

int CallForm::dtmfIndexOf(int key) {
    for (int i = 0; i < 12; ++i) {
        if (Keys[i] == key) {
            return i;
        }
    }
    return -1;
}

// Told from ownership, not from the selected tab: if spare_ does not hold the keypad, the form
// does. This lets onSelectionChanged see whether the panels still have to be swapped.
bool CallForm::onDtmfTab() const {
    return keypad_ != nullptr && spare_.get() != keypad_;
}

GridPanel* CallForm::keypad() const {
    return keypad_;
}

void CallForm::keyPressed(int key) {
    // Runs whatever command the right soft key holds at the moment, so the key follows the call's
    // state without a test here.
    if (key == KeyCode::End) {
        onCommand(getFormSoftKeys().getCommand(FormSoftKeys::Right));
        RepaintIfCurrent(this);
        return;
    }
    // A true result means the volume has already been changed. The test comes before the menu
    // check, so volume keys work with a menu open too.
    if (StepCallVolume(key)) {
        setStatusColored(GetLangString(VolumeText) + ": " + callVolume, KeyColour);
        volumeTimer_.start(this, VolumeMessageTimer, 2000, 0);
        RepaintIfCurrent(this);
        return;
    }
    if (!isMenuOpen() && !isSubmenuOpen()) {
        // Any key that gets this far clears the last DTMF key; sendDtmf sets it again if this one
        // is sent.
        lastDtmfKey_ = 0;
        int index = dtmfIndexOf(key);
        if (index >= 0 && onDtmfTab() && dtmfCommand_ > 0) {
            sendDtmf(key);
            keypad_->setSelectedCell(index);
            RepaintIfCurrent(this);
            return;
        }
        // The volume menu, which no soft key opens: Fire on the Info tab of
        // an established call.
        if (key == KeyCode::Fire && state_ == Established && !onDtmfTab()) {
            onCommand(OpenVolumeMenu);
            RepaintIfCurrent(this);
            return;
        }
    }
    AnimatedForm::keyPressed(key);
}

void CallForm::keyEvent(int type, int key) {
    if (isMenuOpen() || isSubmenuOpen() || (key != KeyCode::Left && key != KeyCode::Right)) {
        AnimatedForm::keyEvent(type, key);
        return;
    }
    bool pressed = type == ListPanel::KeyPressedType;
    Widget* to = getHeader();
    if (onDtmfTab()) {
        // Left and Right move within the keypad until its outer column, where a fresh press goes
        // to the tab strip instead. Cell 3 ('4') is in column 0, so Left leaves; cell 4 ('5') is
        // in column 1 and stays. A repeat never leaves, so holding the key down does not change
        // the tab.
        int column = keypad_->getSelectedCell() % 3;
        bool leaves = pressed && ((key == KeyCode::Left && column == 0) ||
                                  (key == KeyCode::Right && column == 2));
        if (!leaves) {
            to = keypad_;
        }
    }
    pressed ? to->keyPressed(key) : to->keyRepeated(key);
}

void CallForm::penUp(int x, int y) {
    // cellImage chooses the picture by pressedCell_, so setSize follows each change of it, here
    // and in onCommand.
    if (pressedCell_ >= 0) {
        pressedCell_ = -1;
        keypad_->setSize(keypad_->getWidth(), contentHeight());
    }
    AnimatedForm::penUp(x, y);
}

void CallForm::sendDtmf(int key) {
    // Must be set before the command goes out: onCommand carries only the id, and the owner reads
    // the key from lastDtmfKey().
    lastDtmfKey_ = key;
    if (target_ != nullptr) {
        target_->onCommand(dtmfCommand_);
    }
    typedKeys_ += static_cast<String::Unit>(key);
    showTypedKeys();
}

void CallForm::showTypedKeys() {
    setStatusColored(typedKeys_, KeyColour);
}

int CallForm::onCommand(int id) {
    switch (id) {
        case ToggleLoudspeaker:
            SwitchLoudspeaker();
            labelLoudspeaker();
            RepaintIfCurrent(this);
            return 0;
        case OpenVolumeMenu:
            showVolumeMenu();
            return 0;
        case ApplyVolume: {
            // Row 0 of the menu is the loudspeaker, rows 1 to 11 are 100% down to 0%: row 3 gives
            // (11 - 3) * 10 = 80.
            int i = getMenu()->selectedIndex();
            if (i >= 1 && i <= 11) {
                callVolume = (11 - i) * 10;
                VornixManager::SetVolume(callVolume);
            }
            return 0;
        }
        case KeypadTap:
        case KeypadFire: {
            int cell = keypad_->getSelectedCell();
            int key = dtmfKeyAt(cell);
            lastDtmfKey_ = key;
            // A cell outside the keypad gives key 0, which clears lastDtmfKey_ and sends nothing.
            if (dtmfCommand_ > 0 && key != 0) {
                sendDtmf(key);
            }
            // Only a tap shows the pressed picture, since penUp is what takes it back; KeypadFire
            // has no such end.
            if (id == KeypadTap && cell != pressedCell_) {
                pressedCell_ = cell;
                keypad_->setSize(keypad_->getWidth(), contentHeight());
            }
            RepaintIfCurrent(this);
            return 0;
        }
        default:
            return AnimatedForm::onCommand(id);
    }
}

void CallForm::onSelectionChanged(WidgetHost* panel) {
    if (panel != getHeader()) {
        return;
    }
    bool dtmf = getHeader()->selectedIndex() == getHeader()->indexOf("DTMF", nullptr);
    // The swap is a toggle, so it runs only when tab and panel disagree; a second one for the same
    // tab would bring the old panel back. The panel replaced is returned and becomes the new
    // spare_.
    if (dtmf != onDtmfTab()) {
        spare_ = replaceContentPanel(std::move(spare_));
    }
    if (dtmf) {
        showTypedKeys();
    } else {
        setStatus(String());
    }
    RepaintIfCurrent(this);
}

void CallForm::selectTab(int index) {
    getHeader()->select(index, true);
}

void CallForm::showVolumeMenu() {
    MenuPanel* menu = getMenu();
    // Emptied first, because ApplyVolume works from the row index and old rows would shift it.
    menu->clear();
    auto add = [&](int command, const String& caption, int hotkey, bool separator) {
        AddButton(menu, command, caption, false, hotkey, separator, nullptr);
    };
    add(ToggleLoudspeaker, GetLangString(LoudspeakerLabel()), '#', true);
    // One hotkey for each row: '*' is 100%, '9' is 90%, down to '0' for 0%.
    const char hotkeys[] = "*9876543210";
    for (int i = 0; i < 11; ++i) {
        add(ApplyVolume, String() + (100 - 10 * i) + "%", hotkeys[i], false);
    }
    showMenu(true, 0, 0);
}

void CallForm::labelLoudspeaker() {
    setSoftKeyText(ToggleLoudspeaker, LoudspeakerLabel(), SoftKeyKind::Command);
}

void CallForm::onTimer(int baseId, std::int64_t instance) {
    if (baseId == DurationTimer) {
        String text = durationText();
        // Calling sets the start to 0 without stopping this timer, so a tick may find no duration;
        // the calling text then stays.
        if (!text.isEmpty()) {
            stateLine_.setText(text);
        }
        RepaintIfCurrent(this);
    } else if (baseId == VolumeMessageTimer) {
        setStatus(String());
        RepaintIfCurrent(this);
    } else {
        AnimatedForm::onTimer(baseId, instance);
    }
}

// A cell is image 183 and a third of it more (keys only) or a half (touch
// screen); at least a pixel, as the grid needs.
int CallForm::cellWidth() {
    Image* key = GetImage(KeyImage);
    int w = key != nullptr ? key->width() : 0;
    return std::max(1, w + (isNotSmartphone() ? w / 2 : w / 3));
}

// Integer division rounds the margin down: a height of 40 gives 60 with the half and 53 with the
// third. A missing image gives 1.
int CallForm::cellHeight() {
    Image* key = GetImage(KeyImage);
    int h = key != nullptr ? key->height() : 0;
    return std::max(1, h + (isNotSmartphone() ? h / 2 : h / 3));
}

Image* CallForm::cellImage(int index, int count) {
    int key = dtmfKeyAt(index);
    if (key == 0) {
        return nullptr;
    }
    // Digits are numbered from image 183: '5' is 188, and 202 while pressed.
    int id = key == '*' ? 193 : key == '#' ? 194 : KeyImage + (key - '0');
    return GetImage(index == pressedCell_ ? id + PressedShift : id);
}
