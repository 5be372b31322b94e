#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "GuiFixture_support.h"
#include "gui/Button.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Recorder : public CommandListener {
  public:
    void onCommand(int id) override { ids.push_back(id); }
    std::vector<int> ids;
};

TEST(Form, UnknownCommandsWithoutAListenerAreDropped) {
    GuiFixture gui;
    Form form(gui.forms.get());
    EXPECT_EQ(form.onCommand(4242), 0) << "the form's own listener does not loop";
    form.goBack();  // no back target: nothing
    EXPECT_EQ(gui.forms->current(), nullptr);
}

// A form opens with its first field that takes text focused, past rows of
// other kinds and read-only fields; a row its owner selected stays selected.
TEST(Form, OpensWithTheFirstFieldThatTakesTextFocused) {
    GuiFixture gui;
    Label heading;
    EditField fixed, name, other;
    Form form(gui.forms.get());
    heading.init(form.getContentPanel(), TextLayout(String("Details"), Font(), 0), nullptr, false,
                 nullptr, true);
    fixed.init(form.getContentPanel(), "Server", "example.org", InputMode::Any, 1);
    fixed.setReadOnly(true);
    name.init(form.getContentPanel(), "Name", "", InputMode::Any, 1);
    other.init(form.getContentPanel(), "Other", "", InputMode::Any, 1);
    for (Widget* row : std::initializer_list<Widget*>{&heading, &fixed, &name, &other}) {
        form.addContent(row);
    }
    form.show(nullptr);
    EXPECT_EQ(form.selectedIndex(), 2);
    ASSERT_EQ(ActiveNativeEdit(), &name);
    ActiveNativeEdit()->receiveText(u"Ann");
    EXPECT_EQ(name.getText(), String("Ann"));

    Form chosen(gui.forms.get());
    EditField first, second;
    first.init(chosen.getContentPanel(), "First", "", InputMode::Any, 1);
    second.init(chosen.getContentPanel(), "Second", "", InputMode::Any, 1);
    chosen.addContent(&first);
    chosen.addContent(&second);
    chosen.selectContent(1);
    chosen.show(&form);
    EXPECT_EQ(ActiveNativeEdit(), &second);
    chosen.clearContent();
    form.clearContent();
}

TEST(Form, ColoursSetOnTheFormReachItsContentButAPanelKeepsThemToItself) {
    GuiFixture gui;
    Form form(gui.forms.get());
    ListPanel* content = form.getContentPanel();
    ListPanel inner;
    inner.init(content, 100, 50, 0);
    struct Case {
        const char* name;
        int (WidgetHost::*get)();
        void (WidgetHost::*set)(int);
    };
    const Case cases[] = {
        {"selection", &WidgetHost::getSelectionColor, &WidgetHost::setSelectionColor},
        {"background", &WidgetHost::getBackgroundColor, &WidgetHost::setBackgroundColor},
        {"selected text", &WidgetHost::getSelectedTextColor, &WidgetHost::setSelectedTextColor},
        {"text", &WidgetHost::getTextColor, &WidgetHost::setTextColor},
        {"line", &WidgetHost::getLineColor, &WidgetHost::setLineColor},
        {"scroll track", &WidgetHost::getScrollTrackColor, &WidgetHost::setScrollTrackColor},
        {"scroll thumb", &WidgetHost::getScrollThumbColor, &WidgetHost::setScrollThumbColor},
    };
    int colour = 0x102030;
    for (const Case& c : cases) {
        int innerBefore = (inner.*c.get)();
        (form.*c.set)(++colour);
        EXPECT_EQ((form.*c.get)(), colour) << c.name;
        EXPECT_EQ((content->*c.get)(), colour) << c.name;
        EXPECT_EQ((inner.*c.get)(), innerBefore) << c.name << ": copied once, in init";
        (content->*c.set)(++colour);
        EXPECT_EQ((content->*c.get)(), colour) << c.name;
        EXPECT_EQ((form.*c.get)(), colour - 1) << c.name << ": a panel does not pass it up";
        EXPECT_EQ((inner.*c.get)(), innerBefore) << c.name << ": nor down";
    }
}

TEST(Form, EmptySoftKeyShowsABlankLabelWhileCurrent) {
    GuiFixture gui;
    Form form(gui.forms.get());
    form.setSoftKey(1, "Later", SoftKeyKind::Cancel);
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftRight), u"") << "not current yet";
    form.activate();
    form.setSoftKey(2, "", SoftKeyKind::Confirm);
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftLeft), u" ");
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftRight), u"Later");
    Recorder recorder;
    form.setCommandListener(&recorder);
    form.keyPressed(KeyCode::SoftLeft);
    form.keyPressed(KeyCode::SoftRight);
    EXPECT_EQ(recorder.ids, (std::vector<int>{2, 1}));
}

