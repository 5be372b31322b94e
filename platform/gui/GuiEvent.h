#pragma once

#include <cstdint>
#include <string>

// Key codes that the window backends put into key events: the arrows, the
// centre (fire) key, the two soft keys, Talk, End and Back. Digits, '#' and
// '*' arrive as their character codes.
namespace GuiKey {
constexpr int Up = 1;
constexpr int Left = 2;
constexpr int Right = 5;
constexpr int Down = 6;
constexpr int Fire = 8;
constexpr int Talk = -1;
constexpr int End = -2;
constexpr int SoftLeft = -6;
constexpr int SoftRight = -7;
// The Back key (Escape on a desktop keyboard); the toolkit treats it like the
// handheld's Back button.
constexpr int Back = 27;
constexpr int Pound = '#';
constexpr int Star = '*';
// The alternative select (F5 on a desktop keyboard) and a further
// navigation key (F6); the keyboard's volume keys (F7 and F8 as well, for
// keyboards without them).
constexpr int AltSelect = -13;
constexpr int Navigation = -100103;
constexpr int VolumeUp = -100102;
constexpr int VolumeDown = -100101;
// Editing keys of a desktop keyboard; only an active text entry takes them.
constexpr int Home = 1001;
constexpr int LineEnd = 1002;
constexpr int Delete = 1003;
constexpr int SelectAll = 1004;  // Ctrl+A
constexpr int Copy = 1005;       // Ctrl+C, Ctrl+Insert
constexpr int Cut = 1006;        // Ctrl+X, Shift+Delete
constexpr int Paste = 1007;      // Ctrl+V, Shift+Insert
constexpr bool isEditing(int key) {
    return key >= Home && key <= Paste;
}
}  // namespace GuiKey

// One input or window event taken from a window backend. Digits, '*' and '#'
// typed on a keyboard come twice, as a KeyDown (the keypad handset's way) and
// in a Text event (the touch-screen handset's way); the toolkit takes the one
// its device type uses. Backspace comes as the typed character 8.
struct GuiEvent {
    enum class Type {
        KeyDown,   // key, repeat
        KeyUp,     // key
        Text,      // text: one or more typed characters, UTF-16
        Compose,   // text: what an input method is composing (empty: done), x: its cursor
        PenDown,   // x, y in client pixels
        PenMove,   // x, y; only while the pen (mouse button, finger) is down
        PenUp,     // x, y
        Expose,    // the window needs painting
        Resize,    // width, height: the new client (paint buffer) size
        Wake,      // wake() was called, possibly from another thread
        Activate,  // requestActivate() was called: bring the window forward
        Quit,      // the user closed the window
    };

    Type type = Type::Wake;
    int key = 0;
    bool repeat = false;  // a held key's automatic repeat
    bool shift = false;   // Shift was held with the key
    std::u16string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    static GuiEvent keyDown(int key, bool repeat = false, bool shift = false) {
        GuiEvent e;
        e.type = Type::KeyDown;
        e.key = key;
        e.repeat = repeat;
        e.shift = shift;
        return e;
    }
    static GuiEvent compose(std::u16string text, int cursor) {
        GuiEvent e;
        e.type = Type::Compose;
        e.text = std::move(text);
        e.x = cursor;
        return e;
    }
    static GuiEvent keyUp(int key) {
        GuiEvent e;
        e.type = Type::KeyUp;
        e.key = key;
        return e;
    }
    static GuiEvent typed(std::u16string text) {
        GuiEvent e;
        e.type = Type::Text;
        e.text = std::move(text);
        return e;
    }
    static GuiEvent pen(Type type, int x, int y) {
        GuiEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        return e;
    }
    static GuiEvent resize(int width, int height) {
        GuiEvent e;
        e.type = Type::Resize;
        e.width = width;
        e.height = height;
        return e;
    }
    static GuiEvent of(Type type) {
        GuiEvent e;
        e.type = type;
        return e;
    }
};
