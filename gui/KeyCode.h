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
}  // namespace KeyCode
