#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FormDriver_support.h"
#include "foundation/Timer.h"
#include "gui/Button.h"
#include "gui/EventScope.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/ListPanel.h"
#include "gui/NoticeListPanel.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Go = 700;
constexpr int TimerId = 71;
constexpr int TimerMs = 1000;

// What happened, in order: the commands, the end of each widget's own event
// code, and the destructors. Kept outside the widgets, so that a widget whose
// code goes on after its delete writes here and not into itself.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A list row that fires Go on a tap and on Fire, as a contact's row does.
class Row : public Widget {
  public:
    Row() {
        setCommand(WidgetEvent::Click, Go);
        setCommand(WidgetEvent::Fire, Go);
    }
    ~Row() override { Log().push_back("row destroyed"); }
    void penUp(int x, int y) override {
        Widget::penUp(x, y);
        Log().push_back("row's pen done");
    }
    void keyPressed(int key) override {
        Widget::keyPressed(key);
        Log().push_back("row's key done");
    }
    void paint(Canvas&, bool) override {}
    int getHeight() override { return 30; }
    void setSize(int width, int) override { width_ = width; }
};

class Rows : public ListPanel {
  public:
    ~Rows() override { Log().push_back("list destroyed"); }
};

class HostForm : public Form {
  public:
    explicit HostForm(FormManager* forms) : Form(forms) {}
    ~HostForm() override { Log().push_back("form destroyed"); }
    void penUp(int x, int y) override {
        Form::penUp(x, y);
        Log().push_back("form's pen done");
    }
    void keyPressed(int key) override {
        Form::keyPressed(key);
        Log().push_back("form's key done");
    }
    void onTimer(int baseId, std::int64_t) override {
        if (baseId == TimerId) {
            onCommand(Go);
            Log().push_back("form's timer done");
        }
    }
    Timer timer;
};

std::unique_ptr<Rows> NewRows(Form& form, int count) {
    auto rows = std::make_unique<Rows>();
    rows->init(&form, ScreenWidth(), form.contentHeight(), 0);
    rows->setOwnsChildren(true);
    for (int i = 0; i < count; ++i) {
        auto* row = new Row;
        row->setHost(rows.get());
        rows->add(row);
    }
    return rows;
}

enum class Removal { Row, List, Form };

// Owns the form, as the program's screens are owned, and answers Go by
// removing what the case says.
class Owner : public CommandListener {
  public:
    Owner(FormManager* forms, Removal removal) : form(new HostForm(forms)), removal_(removal) {
        form->replaceContentPanel(NewRows(*form, 2));
        form->setCommandListener(this);
        form->setSoftKey(Go, "Go", SoftKeyKind::Command);
        AddButton(form->getMenu(), Go, "Go", false, 0, false, nullptr);
    }
    void onCommand(int id) override {
        Log().push_back("command");
        if (removal_ == Removal::Row) {
            form->removeContent(0);
        } else if (removal_ == Removal::List) {
            form->replaceContentPanel(NewRows(*form, 0));
        } else {
            form.reset();
        }
    }
    std::unique_ptr<HostForm> form;

  private:
    Removal removal_;
};

struct Trigger {
    const char* what;
    void (*prepare)(FormDriver& driver, HostForm& form);
    void (*send)(FormDriver& driver, HostForm& form);
};

const Trigger Triggers[] = {
    {"tap on the row", nullptr,
     [](FormDriver& driver, HostForm& form) { driver.tap(20, FormDriver::rowMiddle(form, 0)); }},
    {"fire on the row", [](FormDriver&, HostForm& form) { form.selectContent(0); },
     [](FormDriver& driver, HostForm&) { driver.key(KeyCode::Fire); }},
    {"left soft key", nullptr,
     [](FormDriver& driver, HostForm&) { driver.key(KeyCode::SoftLeft); }},
    {"menu item by fire", [](FormDriver&, HostForm& form) { form.showMenu(true, 0, 0); },
     [](FormDriver& driver, HostForm&) { driver.key(KeyCode::Fire); }},
    {"menu item by its soft key", [](FormDriver&, HostForm& form) { form.showMenu(true, 0, 0); },
     [](FormDriver& driver, HostForm&) { driver.key(KeyCode::SoftLeft); }},
    {"timer", [](FormDriver&, HostForm& form) { form.timer.start(&form, TimerId, TimerMs, 0); },
     [](FormDriver& driver, HostForm&) { driver.gui.advance(TimerMs); }},
};

const struct {
    Removal removal;
    const char* what;
    std::vector<std::string> destroyed;  // in this order, the ends of the events before them
} Removals[] = {
    {Removal::Row, "the row", {"row destroyed"}},
    {Removal::List, "the list", {"list destroyed", "row destroyed", "row destroyed"}},
    {Removal::Form,
     "the form",
     {"form destroyed", "list destroyed", "row destroyed", "row destroyed"}},
};

bool IsDestruction(const std::string& entry) {
    return entry.ends_with(" destroyed");
}

