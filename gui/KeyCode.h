#pragma once

#include "platform/gui/GuiEvent.h"

// The key codes that reach Screen::keyPressed and Screen::keyRepeated. Digits
// arrive as their characters '0'-'9'; on a touch device every typed character
// arrives as its UTF-16 unit (a backspace as 8, the same value as Fire).
namespace KeyCode {
constexpr int Up = GuiKey::Up;
constexpr int Left = GuiKey::Left;
constexpr int Right = GuiKey::Right;
constexpr int Down = GuiKey::Down;
constexpr int Fire = GuiKey::Fire;
constexpr int Talk = GuiKey::Talk;
constexpr int End = GuiKey::End;
constexpr int SoftLeft = GuiKey::SoftLeft;
constexpr int SoftRight = GuiKey::SoftRight;
constexpr int Pound = GuiKey::Pound;
constexpr int Star = GuiKey::Star;
constexpr int AltSelect = GuiKey::AltSelect;
constexpr int Navigation = GuiKey::Navigation;

// Keys that move or choose rather than type.
constexpr bool isNavigation(int key) {
    switch (key) {
        case Up:
        case Down:
        case Left:
        case Right:
        case Fire:
        case SoftLeft:
        case SoftRight:
        case AltSelect:
        case Navigation:
            return true;
        default:
            return false;
    }
}
}  // namespace KeyCode
