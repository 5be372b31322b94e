#include "platform/gui/SdlKeyMap.h"

#include <SDL.h>

#include "platform/gui/GuiEvent.h"

int SdlKeyMap::keyCode(int32_t keycode, uint16_t modifiers) {
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    if (ctrl) {
        switch (keycode) {
            case SDLK_a:
                return GuiKey::SelectAll;
            case SDLK_c:
            case SDLK_INSERT:
                return GuiKey::Copy;
            case SDLK_x:
                return GuiKey::Cut;
            case SDLK_v:
                return GuiKey::Paste;
            default:
                break;
        }
    }
    switch (keycode) {
        case SDLK_HOME:
            return GuiKey::Home;
        case SDLK_END:
            return GuiKey::LineEnd;
        case SDLK_DELETE:
            return shift ? GuiKey::Cut : GuiKey::Delete;
        case SDLK_INSERT:
            return shift ? GuiKey::Paste : 0;
        case SDLK_UP:
            return GuiKey::Up;
        case SDLK_LEFT:
            return GuiKey::Left;
        case SDLK_RIGHT:
            return GuiKey::Right;
        case SDLK_DOWN:
            return GuiKey::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return GuiKey::Fire;
        case SDLK_F1:
            return GuiKey::SoftLeft;
        case SDLK_F2:
            return GuiKey::SoftRight;
        case SDLK_F3:
            return GuiKey::Talk;
        case SDLK_F4:
            return GuiKey::End;
        case SDLK_F5:
            return GuiKey::AltSelect;
        case SDLK_F6:
            return GuiKey::Navigation;
        case SDLK_VOLUMEUP:
        case SDLK_F8:
            return GuiKey::VolumeUp;
        case SDLK_VOLUMEDOWN:
        case SDLK_F7:
            return GuiKey::VolumeDown;
        case SDLK_ESCAPE:
            return GuiKey::Back;
        case SDLK_ASTERISK:
        case SDLK_KP_MULTIPLY:
            return GuiKey::Star;
        case SDLK_HASH:
        case SDLK_KP_HASH:
            return GuiKey::Pound;
        case SDLK_KP_0:
            return '0';
        default:
            break;
    }
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) {
        return '1' + (keycode - SDLK_KP_1);
    }
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        if (shift && keycode == SDLK_8) {
            return GuiKey::Star;
        }
        if (shift && keycode == SDLK_3) {
            return GuiKey::Pound;
        }
        return shift ? 0 : keycode;
    }
    return 0;
}
