#pragma once

#include "gui/Label.h"

// A single-line Label that carries an integer id and a hidden text: a row of
// a pick list. Not a Label to isKindOf.
class IdLabel : public Label {
  public:
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::IdLabel || Widget::isKindOf(typeId);
    }

    using Label::init;
    void init(WidgetHost* host, int id, const String& text, const TextLayout& layout,
              Image* leftIcon);
    int getId() const { return id_; }
    // The carried text, not the one shown.
    String getText() const override { return text_; }

  private:
    int32_t id_ = 0;
    String text_;
};
