// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// Every screen on which the user picks one item from a list, opened the way
// its owner opens it and answered with OK at once: what the owner takes is
// the row the screen shows chosen, read from the screen as the user reads
// it (the highlighted row's text, and the title above it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/FileTask.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/ChoiceList.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/SelectForm.h"
#include "screens/FileOfferForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/SendFileForm.h"
#include "settings_ui/PickListForm.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kAnswer = 51001;
constexpr int kDecline = 51002;

// A screen with one settings choice on it, as a settings page holds one.
class ChoicePage : public Form {
  public:
    explicit ChoicePage(FormManager* forms) : Form(forms) {
        list.init(this, String("Sound"));
        for (const char* name : {"Off", "Beep", "Ring", "Loud"}) {
            list.addItem(String(name).toLowerCase(), String(name), nullptr);
        }
        list.select(String("ring"));
        addContent(&list);
        selectContent(0);
    }
    ~ChoicePage() override { clearContent(); }
    ChoiceList list;
};

class Choosers : public testing::Test {
  protected:
    Choosers() : home(scratch.path()), ann(MakeContact("Ann")) {
        for (const char* folder : {"Music", "Photos", "Photos/2024"}) {
            ::mkdir(scratch.file(folder).c_str(), 0700);
        }
        WriteFile(scratch.file("Photos/beach.jpg"), "x");
        WriteFile(scratch.file("notes.txt"), "x");
    }
    ~Choosers() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        settings.defaultDir = String();
    }

    // The screen on show, after the loop's round.
    Form* shown() {
        screens.ui.gui.pump();
        return dynamic_cast<Form*>(screens.ui.gui.forms->current());
    }
    // The text of the row the screen shows chosen; empty, with a failure,
    // when no row is chosen or the chosen one is off the screen.
    std::string seen(Form& form) {
        const int row = form.selectedIndex();
        auto* label = dynamic_cast<Label*>(form.getContent(row));
        if (label == nullptr) {
            ADD_FAILURE() << "no row chosen on " << form.getTitle().toUtf8Bytes();
            return std::string();
        }
        const int y = FormDriver::rowMiddle(form, row);
        EXPECT_TRUE(y > 0 && y < ScreenHeight()) << "the chosen row is off the screen: " << y;
        return label->getText().toUtf8Bytes();
    }

    ScratchFolder scratch;
    HomeAt home;
    ScreenFixture screens;
    std::unique_ptr<RosterItemInfo> ann;
};

