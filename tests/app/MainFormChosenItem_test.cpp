// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "app/IntentCheck.h"
#include "calls/NotificationSounds.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/TabStrip.h"
#include "platform/gui/GuiEvent.h"
#include "screens/ContactInfoForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "screens/SendFileForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kContactMenu = 51216;

class ChosenItem : public testing::Test, public MainFormSession {
  protected:
    ChosenItem() {
        settings.show_offline = false;
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.sortStatus = false;
        settings.volumePopup = 50;
        settings.volumeChat = 50;
    }
    ~ChosenItem() override {
        StopSound();
        settings.sortStatus = false;
        settings.showGroups = false;
    }

    // How the contacts are listed.
    enum class Listing { ByName, ByStatus, Groups };

    // Ada and Sam online, Sam selected on the list of all contacts (or, by
    // groups, on the view of Work, which Zoe shares with him); Abe on the
    // roster but offline, so not listed. Zoe is listed below Sam.
    void setUpList(Listing listing = Listing::ByName) {
        settings.sortStatus = listing == Listing::ByStatus;
        settings.showGroups = listing == Listing::Groups;
        make();
        settings.enablePopup = true;
        online("ada@localhost", "Ada", "Friends");
        online("sam@localhost", "Sam", "Work");
        online("zoe@localhost", "Zoe", "Work");
        push("abe@localhost", "Abe", "Friends");
        showForm();
        if (listing == Listing::Groups) {
            TabStrip* header = form->getHeader();
            header->select(header->indexOf("Work", nullptr), true);
            ASSERT_EQ(form->currentGroup(), String("Work"));
        }
        select("sam@localhost");
        sent();
    }

  public:
    // The view on screen.
    RosterListPanel* shown() { return form->groupView(form->currentGroup()); }

    int rowOf(const char* jid) { return shown()->indexOf(contact(jid)); }

  protected:
    void select(const char* jid) {
        const int row = rowOf(jid);
        ASSERT_GE(row, 0) << jid;
        shown()->select(row, true);
    }

    // The menu's item that sends command, chosen as Select does.
    void choose(int command) {
        MenuPanel* menu = form->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            Widget* item = menu->get(i);
            if (item->isKindOf(WidgetType::Button) &&
                static_cast<Button*>(item)->getCommand() == command) {
                menu->select(i, false);
                form->onCommand(ToolkitCommand::MenuItemChosen);
                return;
            }
        }
        ADD_FAILURE() << "no menu item sends " << command;
    }

    bool toldGone(const char* jid) {
        screens.ui.gui.pump();
        InfoForm* note = form->infoForm();
        return note != nullptr && screens.ui.gui.forms->current() == note &&
               note->text().indexOf(String(jid) + " is no longer") >= 0;
    }
};

