#pragma once

#include <vector>

#include "foundation/String.h"
#include "gui/Widget.h"

// One line of column texts, each column a share of the row width in
// percent: the header of a RuledList and also its rows.
class ColumnHeader : public Widget {
  public:
    // Pen-down events only while drawn focused.
    void penDown(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::ColumnHeader || Widget::isKindOf(typeId);
    }

    void init(WidgetHost* host, const std::vector<String>& texts,
              const std::vector<int>& columnWidths);
    void setTexts(const std::vector<String>& texts);
    const std::vector<String>& getTexts() const { return texts_; }

  private:
    std::vector<String> texts_;
    std::vector<int32_t> columnWidths_;
    bool paintedFocused_ = false;
};

// The height of a table row for a font fontHeight pixels high; touch
// screens get a little more room.
int RowHeight(int fontHeight, bool touch);
