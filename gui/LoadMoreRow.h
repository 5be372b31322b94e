#pragma once

#include <functional>

#include "gui/Label.h"

// A row that says what more its list could show and, on Fire or a click,
// runs its action, which puts the further rows in (above or below it) and
// may give the row a new text. Owned by its list like any other row; the
// action, owned by the row, goes with it. UI thread only.
class LoadMoreRow : public Label {
  public:
    using Label::init;
    void init(WidgetHost* host, const String& text, std::function<void()> action);
    // Lays the row out again; its list hears of a new height.
    void setText(const String& text);
    int fireEvent(int event) override;

  private:
    std::function<void()> action_;
};
