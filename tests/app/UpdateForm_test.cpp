// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "app/UpdateForm.h"

#include <gtest/gtest.h>

#include "data/Settings.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "net/Endpoints.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Shows the update form over a previous screen, presses its soft keys and records what comes out.
// A download ends in opened and closes, a skip in the command list of the screens' owner, so each
// test can check both the path taken and the one left alone. The reply text given to show decides
// which texts and keys the form offers.
class UpdateScreen : public testing::Test {
  protected:
    // Moves back to the previous screen while the form still exists, so that the form manager is
    // not left with a destroyed form as its current one.
    ~UpdateScreen() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    // skip is the command the owner receives when the user declines. The returned pointer does not
    // own the form.
    UpdateForm* show(const char* reply, int skip) {
        auto* shown = ShowOver(screens, form,
                               std::make_unique<UpdateForm>(screens.ui.gui.forms.get(),
                                                            String(reply), &screens.owner, skip));
        // Replaced before any key is pressed, so the test opens no real page and does not end its
        // own process.
        shown->openUrl = [this](const String& url) {
            opened.push_back(url);
            return 0;
        };
        shown->closeProgram = [this] { ++closes; };
        return shown;
    }

    ScreenFixture screens;
    // Declared after screens and so destroyed before it: the form holds pointers to the form
    // manager and the owner in there.
    std::unique_ptr<Form> form;
    std::vector<String> opened;
    int closes = 0;
};

TEST_F(UpdateScreen, NewerVersionDownloadsAndEndsTheProgram) {
    settings.phone = "+420 123";
    UpdateForm* update = show(
        "need_update<pre id=jad>MIDlet-Version: 5.70.1\r\n"
        "MIDlet-Jar-Size: 2047\r\n</pre><pre id=version>Faster.</pre>",
        251);
    EXPECT_EQ(update->getTitle(), GetLangString(101));
    // The size line shows 2047 bytes as 1 Kb, rounded down.
    EXPECT_EQ(update->summary(), GetLangString(102) + "\n\n" + GetLangString(48) + ": 5.70.1\n" +
                                     GetLangString(49) + ": 1 Kb\n\n" + GetLangString(103) + "\n");
    EXPECT_EQ(update->notes(), String("\n") + GetLangString(104) + ":\n\nFaster.");
    ASSERT_EQ(update->contentCount(), 2);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(opened, (std::vector<String>{Endpoints::Get("UpdateDownloadPage") + "?m=+420 123"}));
    EXPECT_EQ(closes, 1);
    // Downloading must not also send the skip command 251.
    EXPECT_TRUE(screens.owner.take().empty());
}

// A reply without a newer version says so; no reply at all (the server never
// answered) says that it could not be reached. Either only skips.
TEST_F(UpdateScreen, NoNewerVersionOnlySkips) {
    // The first reply contains the marker, but not at its start, so it counts as no newer version.
    const struct {
        const char* reply;
        const char* summary;
    } cases[] = {
        {"<html>need_update</html>", "This is the newest version."},
        {"", "The update server could not be reached."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        UpdateForm* update = show(c.reply, 7566134);
        EXPECT_EQ(update->summary(), String(c.summary));
        EXPECT_EQ(update->contentCount(), 1);
        // Command 0 leaves the left key without an action, so the press below opens nothing.
        EXPECT_EQ(update->getFormSoftKeys().getCommand(FormSoftKeys::Left), 0);
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(UpdateScreen, SkipGoesToTheListener) {
    UpdateForm* update = show("need_update", 251);
    EXPECT_EQ(update->contentCount(), 1);  // no notes
    screens.ui.key(KeyCode::SoftRight);
    // Exactly one command arrives, the number given to show.
    EXPECT_EQ(screens.owner.take(), std::vector<int>{251});
    // An empty phone number keeps the parameter with an empty value.
    EXPECT_EQ(UpdateForm::downloadUrl(""), Endpoints::Get("UpdateDownloadPage") + "?m=");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
