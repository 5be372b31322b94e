// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/PickListForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/IdLabel.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int QuickStatus = 51068;

std::vector<String> Texts(std::initializer_list<const char*> texts) {
    std::vector<String> out;
    for (const char* text : texts) {
        out.emplace_back(text);
    }
    return out;
}

class QuickStatusList : public OpenForm {
  protected:
    PickListForm* open(std::initializer_list<const char*> available,
                       std::initializer_list<const char*> busy, int show, const char* text) {
        list = OpenForm::open<PickListForm>(Texts(available), Texts(busy), &screens.owner,
                                            QuickStatus, show, String(text));
        return list;
    }
    // Each row as "<id> <text>", the labels' own text standing for the
    // language strings.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < list->contentCount(); ++i) {
            auto* row = static_cast<IdLabel*>(list->getContent(i));
            out.push_back(std::to_string(row->getId()) + " " + row->getText().toUtf8Bytes());
        }
        return out;
    }
    void activate(int row) {
        list->selectContent(row);
        screens.ui.key(KeyCode::Fire);
    }
    // Into the text dialog's field once it has the focus.
    void typeInDialog(const std::u16string& text) {
        screens.ui.gui.advance(InputDialog::FocusDelayMs);
        screens.ui.type(text);
    }

    PickListForm* list = nullptr;
};

TEST_F(QuickStatusList, SectionsAndTheRowInUse) {
    const struct {
        const char* what;
        int show;
        const char* text;
        std::initializer_list<const char*> available, busy;
        std::vector<std::string> rows;
        int selected;
    } cases[] = {
        {"available with a recent text, offered under busy too",
         1,
         "Lunch",
         {"Home", "Lunch"},
         {"Meeting"},
         {"1 Available", "1 Home", "1 Lunch", "1 New status ...", "2 Busy", "2 Lunch", "2 Meeting",
          "2 New status ...", "3 Away", "6 Invisible"},
         2},
        {"busy, the text also among the available ones",
         2,
         "Call",
         {"Call"},
         {"Call", "Road"},
         {"1 Available", "1 Call", "1 Call", "1 New status ...", "2 Busy", "2 Call", "2 Road",
          "2 New status ...", "3 Away", "6 Invisible"},
         5},
        {"away carries its caption",
         3,
         "Away",
         {"Home"},
         {"Road"},
         {"1 Available", "1 Home", "1 New status ...", "2 Busy", "2 Road", "2 New status ...",
          "3 Away", "6 Invisible"},
         6},
        {"empty lists",
         6,
         "",
         {},
         {},
         {"1 Available", "1 New status ...", "2 Busy", "2 New status ...", "3 Away", "6 Invisible"},
         5},
        // With no text in use the row of the show alone is the one in use.
        {"available without a text",
         1,
         "",
         {"Home"},
         {},
         {"1 Available", "1 Home", "1 New status ...", "2 Busy", "2 New status ...", "3 Away",
          "6 Invisible"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.available, c.busy, c.show, c.text);
        EXPECT_EQ(list->getTitle(), GetLangString(108));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(list->selectedIndex(), c.selected);
    }
}

// What activating (fire) or the left soft key does on each kind of row: the
// command to the listener with the choice, or the text dialog.
TEST_F(QuickStatusList, ConfirmAtOnceOrAskForTheText) {
    const struct {
        const char* what;
        int row;
        int key;
        bool sent;
        int type;
        const char* text;  // the choice, or the dialog's text
    } cases[] = {
        {"available header", 0, KeyCode::Fire, true, 1, ""},
        {"busy header by the soft key", 3, KeyCode::SoftLeft, true, 2, ""},
        {"recent text activated", 1, KeyCode::Fire, false, 1, "Home"},
        {"recent text by the soft key", 4, KeyCode::SoftLeft, true, 2, "Road"},
        {"new text, soft key", 2, KeyCode::SoftLeft, false, 1, ""},
        {"new text activated", 5, KeyCode::Fire, false, 2, ""},
        {"away", 6, KeyCode::Fire, true, 3, "Away"},
        {"invisible", 7, KeyCode::SoftLeft, true, 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open({"Home"}, {"Road"}, 3, "");
        list->selectContent(c.row);
        screens.ui.key(c.key);
        if (c.sent) {
            EXPECT_EQ(screens.owner.take(), std::vector<int>{QuickStatus});
            EXPECT_EQ(list->selectedType(), c.type);
            EXPECT_EQ(list->selectedText(), String(c.text));
            EXPECT_EQ(list->textDialog(), nullptr);
            continue;
        }
        EXPECT_TRUE(screens.owner.take().empty());
        ASSERT_NE(list->textDialog(), nullptr);
        EXPECT_EQ(current(), list->textDialog());
        EXPECT_EQ(list->textDialog()->getTitle(), GetLangString(96));
        EXPECT_EQ(list->textDialog()->text(), String(c.text));
    }
}

// Recent texts that read like the headers, the invisible row or a new-text
// row are still texts: chosen with their words, or opened with them.
TEST_F(QuickStatusList, TextsWordedLikeTheFixedRowsStayTexts) {
    open({"Invisible", "New status ..."}, {"Busy"}, 3, "");
    list->selectContent(1);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{QuickStatus});
    EXPECT_EQ(list->selectedType(), 1);
    EXPECT_EQ(list->selectedText(), String("Invisible"));

    list->selectContent(2);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{QuickStatus});
    EXPECT_EQ(list->selectedText(), String("New status ..."));

    activate(5);
    EXPECT_TRUE(screens.owner.take().empty());
    ASSERT_NE(list->textDialog(), nullptr);
    EXPECT_EQ(list->textDialog()->text(), String("Busy"));
}

