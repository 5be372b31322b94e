/*
 * Turns an SDL keycode and its modifier bits into one of the toolkit's key codes by scanning a
 * single constant table, and hands the same table out for others to read. A key can stand in
 * several rows that differ in what must be held with it, so the keycode alone does not settle the
 * result. The scans are linear and stop at the first row that fits, which makes row order matter
 * wherever two rows could fit the same press. Nothing here changes at run time, so calls need no
 * set-up and no order.
 */
#include "platform/gui/SdlKeyMap.h"

#include <SDL.h>

#include "platform/gui/GuiEvent.h"

namespace {

using SdlKeyMap::DesktopKey;
using SdlKeyMap::Held;

// A US keyboard on an X server gives '*' and '#' as Shift+8 and Shift+3:
// SDL names the key under them, with Shift held.
const DesktopKey kTable[] = {
    {SDLK_UP, Held::Any, GuiKey::Up, "Up"},
    {SDLK_DOWN, Held::Any, GuiKey::Down, "Down"},
    {SDLK_LEFT, Held::Any, GuiKey::Left, "Left"},
    {SDLK_RIGHT, Held::Any, GuiKey::Right, "Right"},
    {SDLK_RETURN, Held::Any, GuiKey::Fire, "Return"},
    {SDLK_F1, Held::Any, GuiKey::SoftLeft, "F1"},
    {SDLK_F2, Held::Any, GuiKey::SoftRight, "F2"},
    {SDLK_ESCAPE, Held::Any, GuiKey::Back, "Escape"},
    {SDLK_BACKSPACE, Held::Any, SdlKeyMap::Backspace, "BackSpace"},
    {SDLK_0, Held::NoShift, '0', "0"},
    {SDLK_1, Held::NoShift, '1', "1"},
    {SDLK_2, Held::NoShift, '2', "2"},
    {SDLK_3, Held::NoShift, '3', "3"},
    {SDLK_4, Held::NoShift, '4', "4"},
    {SDLK_5, Held::NoShift, '5', "5"},
    {SDLK_6, Held::NoShift, '6', "6"},
    {SDLK_7, Held::NoShift, '7', "7"},
    {SDLK_8, Held::NoShift, '8', "8"},
    {SDLK_9, Held::NoShift, '9', "9"},
    {SDLK_8, Held::Shift, GuiKey::Star, "asterisk"},
    {SDLK_3, Held::Shift, GuiKey::Pound, "numbersign"},
    {SDLK_F3, Held::Any, GuiKey::Talk, "F3"},
    {SDLK_F4, Held::Any, GuiKey::End, "F4"},
    {SDLK_F5, Held::Any, GuiKey::AltSelect, "F5"},
    {SDLK_F6, Held::Any, GuiKey::Navigation, "F6"},
    {SDLK_F7, Held::Any, GuiKey::VolumeDown, "F7"},
    {SDLK_F8, Held::Any, GuiKey::VolumeUp, "F8"},
    {SDLK_VOLUMEDOWN, Held::Any, GuiKey::VolumeDown, "XF86AudioLowerVolume"},
    {SDLK_VOLUMEUP, Held::Any, GuiKey::VolumeUp, "XF86AudioRaiseVolume"},
    {SDLK_KP_ENTER, Held::Any, GuiKey::Fire, "KP_Enter"},
    {SDLK_ASTERISK, Held::Any, GuiKey::Star, "asterisk"},
    {SDLK_KP_MULTIPLY, Held::Any, GuiKey::Star, "KP_Multiply"},
    {SDLK_HASH, Held::Any, GuiKey::Pound, "numbersign"},
    {SDLK_KP_HASH, Held::Any, GuiKey::Pound, nullptr},
    {SDLK_KP_0, Held::Any, '0', "KP_0"},
    {SDLK_KP_1, Held::Any, '1', "KP_1"},
    {SDLK_KP_2, Held::Any, '2', "KP_2"},
    {SDLK_KP_3, Held::Any, '3', "KP_3"},
    {SDLK_KP_4, Held::Any, '4', "KP_4"},
    {SDLK_KP_5, Held::Any, '5', "KP_5"},
    {SDLK_KP_6, Held::Any, '6', "KP_6"},
    {SDLK_KP_7, Held::Any, '7', "KP_7"},
    {SDLK_KP_8, Held::Any, '8', "KP_8"},
    {SDLK_KP_9, Held::Any, '9', "KP_9"},
    {SDLK_HOME, Held::Any, GuiKey::Home, "Home"},
    {SDLK_END, Held::Any, GuiKey::LineEnd, "End"},
    {SDLK_DELETE, Held::NoShift, GuiKey::Delete, "Delete"},
    {SDLK_DELETE, Held::Shift, GuiKey::Cut, "Delete"},
    {SDLK_INSERT, Held::Shift, GuiKey::Paste, "Insert"},
    {SDLK_a, Held::Ctrl, GuiKey::SelectAll, "a"},
    {SDLK_c, Held::Ctrl, GuiKey::Copy, "c"},
    {SDLK_INSERT, Held::Ctrl, GuiKey::Copy, "Insert"},
    {SDLK_x, Held::Ctrl, GuiKey::Cut, "x"},
    {SDLK_v, Held::Ctrl, GuiKey::Paste, "v"},
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and nobody has to
// free it.
std::span<const DesktopKey> SdlKeyMap::desktopKeys() {
    return kTable;
}

// Scans the table up to twice: first the Ctrl rows when Ctrl is down, then the rest. Shift+8 skips
// the first scan, fails the NoShift row that gives '8', and ends at the Shift row that gives Star.
int SdlKeyMap::keyCode(int32_t keycode, uint16_t modifiers) {
    // KMOD_SHIFT and KMOD_CTRL each cover the left and the right key, so either one counts.
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // A shortcut with Ctrl wins over the key alone (Ctrl+Insert copies).
    if (ctrl) {
        for (const DesktopKey& row : kTable) {
            if (row.key == keycode && row.held == Held::Ctrl) {
                return row.code;
            }
        }
    }
    // Ctrl without a row of its own falls through to here, so Ctrl+Up still gives Up.
    for (const DesktopKey& row : kTable) {
        // A Ctrl row can never fit in this scan, because held is compared only with Any, Shift and
        // NoShift. That is why a plain "c" gives no key code, while Ctrl+c gives Copy.
        if (row.key == keycode &&
            (row.held == Held::Any || row.held == (shift ? Held::Shift : Held::NoShift))) {
            return row.code;
        }
    }
    return 0;
}