// Each command of a contact's menu, and the OK of the dialog it opens, acts
// on the contact selected when the menu opened, whatever the list did in the
// meantime; a contact gone from the roster is named as gone and nothing is
// sent about it.
TEST_F(ChosenItem, ACommandActsOnTheContactChosenWhenItsMenuOpened) {
    struct Change {
        const char* what;
        std::function<void(ChosenItem&)> apply;
        bool removes;  // Sam leaves the roster
        Listing listing = Listing::ByName;
    };
    const Change changes[] = {
        {"a message from Ada puts a notice above",
         [](ChosenItem& t) {
             t.feed("<message from='ada@localhost/r1' type='chat'><body>hi</body></message>");
         },
         false},
        {"the notices above expire", [](ChosenItem& t) { t.form->removeNotice(INT_MAX); }, false},
        {"a contact above comes online", [](ChosenItem& t) { t.presence("abe@localhost/r1"); },
         false},
        {"a contact above goes offline",
         [](ChosenItem& t) { t.presence("ada@localhost/r1", "", "unavailable"); }, false},
        {"the contact's group empties as the server moves it",
         [](ChosenItem& t) { t.push("sam@localhost", "Sam", "Home"); }, false},
        {"presence reorders the list sorted by status",
         [](ChosenItem& t) {
             const int before = t.rowOf("sam@localhost");
             t.presence("ada@localhost/r1", "<show>away</show>");
             t.presence("zoe@localhost/r1", "<show>chat</show>");
             EXPECT_NE(t.rowOf("sam@localhost"), before) << "the list did not reorder";
         },
         false, Listing::ByStatus},
        {"the group on screen empties: Zoe leaves it, the server moves Sam out",
         [](ChosenItem& t) {
             t.push("zoe@localhost", "Zoe", "Friends");
             t.push("sam@localhost", "Sam", "Home");
             EXPECT_EQ(t.rowOf("sam@localhost"), -1);
             EXPECT_EQ(t.rowOf("zoe@localhost"), -1);
         },
         false, Listing::Groups},
        {"the server removes the contact",
         [](ChosenItem& t) { t.push("sam@localhost", "Sam", "", "remove"); }, true},
    };
    struct Command {
        const char* what;
        int item;
        // The dialog's OK, after the change; 0: the item acts at once.
        std::function<void(ChosenItem&)> confirm;
        // Whether the command acted on Sam.
        std::function<bool(ChosenItem&, const std::string& sent)> actedOnSam;
    };
    const Command commands[] = {
        {"Information", 51005, nullptr,
         [](ChosenItem& t, const std::string&) {
             return t.form->contactInfoForm() != nullptr &&
                    t.form->contactInfoForm()->jid() == String("sam@localhost");
         }},
        {"Send file", MainForm::kSendFileFormCommand, nullptr,
         [](ChosenItem& t, const std::string&) {
             return t.form->sendFileForm() != nullptr &&
                    t.form->sendFileForm()->contactJid() == String("sam@localhost");
         }},
        {"Rename", 51006,
         [](ChosenItem& t) {
             if (t.form->inputDialog() != nullptr) {
                 t.form->inputDialog()->setText("Samuel");
             }
             t.form->onCommand(51067);
         },
         [](ChosenItem&, const std::string& sent) {
             return sent.find("jid='sam@localhost' name='Samuel'") != std::string::npos;
         }},
        {"Remove", 51007, [](ChosenItem& t) { t.form->onCommand(51069); },
         [](ChosenItem&, const std::string& sent) {
             return sent.find("jid='sam@localhost' subscription='remove'") != std::string::npos;
         }},
        {"Move to group", 51033,
         [](ChosenItem& t) {
             if (GroupChoiceForm* groups = t.form->groupChoiceForm()) {
                 groups->selectContent(groups->indexOfValue("Friends"));
             }
             t.form->onCommand(51141);
         },
         [](ChosenItem&, const std::string& sent) {
             return sent.find("jid='sam@localhost'") != std::string::npos &&
                    sent.find("<group>Friends</group>") != std::string::npos;
         }},
    };
    for (const Command& command : commands) {
        for (const Change& change : changes) {
            // The change while the menu is open, or while the dialog is.
            for (bool inDialog : {false, true}) {
                if (inDialog && !command.confirm) {
                    continue;
                }
                SCOPED_TRACE(std::string(command.what) + ", " + change.what +
                             (inDialog ? ", dialog open" : ", menu open"));
                setUpList(change.listing);
                feed("<message from='zoe@localhost/r1' type='chat'><body>a</body></message>");
                select("sam@localhost");
                form->onCommand(kContactMenu);
                ASSERT_TRUE(form->isMenuOpen());
                if (!inDialog) {
                    change.apply(*this);
                }
                choose(command.item);
                if (inDialog) {
                    change.apply(*this);
                }
                if (command.confirm) {
                    command.confirm(*this);
                }
                run();
                const std::string written = sent();
                if (change.removes) {
                    EXPECT_TRUE(toldGone("sam@localhost"))
                        << (form->infoForm() ? form->infoForm()->text().toUtf8Bytes() : "none");
                    EXPECT_EQ(written.find("sam@localhost"), std::string::npos) << written;
                } else {
                    EXPECT_TRUE(command.actedOnSam(*this, written)) << written;
                    EXPECT_EQ(written.find("ada@localhost"), std::string::npos) << written;
                    EXPECT_EQ(written.find("zoe@localhost"), std::string::npos) << written;
                }
            }
        }
    }
}

// The Actions key with no contact chosen opens no menu and says why, rather
// than do nothing.
TEST_F(ChosenItem, ActionsWithNothingChosenSaysSo) {
    setUpList();
    all()->select(-1, true);
    form->onCommand(kContactMenu);
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(form->getStatus(), GetLangString(667));
}

