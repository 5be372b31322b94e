#include "gui/MenuPanel.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Button.h"
#include "gui/Canvas.h"

namespace {

constexpr int NoiseSpread = 10;

bool isHotkey(int key) {
    return (key >= '0' && key <= '9') || key == '*' || key == '#';
}

}  // namespace

void MenuPanel::init(WidgetHost* host, int width, int height, int menuCommand) {
    ListPanel::init(host, width, height, 0);
    noBackground_ = true;
    setOwnsChildren(true);
    setPaddings(2, 2, 2, 2);
    setWrapAround(true);
    menuCommand_ = menuCommand;
    setSize(width, height);
    backgroundColor_ = Background;
    textColor_ = 0x000000;
    selectedTextColor_ = 0x000000;
}

void MenuPanel::keyPressed(int key) {
    if (!isHotkey(key)) {
        ListPanel::keyPressed(key);
        return;
    }
    for (int i = 0; i < count(); ++i) {
        Widget* item = get(i);
        if (item->isKindOf(WidgetType::Button) && static_cast<Button*>(item)->getHotkey() == key) {
            selectAndNotify(i);
            item->fireEvent(WidgetEvent::Fire);
            return;
        }
    }
}

void MenuPanel::paint(Canvas& canvas, bool focused) {
    auto background = static_cast<uint32_t>(backgroundColor_);
    FillNoise(canvas, 0, 0, width_, height_, background, NoiseSpread);
    ListPanel::paint(canvas, focused);
    DrawBevel(canvas, 0, 0, width_ - 1, height_ - 1, ShadeColor(background, FrameShade),
              ShadeColor(background, -FrameShade));
}

int MenuPanel::preferredWidth() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        Widget* item = get(i);
        if (item->isKindOf(WidgetType::Button)) {
            widest = std::max(widest, static_cast<Button*>(item)->getNaturalWidth());
        }
    }
    return widest + padLeft_ + padRight_;
}
