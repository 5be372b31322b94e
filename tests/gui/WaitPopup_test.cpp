#include <gtest/gtest.h>

#include "FormDriver_support.h"
#include "gui/AwaitedAnswer.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int CancelLogin = 801;
constexpr int CancelSearch = 802;
constexpr int BackText = 1;
constexpr int OkCommand = 810;
constexpr int CancelCommand = 811;

class WaitPopupTest : public testing::Test {
  protected:
    ~WaitPopupTest() override { DeleteWaitPopup(); }

    FormDriver ui;
    CommandLog owner;
};

TEST_F(WaitPopupTest, NothingHappensWithoutAPopup) {
    StopWaitPopup();
    SetWaitPopupNotice("x");
    SetWaitPopupStatus("y");
    EXPECT_EQ(WaitPopupReturnForm(), nullptr);
    EXPECT_EQ(TheWaitPopup(), nullptr);
}

TEST_F(WaitPopupTest, AnimatesReusesAndCancelsOnce) {
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Connecting", "Logging in as alice", CancelLogin, 0);
    ui.gui.pump();
    WaitPopup* popup = TheWaitPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ui.gui.forms->current(), popup);
    EXPECT_EQ(WaitPopupReturnForm(), &ui.previous);
    EXPECT_EQ(ui.label(KeyCode::SoftRight), u"Cancel");
    ASSERT_NE(GetImage(WaitPopup::FirstFrameImage), nullptr) << "the wait pictures are delivered";
    EXPECT_EQ(popup->getPicture(), GetImage(49));

    // One frame every 200 ms, round and round.
    for (int frame : {49, 50, 51, 52, 49}) {
        ui.gui.advance(WaitPopup::FramePeriodMs);
        EXPECT_EQ(popup->getPicture(), GetImage(frame));
    }
    EXPECT_TRUE(ui.matchesReference("wait-popup-round"));

    // A second wait replaces the texts, command and soft key of the first.
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Searching", "Looking up rooms", CancelSearch,
                  BackText);
    ui.gui.pump();
    EXPECT_EQ(TheWaitPopup(), popup);
    EXPECT_EQ(popup->getNotice(), String("Searching"));
    EXPECT_EQ(popup->getMessage(), String("Looking up rooms"));
    EXPECT_EQ(ui.label(KeyCode::SoftRight), u"Back");
    EXPECT_EQ(WaitPopupReturnForm(), &ui.previous) << "the popup is never its own back target";

    ui.key(KeyCode::SoftRight);
    EXPECT_EQ(owner.take(), std::vector<int>{CancelSearch});
    EXPECT_FALSE(popup->isAnimating());
    EXPECT_EQ(ui.gui.forms->current(), popup) << "the owner decides what comes next";
    Image* still = popup->getPicture();
    ui.gui.advance(1000);
    EXPECT_EQ(popup->getPicture(), still);

    SetWaitPopupStatus("Server busy");
    EXPECT_EQ(popup->getStatus(), String("Server busy"));
}

TEST_F(WaitPopupTest, StopKeepsTheLastFrame) {
    ShowWaitPopup(ui.gui.forms.get(), &owner, "", "Sending", CancelLogin, 0);
    ui.gui.advance(WaitPopup::FramePeriodMs * 2);
    StopWaitPopup();
    Image* last = TheWaitPopup()->getPicture();
    ui.gui.advance(1000);
    EXPECT_EQ(TheWaitPopup()->getPicture(), last);
    EXPECT_TRUE(owner.ids.empty());
}

// A popup whose key is Back (a failure told, nothing to cancel) closes by
// that key as by Escape: the form under it has nowhere to go back to.
TEST_F(WaitPopupTest, ItsBackSoftKeyClosesThePopupAsEscapeDoes) {
    const struct Case {
        const char* what;
        int key;
    } cases[] = {{"the soft key", KeyCode::SoftRight}, {"Escape", GuiKey::Back}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowWaitPopup(ui.gui.forms.get(), &owner, "Not sent", "The message could not be sent.",
                      ToolkitCommand::GoBack, 0);
        ui.gui.pump();
        ASSERT_EQ(ui.gui.forms->current(), TheWaitPopup());
        EXPECT_EQ(ui.label(KeyCode::SoftRight), u"Cancel");
        ui.key(c.key);
        EXPECT_EQ(ui.gui.forms->current(), &ui.previous);
        EXPECT_TRUE(owner.take().empty()) << "the owner has nothing to go back from";
    }
}

