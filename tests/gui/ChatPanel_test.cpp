#include <gtest/gtest.h>

#include <string>

#include "FormDriver_support.h"
#include "Reference_support.h"
#include "WidgetFixture_support.h"
#include "gui/ChatPanel.h"
#include "gui/EditField.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/ListPanel.h"
#include "gui/LoadMoreRow.h"
#include "gui/NativeEdit.h"
#include "gui/RichLabel.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int LinkOpened = 901;
constexpr int LinkClicked = 902;
constexpr int Collapse = 903;
constexpr int Send = 904;

String Lines(int n) {
    String text("line");
    for (int i = 1; i < n; ++i) {
        text += "\nline";
    }
    return text;
}

TEST(ChatPanelLinks, TargetsFromTheShownText) {
    // The message keeps the text as typed; only the target is cleaned.
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.org.", "http://www.example.org"},
        {"room@conference.example.org", "conference://room@conference.example.org"},
        {"https://example.org/a,", "https://example.org/a"},
        {" HTTP://Example.org ", "HTTP://Example.org"},
        {"example.org/notes", "http://example.org/notes"},
        // A link word ends at its line break; tabs and other blanks may stand beside it.
        {"www.example.org\n", "http://www.example.org"},
        {"www.example.org.\r\n", "http://www.example.org"},
        {"\thttps://example.org/a\t", "https://example.org/a"},
        {"www.example.org.\t\n", "http://www.example.org"},
        {"room@conference.example.org,\n", "conference://room@conference.example.org"},
        {"www.example.org\xC2\xA0", "http://www.example.org"},
    };
    for (const auto& [shown, target] : cases) {
        EXPECT_EQ(ChatPanel::LinkTarget(String::fromUtf8Bytes(shown)), String(target)) << shown;
    }
}

class ChatPanelTest : public testing::Test {
  protected:
    ChatPanelTest() {
        host.width = 200;
        host.height = 300;
        TheGuiSettings().collapseMessageSize = 3;
        TheGuiSettings().autoCollapseSize = 10;
        panel.init(&host, 200, 300, true, LinkOpened, LinkClicked, Collapse);
    }
    ~ChatPanelTest() override { TheGuiSettings() = GuiSettings(); }
    RichLabel* message(int i) { return static_cast<RichLabel*>(panel.get(i)); }
    void add(const String& body) {
        panel.addMessage("bob", ":", 0xAA0000, Font(), "12:00", 0x888888, Font(), body, 0, Font(),
                         true, true);
    }

    FixedWidthMetrics metrics;
    FakeHost host;
    ChatPanel panel;
};

TEST_F(ChatPanelTest, LongMessagesStartCollapsedUnlessTheyHoldLinks) {
    panel.setHeaderText("No messages yet");
    add(Lines(11));
    add(Lines(10));
    add(String("see www.example.org. or call\n") + Lines(11));
    EXPECT_TRUE(message(0)->isCollapsed());
    EXPECT_FALSE(message(1)->isCollapsed());
    EXPECT_FALSE(message(2)->isCollapsed());
    EXPECT_EQ(message(2)->getLinks(), std::vector<String>{String("http://www.example.org")});
    EXPECT_TRUE(panel.getHeaderText().isEmpty()) << "the first message hides the hint";
    EXPECT_EQ(message(0)->getCommand(WidgetEvent::Fire), Collapse);
    EXPECT_EQ(message(2)->getCommand(WidgetEvent::Fire), LinkClicked);
    EXPECT_EQ(message(2)->getCommand(WidgetEvent::LinkActivated), LinkOpened);
    EXPECT_EQ(panel.selectedIndex(), 2);
    EXPECT_TRUE(panel.isAtEnd());
}

