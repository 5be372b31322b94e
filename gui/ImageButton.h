#pragma once

#include "foundation/String.h"
#include "gui/Font.h"
#include "gui/Widget.h"

class Image;

// A framed push button showing a caption or a picture, drawn centred in its
// row (the chat view's send button, dialog buttons). A pen that goes down on
// it and comes up on it clicks; leaving it on the way cancels the press.
// Its pictures are not owned.
class ImageButton : public Widget {
  public:
    void penDown(int x, int y) override;
    void penMove(int x, int y) override;
    void penUp(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return buttonHeight_ > 0 ? buttonHeight_ + 4 : buttonHeight_; }
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::ImageButton || Widget::isKindOf(typeId);
    }

    // A missing focused or pressed picture is the plain one.
    void init(WidgetHost* host, const String& caption, Image* image, Image* focusedImage,
              Image* pressedImage, bool noFrame);
    void setFixedSize(int width, int height);
    void setCentred(bool centred) { centred_ = centred; }
    int getButtonWidth() const { return buttonWidth_; }
    int getButtonHeight() const { return buttonHeight_; }
    bool isPressed() const { return buttonPressed_; }

  private:
    bool inBox(int x, int y);
    int boxX();
    int boxY();

    Image* image_ = nullptr;
    Image* focusedImage_ = nullptr;
    Image* pressedImage_ = nullptr;
    int32_t backgroundColor_ = 0x5599FF;
    int32_t captionColor_ = 0xFFFFFF;
    int32_t frameColor_ = 0x2255BB;
    Font font_;
    int32_t buttonWidth_ = 0;
    int32_t buttonHeight_ = 0;
    bool fixedSize_ = false;
    bool noFrame_ = false;
    String caption_;
    bool buttonPressed_ = false;
    bool centred_ = true;
};