// Every kind lands on its own key, shows its label there and fires its
// command from it; the other key keeps what it had.
TEST(Form, EachSoftKeyKindTakesItsKey) {
    GuiFixture gui;
    Form form(gui.forms.get());
    form.activate();
    const struct {
        SoftKeyKind kind;
        int key;
    } cases[] = {
        {SoftKeyKind::Command, KeyCode::SoftLeft}, {SoftKeyKind::Confirm, KeyCode::SoftLeft},
        {SoftKeyKind::Back, KeyCode::SoftRight},   {SoftKeyKind::Cancel, KeyCode::SoftRight},
        {SoftKeyKind::None, KeyCode::SoftRight},
    };
    Recorder recorder;
    form.setCommandListener(&recorder);
    int command = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const int other = c.key == KeyCode::SoftLeft ? KeyCode::SoftRight : KeyCode::SoftLeft;
        form.setSoftKey(900, "Other", SoftKeyKind::Command);
        form.setSoftKey(901, "Other", SoftKeyKind::Back);
        form.setSoftKey(++command, "Mine", c.kind);
        EXPECT_EQ(gui.headless->softKeyLabel(c.key), u"Mine");
        EXPECT_EQ(gui.headless->softKeyLabel(other), u"Other");
        recorder.ids.clear();
        form.keyPressed(c.key);
        EXPECT_EQ(recorder.ids, std::vector<int>{command});
    }
}

// A form deleted while its menu is open must not leave the window's input
// held by a menu that no longer exists: edit fields would never get focus.
TEST(Form, DeletingAFormWithItsMenuOpenReleasesTheMenuHold) {
    GuiFixture gui;
    LoadLanguage("en");
    {
        Form form(gui.forms.get());
        form.activate();
        AddButton(form.getMenu(), 100, "Item", false, 0, false, nullptr);
        form.showMenu(true, 0, 0);
        ASSERT_TRUE(MenuModal());
    }
    EXPECT_FALSE(MenuModal());
}

TEST(Form, TallMenuTakesItsScrollBarAndTapsOutsideTheSubmenuReachTheMenu) {
    GuiFixture gui;
    LoadLanguage("en");
    Form form(gui.forms.get());
    Recorder recorder;
    form.setCommandListener(&recorder);
    form.activate();
    for (int i = 0; i < 40; ++i) {
        AddButton(form.getMenu(), 100 + i, String("Item ") + i, false, 0, false, nullptr);
    }
    form.showMenu(true, 0, 0);
    MenuPanel* menu = form.getMenu();
    int room = ScreenHeight() - form.getTitleBar().getHeight();
    EXPECT_EQ(form.menuY(), form.getTitleBar().getHeight()) << "from below the title";
    EXPECT_GT(menu->scrollBarWidth(), 0);
    EXPECT_EQ(menu->getWidth(), menu->preferredWidth() + menu->scrollBarWidth());
    EXPECT_GT(menu->getHeight(), room);

    AddButton(form.getSubmenu(), 7, "Sub", false, 0, false, nullptr);
    form.showSubmenu(true);
    ASSERT_TRUE(form.isSubmenuOpen());
    // A tap on the menu beside the submenu closes the submenu and chooses the item.
    int y = form.menuY() + 2 + 3 * menu->get(0)->getHeight() + 2;
    form.penDown(5, y);
    form.penUp(5, y);
    EXPECT_FALSE(form.isSubmenuOpen());
    EXPECT_FALSE(form.isMenuOpen());
    EXPECT_EQ(recorder.ids, std::vector<int>{103});
    UnloadLanguage();
}

}  // namespace

// Escape is the device's Back key: it closes the submenu, then the menu,
// then leaves the sub-form for the form it came from; only the first form,
// with nothing open and nowhere to go back to, sends the window away.
TEST(Form, BackClosesTheMenusThenLeavesTheFormThenHidesTheWindow) {
    GuiFixture gui;
    LoadLanguage("en");
    Form first(gui.forms.get());
    first.activate();
    Form second(gui.forms.get());
    second.show(&first);
    AddButton(second.getMenu(), 100, "Item", true, 0, false, nullptr);
    AddButton(second.getSubmenu(), 101, "Inner", false, 0, false, nullptr);
    second.showMenu(true, 0, 0);
    second.showSubmenu(true);
    auto back = [&] { gui.window->dispatch(GuiEvent::keyDown(GuiKey::Back)); };
    back();
    EXPECT_TRUE(second.isMenuOpen());
    EXPECT_FALSE(second.isSubmenuOpen());
    back();
    EXPECT_FALSE(second.isMenuOpen());
    EXPECT_EQ(gui.forms->current(), &second);
    EXPECT_FALSE(gui.headless->minimised());
    back();
    EXPECT_EQ(gui.forms->current(), &first);
    EXPECT_FALSE(gui.headless->minimised());
    back();
    EXPECT_TRUE(gui.headless->minimised());
}

