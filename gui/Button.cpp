#include "gui/Button.h"

#include <algorithm>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/GuiValues.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/Measure.h"
#include "gui/MenuPanel.h"

namespace {

constexpr int ArrowImage = 27;
constexpr int FirstDigitImage = 6;
constexpr int StarImage = 16;
constexpr int PoundImage = 17;
constexpr int MinSeparator = 6;

}  // namespace

Image* HotkeyIcon(int character) {
    if (PlatformType == PlatformPocketPC) {
        return nullptr;
    }
    if (character >= '0' && character <= '9') {
        return GetImage(FirstDigitImage + character - '0');
    }
    if (character == '*') {
        return GetImage(StarImage);
    }
    if (character == '#') {
        return GetImage(PoundImage);
    }
    return nullptr;
}

void Button::init(WidgetHost* host, int command, const String& caption, bool hasArrow, int hotkey,
                  bool separator, Image* icon) {
    TextLayout text(caption, host->getFont(), static_cast<uint32_t>(host->getSelectedTextColor()),
                    static_cast<uint32_t>(host->getTextColor()), nullptr);
    Label::init(host, text, nullptr, true, icon, true);
    padV_ += 1;
    insetLeft_ = insetRight_ = 8;
    noBackground_ = true;
    padH_ = 2;
    paintedY_ = 0;
    valign_ = 1;
    command_ = command;
    hasArrow_ = hasArrow;
    int quarter = FontHeight(host->getFont()) / 4;
    separatorHeight_ = quarter > MinSeparator ? quarter : MinSeparator;
    hotkey_ = hotkey;
    if (hotkey != 0 && !host->isNotSmartphone()) {
        leftIcon_ = HotkeyIcon(hotkey);
    }
    separator_ = separator;
    if (hasArrow) {
        rightIcon_ = GetImage(ArrowImage);
    }
    setSize(width_, height_);
}

void Button::setSize(int width, int height) {
    Label::setSize(width, height);
    labelHeight_ += 1;
    int icons = 0;
    if (leftIcon_ != nullptr) {
        icons += leftIcon_->width() + iconGap_;
    }
    if (rightIcon_ != nullptr) {
        icons += rightIcon_->width() + iconGap_;
    }
    naturalWidth_ = layout_.width() + 2 * padH_ + icons + insetLeft_ + insetRight_ + 1;
}

void Button::keyPressed(int key) {
    if (key == KeyCode::Right && hasArrow_) {
        fireEvent(WidgetEvent::Fire);
        return;
    }
    Widget::keyPressed(key);
}

void Button::paint(Canvas& canvas, bool focused) {
    paintedY_ = canvas.getTranslateY();
    if (focused && host_ != nullptr) {
        auto colour = static_cast<uint32_t>(host_->getSelectionColor());
        if (labelHeight_ < height_) {
            FillGradient(canvas, 0, 0, width_, labelHeight_, colour, SelectionDelta, gradientStep_);
        } else {
            canvas.setColor(colour);
            canvas.fillRect(0, 0, width_, labelHeight_);
        }
    }
    Label::paint(canvas, focused);
    if (host_ == nullptr) {
        return;
    }
    auto background = static_cast<uint32_t>(host_->getBackgroundColor());
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    if (focused) {
        DrawBevel(canvas, 0, 0, width_ - 1, labelHeight_ - 1, ShadeColor(background, -FrameShade),
                  ShadeColor(background, FrameShade));
    }
    if (separator_) {
        canvas.setColor(background);
        canvas.fillRect(0, labelHeight_, width_, separatorHeight_);
        int y = labelHeight_ + separatorHeight_ / 2;
        canvas.setColor(ShadeColor(background, -FrameShade));
        canvas.drawLine(0, y, width_ - 1, y);
        canvas.setColor(ShadeColor(background, FrameShade));
        canvas.drawLine(0, y + 1, width_ - 1, y + 1);
    }
}

Button* AddButton(MenuPanel* panel, int command, const String& caption, bool hasArrow, int hotkey,
                  bool separator, Image* icon) {
    auto* button = new Button();
    button->init(panel, command, caption, hasArrow, hotkey, separator, icon);
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        button->setCommand(event, panel->getMenuCommand());
    }
    panel->add(button);
    return button;
}

Button* AddButtonById(MenuPanel* panel, int command, int stringId) {
    return AddButtonByIdFull(panel, command, stringId, false, 0, false);
}

Button* AddButtonByIdKey(MenuPanel* panel, int command, int stringId, int hotkey) {
    return AddButtonByIdFull(panel, command, stringId, false, hotkey, false);
}

Button* AddButtonByIdArrowKey(MenuPanel* panel, int command, int stringId, bool hasArrow,
                              int hotkey) {
    return AddButtonByIdFull(panel, command, stringId, hasArrow, hotkey, false);
}

Button* AddButtonByIdKeySep(MenuPanel* panel, int command, int stringId, int hotkey,
                            bool separator) {
    return AddButtonByIdFull(panel, command, stringId, false, hotkey, separator);
}

Button* AddButtonByIdFull(MenuPanel* panel, int command, int stringId, bool hasArrow, int hotkey,
                          bool separator) {
    return AddButton(panel, command, GetLangString(stringId), hasArrow, hotkey, separator, nullptr);
}