TEST_F(QuickStatusList, TypedTextBecomesTheChosenRow) {
    open({"Home"}, {"Road"}, 1, "Home");
    activate(1);
    InputDialog* dialog = list->textDialog();
    ASSERT_EQ(current(), dialog);

    // Nothing typed: the dialog stays and nothing is sent.
    dialog->setText(String());
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(current(), dialog);
    EXPECT_TRUE(screens.owner.take().empty());

    typeInDialog(u"At home");
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{QuickStatus});
    EXPECT_EQ(list->selectedIndex(), 1);
    EXPECT_EQ(list->selectedType(), 1);
    EXPECT_EQ(list->selectedText(), String("At home"));
    EXPECT_EQ(rows()[2], "1 Home");
    EXPECT_EQ(list->contentCount(), 10);

    // Under busy, from its new-text row; cancel drops what was typed.
    list->selectContent(7);
    screens.ui.key(KeyCode::Fire);
    ASSERT_EQ(current(), list->textDialog());
    typeInDialog(u"Driving");
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), list);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(list->contentCount(), 10);

    screens.ui.key(KeyCode::Fire);
    typeInDialog(u"Driving");
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{QuickStatus});
    EXPECT_EQ(list->selectedType(), 2);
    EXPECT_EQ(list->selectedText(), String("Driving"));
    EXPECT_EQ(rows()[7], "2 Driving");
    EXPECT_EQ(rows()[8], "2 New status ...");
}

TEST_F(QuickStatusList, BackReturnsWithoutAChoice) {
    open({"Home"}, {}, 1, "");
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(screens.owner.take().empty());
}

// Deleted while its dialog is the screen shown: both go (ASan sees it).
TEST_F(QuickStatusList, GoesWithItsOpenDialog) {
    open({"Home"}, {}, 1, "");
    activate(2);
    ASSERT_EQ(current(), list->textDialog());
    form.reset();
    screens.ui.gui.pump();
    EXPECT_EQ(current(), nullptr);
}

TEST_F(QuickStatusList, Looks) {
    open({"Home", "Lunch"}, {"Meeting"}, 1, "Lunch");
    EXPECT_TRUE(screens.ui.matchesReference("quick-status"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
