#pragma once

#include "foundation/String.h"
#include "gui/Widget.h"

// What a soft key is for, given with its label. The kind picks the key:
// Command and Confirm go on the left soft key, every other kind on the right
// one. Back and Cancel differ in name only: each form keeps the one it has
// always given, and nothing reads the kind but the choice of the key.
enum class SoftKeyKind {
    None = 0,     // no key set
    Command = 1,  // an action of the form: OK, Menu, Select, Send...
    Back = 2,     // leaves the form
    Cancel = 3,   // drops or refuses what the form offers, and leaves it
    Confirm = 4,  // takes what was typed into a dialog
};

// Whether a key of that kind goes on the left soft key.
constexpr bool IsLeftSoftKey(SoftKeyKind kind) {
    return kind == SoftKeyKind::Command || kind == SoftKeyKind::Confirm;
}

// One soft key of a form: its label and kind.
struct SoftKey {
    String text;
    SoftKeyKind kind = SoftKeyKind::None;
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
