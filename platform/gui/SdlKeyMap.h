#pragma once

#include <cstdint>
#include <span>

// Desktop keys to the toolkit's key codes, from one table: the arrows, Enter
// (fire), F1 and F2 (the soft keys), F3 (Talk), F4 (End), Escape (Back), the
// digits of both rows and '*' and '#' (also Shift+8 and Shift+3), the volume
// keys (F7 and F8 too), Backspace, and the editing keys of a text entry.
// keycode and modifiers are SDL's values; 0 for a key the toolkit does not
// take.
namespace SdlKeyMap {

// Backspace: no key code of the toolkit, which takes it as the typed
// character 8.
constexpr int Backspace = 0x100008;

// What a row asks to be held with its key.
enum class Held : uint8_t { Any, NoShift, Shift, Ctrl };

// A row of the table: SDL's keycode and what is held with it, the toolkit's
// code it gives, and the X server's name of the key (its keysym) that a
// desktop keyboard presses for it; null where an X server has none.
struct DesktopKey {
    int32_t key;
    Held held;
    int code;
    const char* keysym;
};

// Every row: the device's keys first, each under the key a desktop keyboard
// has for it before its other keys; then the editing keys.
std::span<const DesktopKey> desktopKeys();

int keyCode(int32_t keycode, uint16_t modifiers);

}  // namespace SdlKeyMap
