#pragma once

#include "foundation/String.h"
#include "gui/Widget.h"

// One soft key of a form: its label and kind (1 and 4 go on the left key,
// every other kind on the right one).
struct SoftKey {
    String text;
    int kind = 0;
    void* target = nullptr;
};

// A form's two soft keys. The labels show on the window's soft-key bar while
// the form is current; pressing a soft key fires event 2 (left) or 3 (right)
// with that key's command. Draws nothing and takes no room itself.
class FormSoftKeys : public Widget {
  public:
    static constexpr int Left = WidgetEvent::SoftLeft;
    static constexpr int Right = WidgetEvent::SoftRight;

    void penDown(int x, int y) override {}
    void penMove(int x, int y) override {}
    void penUp(int x, int y) override {}
    void keyPressed(int key) override;
    void paint(Canvas& canvas, bool focused) override {}
    int getHeight() override { return 0; }
    void setSize(int width, int height) override {}
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::SoftKeyBar || Widget::isKindOf(typeId);
    }

    // which: Left or Right; anything else gives an empty key.
    SoftKey getSoftKey(int which) const;
    // Maps the key's event to command and, when the bar's form is current,
    // shows the label (a blank for an empty one).
    void setSoftKey(int which, int command, const SoftKey& key);
    // Shows both labels again.
    void refresh();

  private:
    SoftKey left_;
    SoftKey right_;
};
