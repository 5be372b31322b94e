// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/FileBrowserForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Answer = 51245;

// A small tree: two folders (one empty), a picture in capitals, two texts.
class Tree {
  public:
    Tree() {
        ::mkdir((root.path() + "Music").c_str(), 0700);
        ::mkdir((root.path() + "empty").c_str(), 0700);
        WriteFile(root.file("Photo.JPG"), "x");
        WriteFile(root.file("phone.txt"), "x");
        WriteFile(root.file("notes.txt"), "x");
    }
    String folder() const { return root.folder(); }
    ScratchFolder root;
};

class FileBrowser : public testing::Test {
  protected:
    ~FileBrowser() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    FileBrowserForm* open(const String& folder, const String& name, bool folderMode) {
        form.reset();
        form = std::make_unique<FileBrowserForm>(screens.ui.gui.forms.get(), folder, name,
                                                 folderMode, &screens.owner, Answer, 5);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    std::vector<String> labels() {
        std::vector<String> out;
        for (const SelectItem& item : form->items()) {
            out.push_back(item.label);
        }
        return out;
    }
    Image* iconOf(int index) { return static_cast<Label*>(form->getContent(index))->getLeftIcon(); }

    ScreenFixture screens;
    Tree tree;
    std::unique_ptr<FileBrowserForm> form;
};

std::vector<String> Names(std::initializer_list<const char*> names) {
    std::vector<String> out;
    for (const char* name : names) {
        out.push_back(String(name));
    }
    return out;
}

TEST_F(FileBrowser, ListsFoldersFirstWithTheirIcons) {
    open(tree.folder(), String("phone.txt"), false);
    EXPECT_EQ(form->getTitle(), tree.folder());
    EXPECT_EQ(labels(), Names({"..", "Music/", "empty/", "Photo.JPG", "notes.txt", "phone.txt"}));
    EXPECT_EQ(form->selectedLabel(), String("phone.txt"));
    struct Case {
        int index;
        int image;
    } cases[] = {{0, 211}, {1, 211}, {3, 212}, {4, 213}};
    for (const Case& c : cases) {
        EXPECT_EQ(iconOf(c.index), GetImage(c.image)) << c.index;
    }
    EXPECT_EQ(form->items()[1].value, tree.folder() + "Music/");
}

TEST_F(FileBrowser, WalksUpToTheTopLevelAndDown) {
    open(tree.folder() + "Music/", String(), false);
    ASSERT_EQ(labels(), Names({".."}));  // an empty folder lists, with ".." alone
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(form->currentFolder(), tree.folder());
    // "/" has the top level above it, which lists the root alone.
    form->load(String("/"), String());
    EXPECT_EQ(form->items()[0].value, String());
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(form->getTitle(), GetLangString(433));
    EXPECT_EQ(labels(), Names({"/"}));
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(form->currentFolder(), String("/"));
    EXPECT_TRUE(screens.owner.take().empty());
}

TEST_F(FileBrowser, UnreadableFolderKeepsTheList) {
    open(tree.folder(), String(), false);
    EXPECT_EQ(form->load(tree.folder() + "missing/", String()), -1);
    EXPECT_EQ(form->getStatus(), GetLangString(434));
    EXPECT_EQ(form->currentFolder(), tree.folder());
    EXPECT_EQ(labels().size(), 6u);
}

// Nothing chosen before, or a folder gone since: the browser starts in the
// user's home folder, and at the top level only when that cannot be listed.
TEST_F(FileBrowser, StartsInTheHomeFolder) {
    const std::string home = tree.folder().toUtf8Bytes();
    const std::string missing = home + "missing/";
    const struct {
        const char* home;
        const char* folder;
        std::vector<String> labels;
    } cases[] = {
        {home.c_str(), "",
         Names({"..", "Music/", "empty/", "Photo.JPG", "notes.txt", "phone.txt"})},
        {home.c_str(), missing.c_str(),
         Names({"..", "Music/", "empty/", "Photo.JPG", "notes.txt", "phone.txt"})},
        {missing.c_str(), "", Names({"/"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + c.folder);
        HomeAt at(c.home);
        open(String::fromUtf8Bytes(c.folder), String(), false);
        EXPECT_EQ(labels(), c.labels);
    }
}

// The filter narrows the folder it was typed in; Backspace in the list
// edits it rather than leaving the folder, and Select on a folder opens it.
TEST_F(FileBrowser, FilterBelongsToItsFolder) {
    open(tree.folder(), String(), false);
    screens.ui.type(u"no");
    screens.ui.gui.advance(FileBrowserForm::FilterPause);
    EXPECT_EQ(labels(), Names({"..", "Music/", "empty/", "notes.txt"}));
    screens.ui.key(KeyCode::Down);
    EXPECT_FALSE(form->isTyping());
    EXPECT_EQ(form->selectedLabel(), String("Music/"));
    screens.ui.type(u"\b");
    EXPECT_EQ(form->currentFolder(), tree.folder());
    EXPECT_EQ(form->filter().getText(), String("n"));
    screens.ui.gui.advance(FileBrowserForm::FilterPause);
    EXPECT_EQ(labels(), Names({"..", "Music/", "empty/", "notes.txt"}));
    // Select on a folder opens it, with an empty filter.
    form->selectContent(1);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(form->currentFolder(), tree.folder() + "Music/");
    EXPECT_EQ(form->filter().getText(), String());
    form->selectContent(0);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(form->currentFolder(), tree.folder());
    EXPECT_EQ(labels().size(), 6u);
}

// In folder mode the folder shown is a row of its own, the first, chosen
// when no name is: OK (or Fire on it) at once takes the folder the title
// names, and ".." the one above, as it says.
TEST_F(FileBrowser, FolderModeListsFoldersOnlyAndAnswersWithTheLeftKey) {
    open(tree.folder(), String("empty/"), true);
    EXPECT_FALSE(form->isFilterShown());
    EXPECT_EQ(labels(), Names({"This folder", "..", "Music/", "empty/"}));
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Answer});
    EXPECT_EQ(form->chosenPath(), tree.folder() + "empty/");
    const struct {
        const char* name;
        int key;
        int moves;  // rows down from the one chosen at the start
        String path;
    } cases[] = {
        {"", KeyCode::SoftLeft, 0, tree.folder()},
        {"", KeyCode::Fire, 0, tree.folder()},
        {"missing/", KeyCode::SoftLeft, 0, tree.folder()},
        {"", KeyCode::SoftLeft, 1, ParentDirectory(tree.folder())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key) + " " +
                     std::to_string(c.moves));
        open(tree.folder(), String(c.name), true);
        EXPECT_EQ(form->getTitle(), tree.folder());
        for (int i = 0; i < c.moves; ++i) {
            screens.ui.key(KeyCode::Down);
        }
        screens.ui.key(c.key);
        EXPECT_EQ(screens.owner.take(), std::vector<int>{Answer});
        EXPECT_EQ(form->chosenPath(), c.path);
    }
    // With nothing selected the answer is the folder shown.
    form->clearContent();
    EXPECT_EQ(form->chosenPath(), tree.folder());
}

