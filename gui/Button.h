#pragma once

#include "gui/Label.h"

class Image;
class MenuPanel;

// A menu or list item: a Label with an optional keypad hotkey (and its icon
// on a keys-only device), an optional submenu arrow and an optional etched
// separator under it. A tap clicks it whether or not it is drawn selected.
class Button : public Label {
  public:
    void penDown(int x, int y) override { Widget::penDown(x, y); }
    // Right on an item with an arrow fires Fire (it opens the submenu).
    void keyPressed(int key) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return labelHeight_ + (separator_ ? separatorHeight_ : 0); }
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::Button || Label::isKindOf(typeId);
    }

    // hotkey: '0'-'9', '*', '#' or 0 for none. icon is replaced by the arrow
    // when hasArrow.
    void init(WidgetHost* host, int command, const String& caption, bool hasArrow, int hotkey,
              bool separator, Image* icon);
    int getCommand() const { return command_; }
    using Widget::getCommand;
    bool getHasArrow() const { return hasArrow_; }
    int getHotkey() const { return hotkey_; }
    int getNaturalWidth() const { return naturalWidth_; }
    // The canvas y translation at the last paint.
    int getPaintedY() const { return paintedY_; }

  private:
    int32_t naturalWidth_ = 0;
    int32_t command_ = 0;
    bool hasArrow_ = false;
    int32_t hotkey_ = 0;
    bool separator_ = false;
    int32_t separatorHeight_ = 6;
    int32_t paintedY_ = 0;
};

// The picture of a keypad hotkey on a keys-only device; null on a touch
// device and for characters other than '0'-'9', '*' and '#'.
Image* HotkeyIcon(int character);

// Makes an item of the menu panel: clicking it or pressing Fire (or the
// alternative select) on it sends the panel's menu command. Returns the item.
Button* AddButton(MenuPanel* panel, int command, const String& caption, bool hasArrow, int hotkey,
                  bool separator, Image* icon);
// The same with the caption given by its language-string id and no icon.
Button* AddButtonById(MenuPanel* panel, int command, int stringId);
Button* AddButtonByIdKey(MenuPanel* panel, int command, int stringId, int hotkey);
Button* AddButtonByIdArrowKey(MenuPanel* panel, int command, int stringId, bool hasArrow,
                              int hotkey);
Button* AddButtonByIdKeySep(MenuPanel* panel, int command, int stringId, int hotkey,
                            bool separator);
Button* AddButtonByIdFull(MenuPanel* panel, int command, int stringId, bool hasArrow, int hotkey,
                          bool separator);