// Back on a wait is its cancel key: the owner ends the request, which a late
// answer would otherwise still find awaited. Over nothing (the first screen)
// the window goes to the background and the wait goes on.
TEST_F(WaitPopupTest, BackCancelsTheWaitThroughItsOwner) {
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Searching", "Looking up rooms", CancelSearch, 0);
    ui.gui.pump();
    ui.key(GuiKey::Back);
    EXPECT_EQ(owner.take(), std::vector<int>{CancelSearch});
    EXPECT_FALSE(TheWaitPopup()->isAnimating());

    ShowWaitPopup(ui.gui.forms.get(), &owner, "Connecting", "Logging in", CancelLogin, 0);
    TheWaitPopup()->setBackTarget(nullptr);
    ui.gui.pump();
    EXPECT_FALSE(TheWaitPopup()->backPressed());
    EXPECT_TRUE(owner.take().empty());
    EXPECT_TRUE(TheWaitPopup()->isAnimating());
}

// An answer is awaited while its wait is on show: a second wait on the popup,
// or another screen over it (an incoming call), ends it. A wait left so is
// over for good: going back to the popup leads to the form under it, not to
// a wait whose answer would never be taken.
TEST_F(WaitPopupTest, AnAnswerIsAwaitedWhileItsWaitIsOnShow) {
    AwaitedAnswer first;
    AwaitedAnswer second;
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Connecting", "Logging in", CancelLogin, 0, first);
    ui.gui.pump();
    EXPECT_TRUE(first.pending());
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Searching", "Looking up rooms", CancelSearch, 0,
                  second);
    EXPECT_FALSE(first.pending());
    EXPECT_TRUE(second.pending());

    RecordingScreen call;
    ui.gui.forms->setNext(&call);
    ui.gui.pump();
    EXPECT_FALSE(second.pending());
    EXPECT_FALSE(TheWaitPopup()->isAnimating());
    ui.gui.forms->setNext(TheWaitPopup());
    ui.gui.pump();
    EXPECT_EQ(ui.gui.forms->current(), &ui.previous);
    EXPECT_FALSE(second.take());

    AwaitedAnswer third;
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Searching", "Looking up rooms", CancelSearch, 0,
                  third);
    ui.gui.pump();
    EXPECT_EQ(ui.gui.forms->current(), TheWaitPopup());
    EXPECT_TRUE(third.take());
    EXPECT_FALSE(third.take()) << "an answer is taken once";
}

// Each window of a process (a test each, or the program after its own)
// shows the popup through its own form manager, never a closed window's.
TEST(WaitPopupLifetime, GoesWithItsFormManagerAndTheNextWindowShowsItsOwn) {
    CommandLog owner;
    {
        FormDriver first;
        ShowWaitPopup(first.gui.forms.get(), &owner, "Connecting", "Logging in", CancelLogin, 0);
        first.gui.pump();
        ASSERT_EQ(first.gui.forms->current(), TheWaitPopup());
    }
    EXPECT_EQ(TheWaitPopup(), nullptr);
    FormDriver second;
    ShowWaitPopup(second.gui.forms.get(), &owner, "Searching", "Looking up rooms", CancelSearch, 0);
    second.gui.pump();
    ASSERT_NE(TheWaitPopup(), nullptr);
    EXPECT_EQ(TheWaitPopup()->getFormManager(), second.gui.forms.get());
    EXPECT_EQ(second.gui.forms->current(), TheWaitPopup());
    EXPECT_EQ(WaitPopupReturnForm(), &second.previous);
    second.key(KeyCode::SoftRight);
    EXPECT_EQ(owner.take(), std::vector<int>{CancelSearch});
    DeleteWaitPopup();
}

TEST(InputDialogTest, ShowsItsEditAfterBecomingCurrentAndKeepsTyping) {
    FormDriver ui;
    CommandLog owner;
    InputDialog dialog(ui.gui.forms.get(), &owner, "New group", "Fri", InputMode::Any);
    dialog.setSoftKeyText(OkCommand, 6, SoftKeyKind::Confirm);
    dialog.setSoftKeyText(CancelCommand, 4, SoftKeyKind::Back);
    EXPECT_GT(dialog.getField().lines(), 2) << "the field fills the screen";
    dialog.show(&ui.previous);
    ui.gui.pump();
    EXPECT_EQ(ui.gui.forms->current(), &dialog);
    EXPECT_EQ(ActiveNativeEdit(), nullptr);
    ui.gui.advance(InputDialog::FocusDelayMs);
    EXPECT_EQ(ActiveNativeEdit(), &dialog.getField());
    ui.type(u"ends");
    EXPECT_EQ(dialog.text(), String("Friends"));
    EXPECT_TRUE(ui.matchesReference("input-dialog"));
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(owner.take(), std::vector<int>{OkCommand});
    dialog.setText("Work");
    EXPECT_EQ(dialog.text(), String("Work"));
    ui.key(KeyCode::SoftRight);
    EXPECT_EQ(owner.take(), std::vector<int>{CancelCommand});
    ui.gui.forms->setNext(&ui.previous);
    ui.gui.pump();
    EXPECT_EQ(ActiveNativeEdit(), nullptr);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