// A tap on the bar of a long list scrolls it a page and leaves no row
// chosen: Select then tells the user to choose a file, rather than doing
// nothing; once a row is chosen it answers as ever.
TEST_F(FileBrowser, SelectWithNoRowChosenAsksForAFile) {
    for (int i = 0; i < 40; ++i) {
        WriteFile(tree.root.file("file" + std::to_string(i + 10) + ".txt"), "x");
    }
    open(tree.folder(), String(), false);
    ASSERT_EQ(form->selectedIndex(), 0);
    screens.ui.tap(WindowSize().width - 2, FormDriver::rowMiddle(*form, 6));
    ASSERT_EQ(form->selectedIndex(), -1);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(form->getStatus(), GetLangString(679));
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(form->currentFolder(), tree.folder());
    form->selectContent(10);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Answer});
}

TEST_F(FileBrowser, ChoosingAnEntry) {
    struct Case {
        bool folderMode;
        const char* name;
        std::vector<int> answers;
        const char* folderAfter;
    } cases[] = {
        {false, "notes.txt", {Answer}, ""},
        {false, "Music/", {}, "Music/"},
        {true, "Music/", {}, "Music/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(tree.folder(), String(c.name), c.folderMode);
        screens.ui.key(KeyCode::Fire);
        EXPECT_EQ(screens.owner.take(), c.answers);
        EXPECT_EQ(form->currentFolder(), tree.folder() + c.folderAfter);
    }
}

// A file whose name is not UTF-8 (here Latin-1) is listed, shown with the
// replacement character, and choosing it gives the path of that very file,
// not of the UTF-8 name that reads alike.
TEST_F(FileBrowser, ANameThatIsNotUtf8IsListedAndOpensItsFile) {
    WriteFile(tree.root.file("caf\xe9.txt"), "latin-1 name");
    WriteFile(tree.root.file("caf\xc3\xa9.txt"), "utf-8");
    open(tree.folder(), String(), false);
    std::vector<std::string> shown;
    for (const String& label : labels()) {
        shown.push_back(ShownFileName(label).toUtf8Bytes());
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"..", "Music/", "empty/", "Photo.JPG", "caf\xc3\xa9.txt",
                                        "caf\xef\xbf\xbd.txt", "notes.txt", "phone.txt"}));
    form->selectContent(5);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{Answer});
    EXPECT_EQ(FileSize(form->chosenPath()), 12);
    EXPECT_EQ(SystemPath(form->chosenPath()), tree.root.file("caf\xe9.txt"));
}

// Runs in a folder and goes back to where it was.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) {
        char* here = ::getcwd(nullptr, 0);
        previous_ = here;
        ::free(here);
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(::chdir(previous_.c_str()), 0); }

  private:
    std::string previous_;
};

TEST_F(FileBrowser, FilterWaitsForTheLastChange) {
    // A relative folder, so that the title is the same on every machine.
    InFolder inTree(tree.root.path());
    open(String("./"), String(), false);
    screens.ui.type(u"p");
    ASSERT_TRUE(form->isTyping());
    // Six changes 100 ms apart: nothing until 400 ms after the last one.
    for (const char16_t* more : {u"h", u"o", u"\b", u"x", u"\b"}) {
        screens.ui.gui.advance(100);
        screens.ui.type(more);
    }
    EXPECT_EQ(form->filter().getText(), String("ph"));
    screens.ui.gui.advance(399);
    EXPECT_EQ(labels().size(), 6u);
    screens.ui.gui.advance(1);
    EXPECT_EQ(form->currentFolder(), String("./"));
    EXPECT_EQ(labels(), Names({"..", "Music/", "empty/", "Photo.JPG", "phone.txt"}));
    EXPECT_EQ(form->selectedIndex(), 0);
    EXPECT_TRUE(screens.ui.matchesReference("file-browser-filter"));
    // Down ends the typing and moves the selection.
    screens.ui.key(KeyCode::Down);
    EXPECT_FALSE(form->isTyping());
    EXPECT_EQ(form->selectedIndex(), 1);
    // The status line of a folder that cannot be listed shows below the filter.
    EXPECT_EQ(form->load(String("./missing/"), String()), -1);
    EXPECT_TRUE(screens.ui.matchesReference("file-browser-unreadable"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