// A storm of messages from one contact: the view keeps the newest 400 to
// 500 rows, drops the oldest hundred at a time past 500 (its owner told
// each time), keeps the row being read selected, and a head row stays first.
TEST_F(ChatPanelTest, AStormKeepsAtMostFiveHundredRows) {
    int drops = 0;
    panel.setRowsDropped([&] { ++drops; });
    auto text = [&](int i) { return static_cast<Label*>(panel.get(i))->getText().toUtf8Bytes(); };
    for (int i = 0; i < 500; ++i) {
        add(String("m") + i);
    }
    EXPECT_EQ(panel.count(), 500);
    EXPECT_EQ(drops, 0);
    panel.select(450, false);  // the user reads "m450" while more come
    for (int i = 500; i < 1000; ++i) {
        panel.addMessage("bob", ":", 0, Font(), "", 0, Font(), String("m") + i, 0, Font(), false,
                         true);
    }
    // Dropped at m500 (to m101..m500), m601, m702, m803 and m904.
    EXPECT_EQ(drops, 5);
    EXPECT_EQ(panel.count(), 495);
    EXPECT_EQ(text(0), "bob: m505");
    EXPECT_EQ(text(494), "bob: m999");
    EXPECT_EQ(panel.selectedIndex(), 0) << "the row read was dropped: the first row left";
    EXPECT_EQ(panel.messageRowsFrom(0), 495);

    auto* head = new LoadMoreRow();
    head->init(&panel, "Earlier", [] {});
    panel.select(10, false);
    panel.setHeadRow(head);
    EXPECT_EQ(panel.selectedIndex(), 11) << "the same row stays selected";
    for (int i = 1000; i < 1006; ++i) {
        add(String("m") + i);
    }
    EXPECT_EQ(drops, 6);
    EXPECT_EQ(panel.get(0), head);
    EXPECT_EQ(panel.count(), 1 + 400);
    EXPECT_EQ(text(1), "bob: m606");
    EXPECT_EQ(panel.messageRowsFrom(1), 400) << "the head row is no message";
    panel.setHeadRow(nullptr);
    EXPECT_EQ(text(0), "bob: m606");
}