// Back leaves every form but the home one, however the form was opened:
// one shown with no way back goes back to the screen it was opened over,
// past the wait popup, and home when that screen leads back to it or is
// deleted; only the home form sends the window away.
TEST(Form, BackLeavesEveryFormButTheHomeOneWhateverOpenedIt) {
    struct Case {
        const char* what;
        // Shows the form under test from the home form, with any other form
        // on the way in other.
        std::function<Form*(GuiFixture&, Form& home, std::unique_ptr<Form>& other)> open;
    };
    const Case cases[] = {
        {"activated over the home form",
         [](GuiFixture& gui, Form&, std::unique_ptr<Form>&) {
             auto* form = new Form(gui.forms.get());
             form->activate();
             return form;
         }},
        {"shown with no way back over another form",
         [](GuiFixture& gui, Form& home, std::unique_ptr<Form>& other) {
             other = std::make_unique<Form>(gui.forms.get());
             other->show(&home);
             auto* form = new Form(gui.forms.get());
             form->show(nullptr);
             return form;
         }},
        {"activated over the wait popup",
         [](GuiFixture& gui, Form& home, std::unique_ptr<Form>& other) {
             other = std::make_unique<Form>(gui.forms.get());
             other->show(&home);
             ShowWaitPopup(gui.forms.get(), nullptr, String("Wait"), String(), 1, 0);
             auto* form = new Form(gui.forms.get());
             form->activate();
             return form;
         }},
        {"activated again from a form that leads back to it",
         [](GuiFixture& gui, Form&, std::unique_ptr<Form>& other) {
             auto* form = new Form(gui.forms.get());
             form->setBackTarget(nullptr);
             other = std::make_unique<Form>(gui.forms.get());
             other->show(form);
             form->activate();
             return form;
         }},
        {"opened over a form deleted since",
         [](GuiFixture& gui, Form& home, std::unique_ptr<Form>& other) {
             other = std::make_unique<Form>(gui.forms.get());
             other->show(&home);
             auto* form = new Form(gui.forms.get());
             form->activate();
             other.reset();
             return form;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiFixture gui;
        Form home(gui.forms.get());
        gui.forms->setHome(&home);
        home.activate();
        std::unique_ptr<Form> other;
        std::unique_ptr<Form> form(c.open(gui, home, other));
        gui.pump();
        ASSERT_EQ(gui.forms->current(), form.get());
        // Where it leads: the form it was opened over, while that one lives
        // and does not lead back to it; else home.
        Form* expected =
            other != nullptr && other->getBackTarget() != form.get() ? other.get() : &home;
        gui.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
        gui.pump();
        EXPECT_EQ(gui.forms->current(), expected);
        EXPECT_FALSE(gui.headless->minimised());
        // And from there on home, where Back sends the window away.
        for (int i = 0; i < 3 && gui.forms->current() != &home; ++i) {
            gui.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
            gui.pump();
        }
        EXPECT_EQ(gui.forms->current(), &home);
        EXPECT_FALSE(gui.headless->minimised());
        gui.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
        EXPECT_TRUE(gui.headless->minimised());
        EXPECT_EQ(home.getBackTarget(), nullptr) << "home keeps no way back";
        DeleteWaitPopup();
    }
}

// Work outside a key or pen event (a timer, a posted result) that changes a
// part of the current form reaches the window in that round of the loop; a
// form that is not current asks for nothing.
TEST(Form, ChangeOutsideInputRepaintsTheCurrentFormOnly) {
    GuiFixture gui;
    Form shown(gui.forms.get());
    Form hidden(gui.forms.get());
    shown.activate();
    gui.pump();
    ASSERT_FALSE(gui.window->needsPaint());
    hidden.setTitle("Elsewhere", nullptr);
    EXPECT_FALSE(gui.window->needsPaint());
    shown.setTitle("Available", nullptr);
    EXPECT_TRUE(gui.window->needsPaint());
    gui.pump();
    EXPECT_FALSE(gui.window->needsPaint());
    const int presents = gui.headless->presentCount();
    gui.loop.post([] {});
    gui.pump();
    EXPECT_EQ(gui.headless->presentCount(), presents + 1) << "a posted call's result is shown";
}

}  // namespace ZEL_TEST_FILE
}  // namespace