// Each chooser, OK pressed as soon as it shows: the owner takes what the
// highlighted row names. A folder browser's own row ("This folder") names
// the folder of its title, ".." the one above it, any other row the folder
// or file of that name in it; a file browser given no file goes into the
// folder of the highlighted row. A folder browser opens on the row of the
// folder it was opened for, so that OK at once keeps it.
TEST_F(Choosers, OkAtOnceTakesTheRowShownChosen) {
    const String home = scratch.folder();
    std::unique_ptr<FileTask> task;
    std::unique_ptr<Form> owner;
    const auto pathNamed = [](FileBrowserForm& browser, const std::string& row) {
        if (row == GetLangString(810).toUtf8Bytes()) {
            return browser.getTitle();
        }
        return row == ".." ? ParentDirectory(browser.getTitle())
                           : browser.getTitle() + String::fromUtf8Bytes(row);
    };
    // The offer form of a file from Ann, its folder field fired.
    const auto saveTo = [&](const String& folder) {
        settings.defaultDir = folder;
        task = std::make_unique<FileTask>("sid1", ann.get(), "a.txt", 10, "offer-1");
        auto form = std::make_unique<FileOfferForm>(screens.ui.gui.forms.get(), task.get(),
                                                    &screens.owner, kAnswer, kDecline);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        screens.ui.key(KeyCode::Fire);
        owner = std::move(form);
    };
    const auto offer = [&] { return static_cast<FileOfferForm*>(owner.get()); };
    const auto sendFrom = [&](const String& lastFile) {
        settings.defaultDir = lastFile;
        auto form = std::make_unique<SendFileForm>(screens.ui.gui.forms.get(), ann.get(),
                                                   &screens.owner, kAnswer);
        form->show(&screens.ui.previous);
        form->browse(&screens.ui.previous);
        owner = std::move(form);
    };
    const auto send = [&] { return static_cast<SendFileForm*>(owner.get()); };
    std::unique_ptr<SelectForm> choice;
    ChoicePage* page = nullptr;
    // Available with the text given.
    const auto quickStatus = [&](const String& text) {
        auto form = std::make_unique<PickListForm>(
            screens.ui.gui.forms.get(), std::vector<String>{String("At lunch")},
            std::vector<String>{String("In a meeting")}, &screens.owner, kAnswer, 1, text);
        form->show(&screens.ui.previous);
        owner = std::move(form);
    };

    struct Case {
        const char* what;
        std::function<void()> open;
        // What the owner took after OK, and what the row seen names.
        std::function<String()> taken;
        std::function<String(Form& chooser, const std::string& row)> named;
    };
    const Case cases[] = {
        // A folder browser answers, at once, with the folder it opened for:
        // the one its title names, or the one chosen before.
        {"save to folder, no folder chosen before: the home folder", [&] { saveTo(String()); },
         [&] { return offer()->folder(); },
         [&](Form& chooser, const std::string& row) {
             EXPECT_EQ(pathNamed(*offer()->browser(), row), chooser.getTitle());
             return chooser.getTitle();
         }},
        {"save to folder, the folder chosen before", [&] { saveTo(home + "Photos/2024/"); },
         [&] { return offer()->folder(); },
         [&](Form&, const std::string& row) {
             EXPECT_EQ(pathNamed(*offer()->browser(), row), home + "Photos/2024/");
             return home + "Photos/2024/";
         }},
        {"send file, the file sent before", [&] { sendFrom(home + "Photos/beach.jpg"); },
         [&] { return send()->filePath(); },
         [&](Form&, const std::string& row) { return pathNamed(*send()->browser(), row); }},
        {"send file, nothing sent before: the browser goes into the row's folder",
         [&] { sendFrom(String()); }, [&] { return send()->browser()->currentFolder(); },
         [&](Form&, const std::string& row) { return pathNamed(*send()->browser(), row); }},
        {"the contact's group",
         [&] {
             const std::map<String, int> groups = {{"Family", 1}, {"Work", 2}};
             choice = std::make_unique<GroupChoiceForm>(screens.ui.gui.forms.get(), &screens.owner,
                                                        kAnswer, groups, String("Work"));
             choice->show(&screens.ui.previous);
         },
         [&] { return choice->selectedValue(); },
         [&](Form&, const std::string& row) {
             return row == GetLangString(250).toUtf8Bytes() ? String() : String::fromUtf8Bytes(row);
         }},
        {"a choice of a settings page",
         [&] {
             auto form = std::make_unique<ChoicePage>(screens.ui.gui.forms.get());
             page = form.get();
             form->show(&screens.ui.previous);
             screens.ui.gui.pump();
             screens.ui.key(KeyCode::Fire);
             owner = std::move(form);
         },
         [&] { return page->list.selectedValue(); },
         [&](Form&, const std::string& row) { return String::fromUtf8Bytes(row).toLowerCase(); }},
        {"the quick status, a text in use", [&] { quickStatus(String("At lunch")); },
         [&] { return static_cast<PickListForm*>(owner.get())->selectedText(); },
         [&](Form&, const std::string& row) { return String::fromUtf8Bytes(row); }},
        {"the quick status, no text in use: the show's own row", [&] { quickStatus(String()); },
         [&] { return static_cast<PickListForm*>(owner.get())->selectedText(); },
         [&](Form&, const std::string& row) {
             return row == GetLangString(388).toUtf8Bytes() ? String() : String::fromUtf8Bytes(row);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.reset();
        choice.reset();
        screens.owner.take();
        c.open();
        Form* chooser = shown();
        ASSERT_NE(chooser, nullptr);
        const std::string row = seen(*chooser);
        const String named = c.named(*chooser, row);
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(c.taken(), named) << "the row shown chosen: " << row;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