// Dropping the oldest rows moves the rest up in the content: the view moves
// with them, so the rows on the screen stay where they stood, the newest at
// the bottom when the user follows the chat.
TEST_F(ChatPanelTest, DroppingTheOldestRowsKeepsTheScreenOnTheSameRows) {
    const struct Case {
        const char* what;
        int read;  // the row selected before the message that drops; -1 the last
    } cases[] = {{"following the chat", -1}, {"reading an earlier row", 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.clear();
        for (int i = 0; i < 500; ++i) {
            add(String("m") + i);
        }
        const bool follow = c.read < 0;
        if (!follow) {
            panel.select(c.read, false);
        }
        const int readTop = follow ? 0 : panel.topOf(c.read) - panel.getScrollOffset();
        panel.addMessage("bob", ":", 0, Font(), "", 0, Font(), "m500", 0, Font(), follow, true);
        ASSERT_EQ(panel.count(), 400);
        const int selected = panel.selectedIndex();
        if (follow) {
            EXPECT_EQ(selected, 399);
            EXPECT_EQ(panel.topOf(panel.count()) - panel.getScrollOffset(), panel.availableHeight())
                << "the newest row ends at the bottom of the view";
        } else {
            EXPECT_EQ(selected, c.read - 101);
            EXPECT_EQ(panel.topOf(selected) - panel.getScrollOffset(), readTop);
        }
    }
}

// The hint of a chat without messages is no row: the arrows find nothing to
// select, and the first message is all the content there is.
TEST_F(ChatPanelTest, AnEmptyChatWithItsHintTakesEveryArrow) {
    panel.setHeaderText("No messages yet. Type a message to start the chat.");
    EXPECT_EQ(panel.contentExtent(), 0);
    for (int key : {KeyCode::Down, KeyCode::Down, KeyCode::Up, KeyCode::Up, KeyCode::Down,
                    KeyCode::Left, KeyCode::Right, KeyCode::Fire}) {
        panel.keyPressed(key);
        EXPECT_EQ(panel.selectedIndex(), -1) << key;
    }
    add("hello");
    EXPECT_EQ(panel.contentExtent(), message(0)->getHeight());
    panel.keyPressed(KeyCode::Down);
    EXPECT_EQ(panel.selectedIndex(), 0);
}

TEST_F(ChatPanelTest, AVeryLongBodyIsLaidOutByItsStartOnly) {
    // What is laid out is bounded whatever arrived: the start of the body,
    // a surrogate pair kept whole, and an ellipsis; shorter bodies as they
    // came. The fold works as for any long message.
    const int shown = ChatPanel::ShownBodyUnits;
    const String pair = String::fromUtf8Bytes("\xF0\x9F\x98\x80");
    String cutPair = Lines(shown / 5);
    while (cutPair.length() < shown - 1) {
        cutPair += "x";
    }
    cutPair += pair;
    String huge;
    for (int i = 0; i < 200000; ++i) {
        huge += "word ";
    }
    struct Case {
        String body;
        String text;  // the body as laid out
    } cases[] = {
        {huge, huge.substring(0, shown) + u'\u2026'},
        {huge.substring(0, shown), huge.substring(0, shown)},
        {cutPair, cutPair.substring(0, shown - 1) + u'\u2026'},
    };
    for (const Case& c : cases) {
        add(c.body);
        const String text = message(panel.count() - 1)->getText();
        EXPECT_EQ(text, String("12:00 bob: ") + c.text) << c.body.length();
        EXPECT_EQ(ChatPanel::ShownBody(c.body), c.text);
    }
    EXPECT_TRUE(message(0)->isCollapsed());
}

TEST_F(ChatPanelTest, TheInputLineShrinksTheListAndHidingClearsIt) {
    EditField* input = panel.input();
    input->setCommand(WidgetEvent::InputShown, 1);
    input->setCommand(WidgetEvent::InputHidden, 2);
    host.commands.clear();
    panel.showInput(true);
    EXPECT_EQ(panel.listHeight(), 300 - panel.getInputHeight());
    EXPECT_EQ(host.commands, std::vector<int>{1});
    input->setText("draft");
    host.commands.clear();
    panel.showInput(false);
    EXPECT_EQ(panel.listHeight(), 300);
    EXPECT_EQ(input->getText(), String(""));
    EXPECT_EQ(host.commands, std::vector<int>{2});
}

TEST_F(ChatPanelTest, KeysGoToTheInputOnlyWhileItHasTheFocus) {
    add("one");
    add("two");
    panel.showInput(true);
    panel.input()->setCommand(WidgetEvent::Fire, Send);
    host.commands.clear();
    panel.keyPressed(KeyCode::Up);
    EXPECT_EQ(panel.selectedIndex(), 0);
    // A tap in the input strip focuses it; Fire then reaches the input.
    int stripY = panel.listHeight() + panel.getInputHeight() / 2;
    panel.penDown(20, stripY);
    panel.penUp(20, stripY);
    EXPECT_TRUE(panel.isInputFocused());
    panel.keyPressed(KeyCode::Fire);
    EXPECT_EQ(host.commands, std::vector<int>{Send});
    panel.keyPressed(KeyCode::Down);
    EXPECT_EQ(panel.selectedIndex(), 0) << "Down went to the input";
    panel.penDown(20, 5);
    EXPECT_FALSE(panel.isInputFocused());
    // The send button's corner never focuses the input.
    TheGuiSettings().showSendButton = true;
    panel.setSize(200, 300);
    panel.penDown(199, panel.listHeight() + 3);
    EXPECT_FALSE(panel.isInputFocused());
}

TEST(ChatPanelScreenshot, MessagesInputAndSendButton) {
    FormDriver ui;
    TheGuiSettings().smileys = &ReferenceSmileys();
    TheGuiSettings().showSendButton = true;
    TheGuiSettings().collapseMessageSize = 2;
    TheGuiSettings().autoCollapseSize = 3;
    FakeHost host;
    host.width = ScreenWidth();
    host.height = ScreenHeight();
    host.touch = true;
    ChatPanel chat;
    chat.init(&host, ScreenWidth(), ScreenHeight(), true, 0, 0, 0);
    chat.sendButton().setCommand(WidgetEvent::Click, Send);
    Font bold(0, Font::StyleBold, Font::SizeSmall);
    Font small(0, Font::StylePlain, Font::SizeSmall);
    chat.addMessage("alice", ":", 0xAA0000, bold, "10:02", 0x888888, small,
                    "Hi *there* :) the notes are at www.example.org/notes.", 0, small, true, true);
    chat.addMessage("alice", ":", 0xAA0000, bold, "10:03", 0x888888, small,
                    Lines(6) + String(" and a long tail that collapses"), 0, small, true, true);
    chat.addMessage("me", ":", 0x0000AA, bold, "10:04", 0x888888, small,
                    String::fromUtf8Bytes("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D friends"), 0, small,
                    true, true);
    chat.showInput(true);
    ChatScreen screen;
    screen.chat = &chat;
    ui.gui.forms->setNext(&screen);
    ui.gui.pump();
    EXPECT_TRUE(static_cast<RichLabel*>(chat.get(1))->isCollapsed());
    int stripY = chat.listHeight() + chat.getInputHeight() / 2;
    ui.tap(20, stripY);
    EXPECT_TRUE(chat.isInputFocused());
    ui.type(u"On my way");
    EXPECT_EQ(chat.input()->getText(), String("On my way"));
    EXPECT_TRUE(ui.matchesReference("chat-panel"));
    ui.tap(ScreenWidth() - 6, stripY);
    EXPECT_EQ(host.commands, std::vector<int>{Send});
    chat.setInputFocused(false);
    ui.gui.forms->setNext(&ui.previous);
    ui.gui.pump();
    TheGuiSettings() = GuiSettings();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
