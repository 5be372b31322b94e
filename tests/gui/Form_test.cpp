#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "gui/Button.h"
#include "gui/Form.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"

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

TEST(Form, EmptySoftKeyShowsABlankLabelWhileCurrent) {
    GuiFixture gui;
    Form form(gui.forms.get());
    form.setSoftKey(1, "Later", 3);
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftRight), u"") << "not current yet";
    form.activate();
    form.setSoftKey(2, "", 4);
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftLeft), u" ");
    EXPECT_EQ(gui.headless->softKeyLabel(KeyCode::SoftRight), u"Later");
    Recorder recorder;
    form.setCommandListener(&recorder);
    form.keyPressed(KeyCode::SoftLeft);
    form.keyPressed(KeyCode::SoftRight);
    EXPECT_EQ(recorder.ids, (std::vector<int>{2, 1}));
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
