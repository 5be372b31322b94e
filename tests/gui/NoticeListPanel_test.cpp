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

// A row that counts how often it is asked what it is.
class AskedRow : public Block {
  public:
    explicit AskedRow(int* asked) : Block(20), asked_(asked) {}
    bool isKindOf(int typeId) const override {
        ++*asked_;
        return Block::isKindOf(typeId);
    }

  private:
    int* asked_;
};

// The list of all contacts holds thousands of rows and the notice stands at
// the selection near its top: dropping it must not ask every row below.
TEST(NoticeListPanel, DroppingNoticesAsksNoOtherRow) {
    FixedWidthMetrics metrics;
    PanelHost host;
    Notices panel;
    panel.init(&host, 200, 300);
    int asked = 0;
    for (int i = 0; i < 5000; ++i) {
        auto* row = new AskedRow(&asked);
        row->attach(&panel);
        panel.add(row);
    }
    panel.select(2, false);
    panel.addNotice("one", 31, nullptr, 1, false);
    panel.select(4000, false);
    panel.addNotice("two", 32, nullptr, 2, false);
    // Rows come and go around the notices.
    for (int at : {0, 3000, 4500}) {
        auto* row = new AskedRow(&asked);
        row->attach(&panel);
        panel.insert(at, row);
    }
    panel.remove(1);
    ASSERT_EQ(serialAt(panel, 2), 1);
    ASSERT_EQ(serialAt(panel, 4001), 2);

    asked = 0;
    panel.addNotice("three", 33, nullptr, 3, false);  // drops serial 1
    panel.removeNoticesUpTo(2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(panel.count(), 5003);
    int notices = 0;
    for (int i = 0; i < panel.count(); ++i) {
        notices += serialAt(panel, i) == 3 ? 1 : 0;
    }
    EXPECT_EQ(notices, 1);
    panel.removeNoticesUpTo(3);
    EXPECT_EQ(panel.count(), 5002);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
