#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GuiFixture_support.h"
#include "gui/GuiValues.h"
#include "gui/NativeEdit.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;

class ShownEdit : public NativeEdit {
  protected:
    void shown(bool visible) override { visible_ = visible; }

  public:
    bool visible_ = false;
};

TEST(FormManager, SwitchingHandsTheFocusAndSoftKeysOver) {
    GuiFixture gui;
    RecordingScreen first;
    RecordingScreen second;
    ShownEdit firstEdit;
    ShownEdit secondEdit;
    first.edit = &firstEdit;
    second.edit = &secondEdit;
    gui.forms->setNext(&first);
    EXPECT_TRUE(firstEdit.visible_);
    gui.pump();
    first.take();

    gui.forms->setNext(&second);
    EXPECT_FALSE(firstEdit.visible_);
    EXPECT_TRUE(secondEdit.visible_);
    EXPECT_EQ(ActiveNativeEdit(), &secondEdit);
    EXPECT_TRUE(gui.window->needsPaint());
    EXPECT_EQ(second.take(), Calls{"softkeys"});

    // The same Screen again: nothing happens.
    gui.pump();
    second.take();
    gui.forms->setNext(&second);
    EXPECT_EQ(second.take(), Calls{});
    EXPECT_FALSE(gui.window->needsPaint());
    RepaintIfCurrent(&first);
    EXPECT_FALSE(gui.window->needsPaint()) << "first is not shown";
    RepaintIfCurrent(&second);
    EXPECT_TRUE(gui.window->needsPaint());
}

TEST(FormManager, AnOpenMenuHidesTheEdit) {
    GuiFixture gui;
    RecordingScreen screen;
    ShownEdit edit;
    screen.edit = &edit;
    gui.forms->setNext(&screen);
    setMenuModal(true);
    screen.syncFocus();
    EXPECT_FALSE(edit.visible_);
    setMenuModal(false);
    screen.syncFocus();
    EXPECT_TRUE(edit.visible_);
    // A Screen that is not shown leaves the focus alone.
    RecordingScreen hidden;
    hidden.syncFocus();
    EXPECT_TRUE(edit.visible_);
    screen.edit = nullptr;
    screen.syncFocus();
    EXPECT_FALSE(edit.visible_);
}

TEST(FormManager, ADeletedScreenIsNeitherPendingNorCurrent) {
    GuiFixture gui;
    RecordingScreen shown;
    gui.forms->setNext(&shown);
    {
        RecordingScreen doomed;
        std::thread worker([&] { gui.forms->setNext(&doomed); });
        worker.join();
        EXPECT_EQ(gui.forms->current(), &doomed);
    }
    EXPECT_EQ(gui.forms->current(), &shown);
    gui.advance(FormManager::TickMs);
    EXPECT_EQ(gui.forms->current(), &shown);
    {
        RecordingScreen doomed;
        gui.forms->setNext(&doomed);
        gui.pump();
        EXPECT_EQ(doomed.paints, 1);
    }
    EXPECT_EQ(gui.forms->current(), nullptr);
    EXPECT_TRUE(gui.window->needsPaint()) << "what the deleted Screen drew must go";
    gui.pump();
    EXPECT_EQ(gui.headless->buffer().pixel(100, 100), 0xFFFFFFu);
}

TEST(FormManager, HandOversFromManyThreadsEndOnOneOfThem) {
    GuiFixture gui;
    RecordingScreen screens[4];
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (RecordingScreen& screen : screens) {
        workers.emplace_back([&] {
            while (!go) {
            }
            for (int i = 0; i < 200; ++i) {
                gui.forms->setNext(&screen);
            }
        });
    }
    go = true;
    for (int i = 0; i < 50; ++i) {
        gui.advance(FormManager::TickMs);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    gui.advance(FormManager::TickMs);
    Screen* current = gui.forms->current();
    EXPECT_TRUE(current == &screens[0] || current == &screens[1] || current == &screens[2] ||
                current == &screens[3]);
    gui.advance(FormManager::TickMs);
    EXPECT_EQ(gui.forms->current(), current);
}

TEST(FormManager, SmartphoneTest) {
    RecordingScreen screen;
    for (int type : {0, 1, 2}) {
        PlatformType = type;
        EXPECT_EQ(screen.isNotSmartphone(), type != 2) << type;
    }
    PlatformType = 0;
    EXPECT_EQ(PlatformTypeOf(String("PocketPC")), 1);
    EXPECT_EQ(PlatformTypeOf(String("SmartPhone")), 2);
    EXPECT_EQ(PlatformTypeOf(String("Desktop")), 0);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