// Fire on the list opens the chat of the row chosen, though a notice came
// above it or went from there just before.
TEST_F(ChosenItem, FireOpensTheChatOfTheRowChosen) {
    const struct Case {
        const char* what;
        bool expire;
    } cases[] = {{"a notice arrives", false}, {"a notice expires", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUpList();
        if (c.expire) {
            feed("<message from='ada@localhost/r1' type='chat'><body>hi</body></message>");
            select("sam@localhost");
            form->removeNotice(INT_MAX);
        } else {
            feed("<message from='ada@localhost/r1' type='chat'><body>hi</body></message>");
        }
        form->onCommand(51134);
        EXPECT_EQ(form->currentChatContact(), contact("sam@localhost"));
    }
}

// A chat followed at its end moves its highlight to each new line, but not
// while a menu is open on the line chosen: the line stays chosen on screen,
// and the chat follows again once the menu has closed.
TEST_F(ChosenItem, ANewLineLeavesTheHighlightOnTheLineChosenUnderAMenu) {
    setUpList();
    const auto says = [this](const char* body) {
        feed(std::string("<message from='ada@localhost/r1' type='chat'><body>") + body +
             "</body></message>");
    };
    says("one");
    form->activateTab(String(), contact("ada@localhost"));
    ChatPanel* chat = form->currentChatView();
    says("two");
    const int chosen = chat->count() - 1;
    ASSERT_EQ(chat->selectedIndex(), chosen) << "followed";
    form->onCommand(kContactMenu);
    ASSERT_TRUE(form->isMenuOpen());
    says("three");
    EXPECT_EQ(chat->selectedIndex(), chosen);
    form->showMenu(false, 1, 0);
    chat->select(chat->count() - 1, false);
    says("four");
    EXPECT_EQ(chat->selectedIndex(), chat->count() - 1);
}

// The program's own check of intent, as the key walk runs it: each contact
// command of the main form's menu passes when it acts on the contact
// selected as the menu opened, though a notice came above it since; one
// that reads the list's row only when it runs, after the selection moved, is
// named with the contact it acted on and the one chosen.
TEST_F(ChosenItem, TheIntentCheckNamesACommandOnAnotherContact) {
    const struct Command {
        const char* what;
        int item;
        const char* fault;
    } commands[] = {
        {"Information", 51005, "the card shows "},
        {"Rename", 51006, "the new name goes to "},
        {"Remove", 51007, "the removal asks about "},
        {"Move to group", 51033, "the move to a group acts on "},
    };
    for (const Command& command : commands) {
        for (bool elsewhere : {false, true}) {
            SCOPED_TRACE(std::string(command.what) + (elsewhere ? ", on another" : ", held"));
            setUpList();
            IntentCheck check(*screens.ui.gui.forms, [this] { return form.get(); });
            // What the check says of the round that just ended.
            const auto round = [&] {
                run();
                return check.afterRound(true);
            };
            form->onCommand(kContactMenu);
            ASSERT_TRUE(form->isMenuOpen());
            EXPECT_EQ(round(), "");
            if (elsewhere) {
                // The menu closes and lets its contact go; the command then
                // takes whatever row is selected.
                form->showMenu(false, 1, 0);
                select("zoe@localhost");
                form->onCommand(command.item);
            } else {
                feed("<message from='ada@localhost/r1' type='chat'><body>hi</body></message>");
                choose(command.item);
            }
            EXPECT_NE(screens.ui.gui.forms->current(), form.get());
            EXPECT_EQ(round(), elsewhere ? std::string(command.fault) +
                                               "zoe@localhost, not sam@localhost chosen"
                                         : std::string());
        }
    }
}

// The check names Back that sends the window away from a screen other than
// the main one (here one with nowhere to go back to, which no form of the
// program is), and lets the main screen do so.
TEST_F(ChosenItem, TheIntentCheckNamesBackThatSendsTheWindowAwayFromAnotherScreen) {
    setUpList();
    IntentCheck check(*screens.ui.gui.forms, [this] { return form.get(); });
    struct Stray : RecordingScreen {
        String caption() const override { return String("Stray"); }
    } stray;
    screens.ui.gui.forms->setNext(&stray);
    screens.ui.key(GuiKey::Back);
    EXPECT_TRUE(screens.ui.gui.headless->minimised());
    EXPECT_EQ(check.afterRound(true), "Back on \"Stray\" sent the window away");
    screens.ui.gui.headless->bringToFront();
    screens.ui.gui.forms->setHome(&stray);
    screens.ui.key(GuiKey::Back);
    EXPECT_TRUE(screens.ui.gui.headless->minimised());
    EXPECT_EQ(check.afterRound(true), "") << "the main screen may send the window away";
    screens.ui.gui.forms->setHome(form.get());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
