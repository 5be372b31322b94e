// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/FileOfferForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/FileTask.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Accept = 51107;
constexpr int Decline = 51108;

class FileOffer : public testing::Test {
  protected:
    FileOffer() : ann(MakeContact("Ann")) {}
    ~FileOffer() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
    }
    FileOfferForm* open(const char* description = "") {
        form.reset();
        task = std::make_unique<FileTask>("sid1", ann.get(), "holiday.jpg", 10240, "offer-1");
        task->SetDescription(description);
        form = std::make_unique<FileOfferForm>(screens.ui.gui.forms.get(), task.get(),
                                               &screens.owner, Accept, Decline);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }

    ScreenFixture screens;
    std::unique_ptr<RosterItemInfo> ann;
    std::unique_ptr<FileTask> task;
    std::unique_ptr<FileOfferForm> form;
};

TEST_F(FileOffer, NoteTitleAndFields) {
    settings.defaultDir = "/home/ann/Downloads/";
    open();
    EXPECT_EQ(form->fileNameField().getText(), String("holiday.jpg"));
    EXPECT_EQ(FileOfferForm::noteFor(*task), String("Size: 10.0 KB\n \n"));
    EXPECT_EQ(form->folder(), String("/home/ann/Downloads/"));
    EXPECT_EQ(form->selectedIndex(), 1);
    EXPECT_TRUE(screens.ui.matchesReference("file-offer"));
    open("beach");
    EXPECT_EQ(FileOfferForm::noteFor(*task), String("Size: 10.0 KB\nDescription: beach\n \n"));
    EXPECT_EQ(form->getTitle(), String("Incoming file - Ann"));
}

TEST_F(FileOffer, TypedNamesReachTheTaskSafe) {
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"", "holiday.jpg"},                 // left empty: the offered name
        {"  ", "holiday.jpg"},               // blanks alone count as empty
        {"my photo?.jpg", "my_photo_.jpg"},  // blank and '?' replaced
        {" beach.jpg ", "beach.jpg"},        // trimmed
        {"../x", "x"},                       // never outside the folder
        {"a/b", "b"},
        {"..", "holiday.jpg"},
        {".", "holiday.jpg"},
        {".hidden", "_hidden"},
    };
    settings.defaultDir = "/tmp/in/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        form->fileNameField().setText(String(c.typed));
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(), std::vector<int>{Accept});
        EXPECT_EQ(task->FileName(), String(c.expected));
        ASSERT_EQ(task->SetSaveFolder(form->folder()), 0);
        EXPECT_EQ(task->Path(), String("/tmp/in/") + c.expected);
    }
}

TEST_F(FileOffer, AcceptStoresTheFolderDeclineAnswersAtOnce) {
    settings.defaultDir = "";
    open();
    // No folder yet: the form stays and says why, each time.
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = form->messagesShown();
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_TRUE(screens.owner.take().empty());
        EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
        EXPECT_EQ(form->folderField().note(), GetLangString(670));
        EXPECT_EQ(form->messagesShown(), shown + 1);
    }
    settings.defaultDir = "/srv/files/";
    open();
    settings.defaultDir = "/elsewhere/";
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Accept});
    EXPECT_EQ(settings.defaultDir, String("/srv/files/"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Decline});
}

TEST_F(FileOffer, FolderChosenWithTheBrowser) {
    ScratchFolder tree;
    ::mkdir(tree.file("A").c_str(), 0700);
    ::mkdir(tree.file("A/B").c_str(), 0700);
    ::mkdir(tree.file("A/C").c_str(), 0700);
    settings.defaultDir = tree.folder() + "A/B/";
    open();
    screens.ui.key(KeyCode::Fire);  // the folder field
    FileBrowserForm* browser = form->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), browser);
    EXPECT_EQ(browser->currentFolder(), tree.folder() + "A/");
    EXPECT_EQ(browser->selectedLabel(), String("B/"));
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    EXPECT_EQ(form->folder(), tree.folder() + "A/C/");
}

// The note that asked for a folder goes once one is chosen.
TEST_F(FileOffer, ChoosingAFolderClearsTheRefusal) {
    ScratchFolder tree;
    settings.defaultDir = "";
    open();
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_FALSE(form->folderField().note().isEmpty());
    form->folderField().setText(tree.folder());
    screens.ui.key(KeyCode::Fire);
    ASSERT_NE(form->browser(), nullptr);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    EXPECT_FALSE(form->folder().isEmpty());
    EXPECT_TRUE(form->folderField().note().isEmpty());
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Accept});
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
