#pragma once

#include <cstdint>

// Desktop keys to the toolkit's key codes: the arrows, Enter (fire), F1 and
// F2 (the soft keys), F3 (Talk), F4 (End), Escape (Back), the digits of both
// rows and '*' and '#' (also Shift+8 and Shift+3). keycode and modifiers are
// SDL's values; 0 for a key the toolkit does not take.
namespace SdlKeyMap {
int keyCode(int32_t keycode, uint16_t modifiers);
}
