#include <gtest/gtest.h>

#include "PanelFixture_support.h"
#include "gui/NoticeListPanel.h"
#include "gui/TitledText.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Notices : public NoticeListPanel {};

int serialAt(ListPanel& panel, int i) {
    Widget* row = panel.get(i);
    return row->isKindOf(WidgetType::TitledText) ? static_cast<TitledText*>(row)->getSerial() : -1;
}

TEST(NoticeListPanel, NoticesTakeTheSelectedPlaceAndOldOnesGo) {
    FixedWidthMetrics metrics;
    PanelHost host;
    host.width = 200;
    Notices panel;
    panel.init(&host, 200, 300);
    for (int h : {20, 20}) {
        auto* row = new Block(h);
        row->attach(&panel);
        panel.add(row);
    }
    panel.select(1, false);
    int alice = 0;
    auto* contact = reinterpret_cast<const RosterItemInfo*>(&alice);
    panel.addNotice("first", 31, contact, 1, false);
    EXPECT_EQ(panel.selectedIndex(), 1) << "the notice is selected in the row's place";
    EXPECT_EQ(serialAt(panel, 1), 1);
    panel.addNotice("second", 32, nullptr, 2, false);
    panel.addNotice("third", 33, nullptr, 3, false);
    // Serial 3 drops serial 1 and older.
    std::vector<int> serials;
    for (int i = 0; i < panel.count(); ++i) {
        serials.push_back(serialAt(panel, i));
    }
    EXPECT_EQ(serials, (std::vector<int>{-1, 3, 2, -1}));
    panel.keyPressed(8);
    EXPECT_EQ(host.commands, std::vector<int>{33});

    panel.addNotice("from alice", 34, contact, 3, false);
    panel.removeNoticesOf(contact);
    EXPECT_EQ(panel.count(), 4);
    panel.removeNoticesUpTo(3);
    EXPECT_EQ(panel.count(), 2);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