// A command may remove the widget that fired it, the list that holds it or
// the form around it, by any path an event takes; the code that fired it
// runs on after the command, so every destructor waits for the event's end.
TEST(EventScope, WhatACommandRemovesOutlivesTheEventThatFiredIt) {
    for (const Trigger& trigger : Triggers) {
        for (const auto& removal : Removals) {
            SCOPED_TRACE(std::string(trigger.what) + " removes " + removal.what);
            FormDriver driver;
            Owner owner(driver.gui.forms.get(), removal.removal);
            HostForm& form = *owner.form;
            const Screen* shown = &form;
            form.show(&driver.previous);
            driver.gui.pump();
            if (trigger.prepare != nullptr) {
                trigger.prepare(driver, form);
            }
            Log().clear();
            trigger.send(driver, form);
            const std::vector<std::string> log = std::exchange(Log(), {});

            EXPECT_EQ(std::count(log.begin(), log.end(), "command"), 1)
                << ::testing::PrintToString(log);
            std::vector<std::string> destroyed;
            std::copy_if(log.begin(), log.end(), std::back_inserter(destroyed), IsDestruction);
            EXPECT_EQ(destroyed, removal.destroyed);
            auto firstDestroyed = std::find_if(log.begin(), log.end(), IsDestruction);
            EXPECT_TRUE(
                std::none_of(firstDestroyed, log.end(),
                             [](const std::string& entry) { return entry.ends_with(" done"); }))
                << "code ran on after a destructor: " << ::testing::PrintToString(log);
            EXPECT_EQ(EventScope::waiting(), 0);
            if (removal.removal == Removal::Form) {
                EXPECT_NE(driver.gui.forms->current(), shown) << "a deleted form is not current";
            }
        }
    }
}

// The way a finger opens a new message: a tap on a notice row whose
// command (opening the chat) removes every notice of its contact, that row
// among them, while the row's own pen code still has to run. Clean under
// AddressSanitizer only when the row outlives its event.
TEST(EventScope, TappedNoticeRemovesTheNoticesOfItsContact) {
    FormDriver driver;
    int ada = 0;
    const auto* contact = reinterpret_cast<const RosterItemInfo*>(&ada);
    HostForm form(driver.gui.forms.get());
    // The panel's own constructor is for its kinds.
    class Notices : public NoticeListPanel {};
    auto notices = std::make_unique<Notices>();
    notices->init(&form, ScreenWidth(), form.contentHeight());
    NoticeListPanel* panel = notices.get();
    form.replaceContentPanel(std::move(notices));
    panel->addNotice("Ada: hello", Go, contact, 1, false);
    panel->addNotice("Ada: still there?", Go, contact, 2, false);
    struct : CommandListener {
        void onCommand(int) override { notices->removeNoticesOf(of); }
        NoticeListPanel* notices = nullptr;
        const RosterItemInfo* of = nullptr;
    } opener;
    opener.notices = panel;
    opener.of = contact;
    form.setCommandListener(&opener);
    form.show(&driver.previous);
    form.selectContent(0);
    driver.gui.pump();  // a row takes a tap once it was drawn selected

    driver.tap(20, FormDriver::rowMiddle(form, 0));
    EXPECT_EQ(panel->count(), 0);
    EXPECT_EQ(EventScope::waiting(), 0);
}

// A form deleted during an event leaves the window at once, as before its
// destruction waited: a form shown after it in that event must not take it
// as the current screen or as the way back.
TEST(EventScope, AFormDeletedInAnEventIsNoLongerCurrentAtOnce) {
    FormDriver driver;
    Form next(driver.gui.forms.get());
    Log().clear();
    {
        EventScope event;
        auto* doomed = new HostForm(driver.gui.forms.get());
        doomed->activate();
        ASSERT_EQ(driver.gui.forms->current(), doomed);
        delete doomed;
        EXPECT_TRUE(Log().empty()) << "destroyed when the event ends";
        EXPECT_EQ(driver.gui.forms->current(), nullptr);
        next.show(driver.gui.forms->current());
    }
    EXPECT_EQ(Log(), std::vector<std::string>{"form destroyed"});
    EXPECT_EQ(next.getBackTarget(), nullptr);
}

// Outside an event (a test, the set-up of a form, the program's end) a
// delete is carried out at once; inside nested scopes it waits for the
// outermost one.
TEST(EventScope, DeletesWaitForTheOutermostScopeOnly) {
    GuiFixture gui;
    Log().clear();
    delete new Row;
    EXPECT_EQ(Log(), std::vector<std::string>{"row destroyed"});
    Log().clear();
    {
        EventScope outer;
        {
            EventScope inner;
            delete new Row;
        }
        EXPECT_TRUE(Log().empty()) << "gone while the outer event still runs";
        EXPECT_EQ(EventScope::waiting(), 1);
    }
    EXPECT_EQ(Log(), std::vector<std::string>{"row destroyed"});
    EXPECT_FALSE(EventScope::inEvent());
}

}  // namespace
}  // namespace ZEL_TEST_FILE
}  // namespace
