// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/SendFileForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "data/Settings.h"
#include "foundation/Files.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Send = 51109;

class SendFile : public testing::Test {
  protected:
    SendFile() : ann(MakeContact("Ann")) {
        std::filesystem::copy_file(ZEL_SOURCE_DIR "/assets/images/zelvo.png",
                                   files.file("zelvo.png"));
        std::filesystem::copy_file(ZEL_SOURCE_DIR "/assets/images/zelvo.png",
                                   files.file("CAMERA.JPG"));
        WriteFile(files.file("broken.png"), "not a picture");
        WriteFile(files.file("notes.txt"), std::string(2048, 'n'));
    }
    ~SendFile() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
    }
    SendFileForm* open() {
        form.reset();
        form = std::make_unique<SendFileForm>(screens.ui.gui.forms.get(), ann.get(), &screens.owner,
                                              Send);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    String path(const char* name) { return files.folder() + name; }
    // The workers end, then the timer's next tick shows what they made.
    void settle() {
        form->waitForPreviews();
        screens.ui.gui.advance(1000);
    }
    // A file of size bytes that takes no room on disk.
    String sized(const char* name, off_t size) {
        WriteFile(files.file(name), "");
        EXPECT_EQ(::truncate(files.file(name).c_str(), size), 0);
        return path(name);
    }

    ScreenFixture screens;
    ScratchFolder files;
    std::unique_ptr<RosterItemInfo> ann;
    std::unique_ptr<SendFileForm> form;
};

TEST_F(SendFile, MethodFromTheSettings) {
    struct Case {
        const char* setting;
        int selected;
    } cases[] = {{"", 0}, {"bytestreams", 1}, {"ibb", 2}, {"jingle", -1}};
    for (const Case& c : cases) {
        settings.fileTransferType = c.setting;
        open();
        EXPECT_EQ(form->methods().getSelectedIndex(), c.selected) << c.setting;
    }
}

TEST_F(SendFile, PreviewOnlyForPictures) {
    open();
    form->setFile(path("notes.txt"));
    EXPECT_EQ(form->fileField().getText(), String("notes.txt"));
    EXPECT_TRUE(form->info().isEmpty());
    settle();
    EXPECT_EQ(form->preview(), nullptr);
    form->setFile(path("CAMERA.JPG"));  // the extension in capitals
    EXPECT_EQ(form->info(), String("Making a preview..."));
    settle();
    ASSERT_NE(form->preview(), nullptr);
    EXPECT_TRUE(form->info().isEmpty());
    EXPECT_TRUE(screens.ui.matchesReference("send-file-preview"));
    // A scaling that fails shows nothing, not the earlier picture.
    form->setFile(path("broken.png"));
    settle();
    EXPECT_EQ(form->preview(), nullptr);
}

TEST_F(SendFile, TheNewestPictureWins) {
    open();
    form->setFile(path("zelvo.png"));
    form->setFile(path("broken.png"));
    form->setFile(path("CAMERA.JPG"));
    settle();
    ASSERT_NE(form->preview(), nullptr);
    form->setFile(path("zelvo.png"));
    form->setFile(path("broken.png"));
    settle();
    EXPECT_EQ(form->preview(), nullptr);
    // Every preview file was shown and removed, or removed unseen.
    for (int serial = 1; serial <= 5; ++serial) {
        EXPECT_EQ(FileSize(PreviewFile(serial)), -1) << serial;
    }
}

// A preview scaled but not yet shown when another file is chosen is never
// shown: its file goes at once, since no tick will take it any more.
TEST_F(SendFile, APreviewReadyButUnshownGoesWithANewChoice) {
    open();
    form->setFile(path("zelvo.png"));
    form->waitForPreviews();  // scaled; the tick that would show it has not come
    ASSERT_GT(FileSize(PreviewFile(1)), 0);
    form->setFile(path("notes.txt"));
    EXPECT_EQ(FileSize(PreviewFile(1)), -1);
    settle();
    EXPECT_EQ(form->preview(), nullptr);
}

TEST_F(SendFile, SizeLimitAndWhatTheSendStores) {
    struct Case {
        off_t size;
        bool sent;
    } cases[] = {{10485760, true}, {10485761, false}, {5LL << 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        settings.defaultDir = "/before/";
        settings.fileTransferType = "";
        open();
        form->setFile(sized("big.bin", c.size));
        form->methods().select("ibb");
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(), c.sent ? std::vector<int>{Send} : std::vector<int>{});
        EXPECT_EQ(form->info(), c.sent ? String() : String("The file is larger than 10 MB"));
        EXPECT_EQ(settings.defaultDir, c.sent ? files.folder() : String("/before/"));
        EXPECT_EQ(settings.fileTransferType, c.sent ? String("ibb") : String());
    }
    EXPECT_EQ(form->filePath(), path("big.bin"));
    EXPECT_EQ(form->contactJid(), String("ann@example.org"));
}

TEST_F(SendFile, FileChosenWithTheBrowser) {
    settings.defaultDir = files.folder();
    open();
    form->browse(&screens.ui.previous);
    FileBrowserForm* browser = form->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentFolder(), files.folder());
    // A folder is no answer; a file is.
    browser->selectContent(0);
    form->onCommand(SendFileForm::BrowserChose);
    EXPECT_TRUE(form->fileField().getText().isEmpty());
    browser->selectContent(browser->indexOfLabel("notes.txt"));
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    EXPECT_EQ(form->filePath(), path("notes.txt"));
    EXPECT_EQ(form->selectedIndex(), 1);
    // Back from the browser goes where the owner said.
    form->browse(&screens.ui.previous);
    EXPECT_EQ(form->browser()->selectedLabel(), String("notes.txt"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
