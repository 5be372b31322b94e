#pragma once

#include "gui/ListPanel.h"

// The pop-up menu (and submenu) of a form: a framed, wrapping list of Button
// items that all send one menu command; the form then reads the chosen
// item's own command. A keypad key chooses the first item with that hotkey.
// Owns its items.
class MenuPanel : public ListPanel {
  public:
    void keyPressed(int key) override;
    void paint(Canvas& canvas, bool focused) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::MenuPanel || ListPanel::isKindOf(typeId);
    }

    void init(WidgetHost* host, int width, int height, int menuCommand) override;
    int getMenuCommand() const { return menuCommand_; }
    // The widest item's natural width plus the side paddings.
    int preferredWidth() const;

    static constexpr int Background = 0xD6D9E5;

  private:
    using ListPanel::init;
    int32_t menuCommand_ = 0;
};
