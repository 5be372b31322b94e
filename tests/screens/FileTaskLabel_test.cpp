// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/FileTaskLabel.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "tests/gui/Reference_support.h"
#include "tests/gui/WidgetFixture_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::unique_ptr<FileTask> Offer(const char* description = "") {
    auto task = std::make_unique<FileTask>("sid1", nullptr, "holiday.jpg", 10240, "offer-1");
    task->SetDescription(description);
    return task;
}

class FileTaskLabelTest : public testing::Test {
  protected:
    FileTaskLabel& bind(FileTask& task) {
        label = std::make_unique<FileTaskLabel>();
        label->init(&host, &task);
        host.invalidates = 0;
        return *label;
    }

    ScreenFixture screens;
    FakeHost host;
    std::unique_ptr<FileTaskLabel> label;
};

TEST_F(FileTaskLabelTest, TextByDirectionStateAndDescription) {
    struct Case {
        int direction;
        int state;
        uint32_t transferred;
        const char* description;
        const char* expected;
    } cases[] = {
        {FileTask::Receive, FileTask::StateRunning, 5120, "",
         "Incoming file\nFile: holiday.jpg\nSize: 10.0 KB\nStatus: Receiving 5.0 KB"},
        {FileTask::Receive, FileTask::StateOffered, 0, "beach",
         "Incoming file\nFile: holiday.jpg\nSize: 10.0 KB\nDescription: beach\n"
         "Status: Waiting for your answer"},
        {FileTask::Send, FileTask::StateOffered, 0, "", "Waiting for the contact"},
        {FileTask::Send, FileTask::StateRunning, 2048, "", "Sending 2.0 KB"},
        {FileTask::Send, FileTask::StateDeclined, 0, "", "Declined"},
        {FileTask::Send, FileTask::StateDone, 0, "", "Done"},
        {FileTask::Send, FileTask::StateFailed, 0, "", "Error"},
        {FileTask::Send, FileTask::StateCancelled, 0, "", "Cancelled"},
        {FileTask::Send, FileTask::StateTimedOut, 0, "", "Timed out"},
        {FileTask::Send, 9, 0, "", "Status: "},
        {FileTask::Send, FileTask::StateRunning, 20, "", "Sending 20 bytes"},
    };
    ScratchFolder folder;
    WriteFile(folder.file("holiday.jpg"), std::string(10240, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::unique_ptr<FileTask> task =
            c.direction == FileTask::Receive
                ? Offer(c.description)
                : std::make_unique<FileTask>("sid2", nullptr, folder.folder() + "holiday.jpg",
                                             String("holiday.jpg"));
        task->SetState(c.state);
        task->SetTransferred(c.transferred);
        String text = FileTaskLabel::buildText(*task);
        if (c.direction == FileTask::Receive) {
            EXPECT_EQ(text, String(c.expected));
        } else {
            EXPECT_TRUE(text.startsWith("Outgoing file\nFile: holiday.jpg\nSize: 10.0 KB\n"));
            EXPECT_TRUE(text.endsWith(c.expected)) << text.toUtf8Bytes();
        }
    }
}

TEST_F(FileTaskLabelTest, RedrawsAtMostOncePerTickAndOnceMoreAfterClosing) {
    auto task = Offer();
    FileTaskLabel& shown = bind(*task);
    EXPECT_TRUE(shown.isKindOf(WidgetType::FileTaskLabel));
    EXPECT_TRUE(shown.isKindOf(WidgetType::Label));
    EXPECT_FALSE(shown.isKindOf(WidgetType::TextBox));
    EXPECT_EQ(shown.getLeftIcon(), GetImage(37));
    int height = shown.getHeight();
    task->SetState(FileTask::StateRunning);
    task->SetTransferred(2048);
    task->SetTransferred(4096);
    shown.onTimer(390, 0);  // another timer's tick
    EXPECT_EQ(host.invalidates, 0);
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_EQ(host.invalidates, 1);
    EXPECT_TRUE(shown.getText().endsWith("Receiving 4.0 KB"));
    screens.ui.gui.advance(FileTaskLabel::Tick);  // nothing changed
    EXPECT_EQ(host.invalidates, 1);
    // A description line makes the label taller; the host is told.
    task->SetDescription("beach");
    task->SetFileName("holiday.jpg");
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_GT(shown.getHeight(), height);
    EXPECT_FALSE(host.resized.empty());
    task->SetState(FileTask::StateDone);
    task->Close();
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_EQ(host.invalidates, 3);
    EXPECT_FALSE(shown.isTicking());
    task->SetState(FileTask::StateFailed);  // noted, never drawn
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_EQ(host.invalidates, 3);
    EXPECT_TRUE(shown.getText().endsWith("Done"));
    label.reset();  // before its task
}

TEST_F(FileTaskLabelTest, ADestroyedLabelIsNoLongerCalled) {
    auto task = Offer();
    bind(*task);
    label.reset();
    // A late call into the freed label only records a change in freed
    // memory, which nothing in a release build notices: this test is for the
    // sanitizer tree (AddressSanitizer), where this program runs too.
    task->SetState(FileTask::StateRunning);
    task->Close();
    screens.ui.gui.advance(FileTaskLabel::Tick);
}

// A transfer thread only notes its changes; the label draws them on its tick
// on the GUI thread. In a debug build a tick run off the GUI thread stops the
// program at the call.
TEST_F(FileTaskLabelTest, TransferThreadsNoteChangesAndOnlyTheGuiThreadDrawsThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto task = Offer();
    FileTaskLabel& shown = bind(*task);
    std::thread([&] {
        task->SetState(FileTask::StateRunning);
        task->SetTransferred(4096);
    }).join();
    EXPECT_EQ(host.invalidates, 0);
    EXPECT_DEBUG_DEATH(std::thread([&] { shown.onTimer(FileTaskLabel::TimerId, 0); }).join(),
                       "FileTaskLabel.cpp:[0-9]+ .* called off the GUI thread");
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_TRUE(shown.getText().endsWith("Receiving 4.0 KB")) << shown.getText().toUtf8Bytes();
    label.reset();  // before its task
}

// A label that changes its task right after it has built its first text, as
// a transfer thread may do at any moment while the label is set up.
class ChangingOnFirstSize : public FileTaskLabel {
  public:
    void setSize(int width, int height) override {
        FileTaskLabel::setSize(width, height);
        if (task() != nullptr && !changed_) {
            changed_ = true;
            task()->SetState(FileTask::StateRunning);
            task()->SetTransferred(4096);
        }
    }

  private:
    bool changed_ = false;
};

TEST_F(FileTaskLabelTest, AChangeWhileTheLabelIsSetUpIsShownAtTheNextTick) {
    auto task = Offer();
    auto* shown = new ChangingOnFirstSize();
    label.reset(shown);
    shown->init(&host, task.get());
    EXPECT_EQ(task->State(), FileTask::StateRunning);
    screens.ui.gui.advance(FileTaskLabel::Tick);
    EXPECT_TRUE(shown->getText().endsWith("Receiving 4.0 KB")) << shown->getText().toUtf8Bytes();
    label.reset();  // before its task
}

TEST_F(FileTaskLabelTest, InAChatView) {
    auto incoming = Offer("Photos from the beach");
    incoming->SetState(FileTask::StateRunning);
    incoming->SetTransferred(5120);
    ScratchFolder folder;
    WriteFile(folder.file("notes.txt"), std::string(3000, 'x'));
    FileTask outgoing("sid3", nullptr, folder.folder() + "notes.txt", String("notes.txt"));
    FakeHost chatHost;
    chatHost.width = ScreenWidth();
    chatHost.height = ScreenHeight();
    ChatPanel chat;
    chat.init(&chatHost, ScreenWidth(), ScreenHeight(), true, 0, 0, 0);
    auto* first = new FileTaskLabel();
    first->init(&chat, incoming.get());
    chat.addWidget(first);
    auto* second = new FileTaskLabel();
    second->init(&chat, &outgoing);
    chat.addWidget(second);
    ChatScreen screen;
    screen.chat = &chat;
    screens.ui.gui.forms->setNext(&screen);
    screens.ui.gui.pump();
    EXPECT_TRUE(screens.ui.matchesReference("file-task-labels"));
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
