#pragma once

#include <vector>

#include "gui/ListPanel.h"

// A table: rows drawn between grey horizontal rules, with vertical rules at
// the column boundaries (widths in percent of the row) and an optional
// header above the rows. Owns its rows only when told to.
class RuledList : public ListPanel {
  public:
    void penDown(int x, int y) override { ListPanel::penDown(x, y - headerHeight_); }
    void penMove(int x, int y) override { ListPanel::penMove(x, y - headerHeight_); }
    void penUp(int x, int y) override { ListPanel::penUp(x, y - headerHeight_); }
    void paint(Canvas& canvas, bool focused) override;
    // The rows and the header above them.
    int getHeight() override { return ListPanel::getHeight() + headerHeight_; }
    // The rows' view: the header takes its part of the panel.
    int availableHeight() override { return ListPanel::availableHeight() - headerHeight_; }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::RuledList || ListPanel::isKindOf(typeId);
    }

    // header is not owned; may be null.
    void init(WidgetHost* host, int width, int height, const std::vector<int>& columnWidths,
              Widget* header);
    int getHeaderHeight() const { return headerHeight_; }

    static constexpr uint32_t RuleColor = 0xC0C0C0;

  private:
    using ListPanel::init;
    std::vector<int32_t> columnWidths_;
    Widget* header_ = nullptr;
    int32_t headerHeight_ = 0;
};
