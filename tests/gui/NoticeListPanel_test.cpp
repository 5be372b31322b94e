#include <gtest/gtest.h>

#include "PanelFixture_support.h"
#include "gui/KeyCode.h"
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

TEST(NoticeListPanel, NoticesStandAboveTheSelectedRowAndOldOnesGo) {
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
    EXPECT_EQ(serialAt(panel, 1), 1) << "the notice takes the selected row's place";
    EXPECT_EQ(panel.selectedIndex(), 2) << "the selected row stays selected";
    panel.addNotice("second", 32, nullptr, 2, false);
    panel.addNotice("third", 33, nullptr, 3, false);
    // Serial 3 drops serial 1 and older.
    std::vector<int> serials;
    for (int i = 0; i < panel.count(); ++i) {
        serials.push_back(serialAt(panel, i));
    }
    EXPECT_EQ(serials, (std::vector<int>{-1, 2, 3, -1}));
    panel.keyPressed(KeyCode::Up);
    panel.keyPressed(KeyCode::Fire);
    EXPECT_EQ(host.commands, std::vector<int>{33});

    panel.addNotice("from alice", 34, contact, 3, false);
    panel.removeNoticesOf(contact);
    EXPECT_EQ(panel.count(), 4);
    panel.removeNoticesUpTo(3);
    EXPECT_EQ(panel.count(), 2);
}

// The row the user chose stays chosen whatever notices come or go above
// it, below it or in its place: a key pressed just then acts on that row.
TEST(NoticeListPanel, TheSelectionStaysOnItsRowAsNoticesComeAndGo) {
    const struct Case {
        const char* what;
        int selectedBlock;  // of the blocks 0..4; -1: the old notice
        bool arrives;       // a new notice comes, else the old one expires
        int expectedBlock;
    } cases[] = {
        {"a notice arrives over the selected row", 2, true, 2},
        {"a notice arrives over the first row", 0, true, 0},
        {"a notice above expires", 3, false, 3},
        {"a notice below expires", 0, false, 0},
        {"the selected notice expires", -1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedWidthMetrics metrics;
        PanelHost host;
        Notices panel;
        panel.init(&host, 200, 300);
        std::vector<Block*> blocks;
        for (int i = 0; i < 5; ++i) {
            blocks.push_back(new Block(20));
            blocks.back()->attach(&panel);
            panel.add(blocks.back());
        }
        // An old notice above block 2 (serial 1), before the change.
        panel.select(2, false);
        panel.addNotice("old", 31, nullptr, 1, false);
        if (c.selectedBlock >= 0) {
            panel.showChild(blocks[static_cast<size_t>(c.selectedBlock)], false);
        } else {
            panel.select(2, false);  // the old notice
        }
        if (c.arrives) {
            panel.addNotice("new", 32, nullptr, 2, false);
        } else {
            panel.removeNoticesUpTo(1);
        }
        ASSERT_GE(panel.selectedIndex(), 0);
        EXPECT_EQ(panel.get(panel.selectedIndex()), blocks[static_cast<size_t>(c.expectedBlock)]);
    }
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

// A list of count rows of a kind that counts in asked what it is asked.
template <class Row>
struct CountingList {
    explicit CountingList(int count) {
        panel.init(&host, 200, 300);
        for (int i = 0; i < count; ++i) {
            auto* row = new Row(&asked);
            row->attach(&panel);
            panel.add(row);
        }
    }
    FixedWidthMetrics metrics;
    PanelHost host;
    Notices panel;
    int asked = 0;
};

// The list of all contacts holds thousands of rows and the notice stands at
// the selection near its top: dropping it must not ask every row below.
TEST(NoticeListPanel, DroppingNoticesAsksNoOtherRow) {
    CountingList<AskedRow> list(5000);
    Notices& panel = list.panel;
    int& asked = list.asked;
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

// A row that counts how often its height is asked.
class MeasuredRow : public Block {
  public:
    explicit MeasuredRow(int* asked) : Block(20), asked_(asked) {}
    int getHeight() override {
        ++*asked_;
        return Block::getHeight();
    }

  private:
    int* asked_;
};

// A record that goes is looked for in every open chat: in one that shows
// no notice of it, no row is measured, whatever row is selected.
TEST(NoticeListPanel, RemovingNoNoticeMeasuresNoRow) {
    CountingList<MeasuredRow> list(500);
    Notices& panel = list.panel;
    int& asked = list.asked;
    int alice = 0;
    auto* contact = reinterpret_cast<const RosterItemInfo*>(&alice);
    panel.select(450, false);
    panel.addNotice("other", 31, nullptr, 1, false);
    asked = 0;
    panel.removeNoticesOf(contact);
    panel.removeNoticesUpTo(0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(panel.count(), 501);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
