// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
// Every screen that the main form opens from its menus (each item of the
// main menu and of the contact's, their submenus' items too, on the main
// list, in a chat and in a room), from a line of a chat (a file offer, a
// message with a link) and from a notice, reached by keys from a fresh
// form: Back leaves it, by the key and, on the touch platform, by a tap on
// its right soft key. Back on any screen but the main one changes the
// screen and never sends the window away.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/RoomBookmark.h"
#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/MenuPanel.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"
#include "platform/gui/GuiEvent.h"
#include "tests/app/MainScreen_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char kRoom[] = "lounge@conference.localhost";
// Commands that end the program or its session rather than open a screen.
const std::set<int> kEnds = {51013, 51014};

// A state of the main form a walk starts from.
struct Start {
    const char* name;
    std::function<void(MainScreenSession&)> make;
};

class BackEverywhere : public MainScreenSession {
  protected:
    BackEverywhere() {
        settings.username = "alice@localhost";
        settings.bookmarkedRooms.clear();
        RoomBookmark& saved = settings.bookmarkedRooms[String(kRoom)];
        saved.room = "lounge";
        saved.host = "conference.localhost";
        saved.nick = "alice";
        saved.connect = true;
    }
    ~BackEverywhere() override {
        PlatformType = 0;
        settings.bookmarkedRooms.clear();
    }

    Screen* current() { return screens.ui.gui.forms->current(); }
    std::string rightKey() const {
        const std::u16string label = screens.ui.label(GuiKey::SoftRight);
        return String(label.data(), static_cast<int>(label.size())).toUtf8Bytes();
    }

    // An item of a menu, as read while the menu was open: the form and its
    // menus go with the next fresh start.
    struct Item {
        bool button = false;
        int command = 0;
        bool arrow = false;
    };

    // The items of the menu (or submenu) open on the current form.
    std::vector<Item> openMenu() {
        auto* shown = dynamic_cast<Form*>(current());
        std::vector<Item> items;
        if (shown == nullptr || !shown->isMenuOpen()) {
            return items;
        }
        MenuPanel* menu = shown->isSubmenuOpen() ? shown->getSubmenu() : shown->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            Widget* widget = menu->get(i);
            Item item;
            if (widget->isKindOf(WidgetType::Button)) {
                const auto* button = static_cast<Button*>(widget);
                item = {true, button->getCommand(), button->getHasArrow()};
            }
            items.push_back(item);
        }
        return items;
    }

    static bool Walked(const Item& item) { return item.button && kEnds.count(item.command) == 0; }

    // Every way from the start to a screen: the keys of each item of both
    // menus (and of their submenus), and the start's own ways.
    std::vector<std::vector<int>> ways(const Start& start,
                                       const std::vector<std::vector<int>>& own) {
        std::vector<std::vector<int>> found = own;
        for (int softKey : {KeyCode::SoftLeft, KeyCode::SoftRight}) {
            begin(start);
            screens.ui.key(softKey);
            const std::vector<Item> items = openMenu();
            for (size_t i = 0; i < items.size(); ++i) {
                if (!Walked(items[i])) {
                    continue;
                }
                std::vector<int> keys = {softKey};
                keys.insert(keys.end(), i, KeyCode::Down);
                keys.push_back(KeyCode::Fire);
                if (!items[i].arrow) {
                    found.push_back(keys);
                    continue;
                }
                begin(start);
                press(keys);
                const std::vector<Item> inner = openMenu();
                for (size_t j = 0; j < inner.size(); ++j) {
                    if (Walked(inner[j])) {
                        std::vector<int> deeper = keys;
                        deeper.insert(deeper.end(), j, KeyCode::Down);
                        deeper.push_back(KeyCode::Fire);
                        found.push_back(deeper);
                    }
                }
            }
        }
        return found;
    }

    void begin(const Start& start) {
        DeleteWaitPopup();
        make();
        start.make(*this);
        showForm();
        screens.ui.gui.headless->bringToFront();
    }

    void press(const std::vector<int>& keys) {
        for (int key : keys) {
            screens.ui.key(key);
        }
    }

    static std::string Spelled(const std::vector<int>& keys) {
        std::string text;
        for (int key : keys) {
            text += std::to_string(key) + " ";
        }
        return text;
    }
};

// Ada online with voice, her row chosen on the main list.
void MainList(MainScreenSession& t) {
    RosterItemInfo* ada = t.online("ada@localhost", "Ada");
    t.presence("ada@localhost/r1",
               "<c xmlns='http://jabber.org/protocol/caps' node='n' ver='1' ext='voice-v1'/>");
    t.all()->select(t.all()->indexOf(ada), false);
}

}  // namespace

TEST_F(BackEverywhere, BackLeavesEveryScreenOpenedFromAMenuALineOrANotice) {
    const Start starts[] = {
        {"the main list", MainList},
        {"Ada's chat, a file offer of hers chosen",
         [](MainScreenSession& t) {
             MainList(t);
             t.feed(
                 "<message from='ada@localhost/r1' type='chat'><body>see "
                 "https://example.org/a</body></message>");
             t.feed(
                 "<iq from='ada@localhost/r1' type='set' id='offer-1'><si "
                 "xmlns='http://jabber.org/protocol/si' id='s1' "
                 "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
                 "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='a.txt' "
                 "size='10'/><feature xmlns='http://jabber.org/protocol/feature-neg'><x "
                 "xmlns='jabber:x:data' type='form'><field var='stream-method' "
                 "type='list-single'><option><value>http://jabber.org/protocol/ibb</value>"
                 "</option></field></x></feature></si></iq>");
             t.form->activateTab(String(), t.contact("ada@localhost"));
             ChatPanel* chat = t.form->currentChatView();
             chat->setInputFocused(false);
             chat->select(chat->count() - 1, false);
         }},
        {"the room's chat",
         [](MainScreenSession& t) {
             t.feed(std::string("<presence from='") + kRoom +
                    "/alice'><x xmlns='http://jabber.org/protocol/muc#user'><item "
                    "affiliation='owner' role='moderator'/></x></presence>");
             t.form->activateTab(String(), t.contact(kRoom));
         }},
        {"the main list, a stranger's request on it",
         [](MainScreenSession& t) {
             t.feed("<presence from='carol@localhost' type='subscribe'/>");
             t.all()->select(0, false);
         }},
    };
    // From each start: a chosen line or row of its own (the file offer, the
    // line with the link above it, the notice), then each menu item.
    const std::vector<std::vector<int>> own[] = {
        {},
        {{KeyCode::Fire}, {KeyCode::Up, KeyCode::Fire}},
        {},
        {{KeyCode::Fire}},
    };
    int screensLeft = 0;
    for (int platform : {PlatformPocketPC, PlatformSmartPhone}) {
        PlatformType = platform;
        for (size_t s = 0; s < std::size(starts); ++s) {
            const Start& start = starts[s];
            for (const std::vector<int>& keys : ways(start, own[s])) {
                for (bool tap : {false, true}) {
                    if (tap && platform == PlatformSmartPhone) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(start.name) + ", platform " +
                                 std::to_string(platform) + ", keys " + Spelled(keys) +
                                 (tap ? ", a tap on the right soft key" : ", the Back key"));
                    begin(start);
                    press(keys);
                    Screen* opened = current();
                    auto* shown = dynamic_cast<Form*>(opened);
                    if (opened == form.get() || shown == nullptr) {
                        continue;
                    }
                    if (shown->isMenuOpen()) {
                        screens.ui.key(GuiKey::Back);  // the menu of a sub-form closes first
                    }
                    // An edit with text takes the Back key as a backspace,
                    // a character a press, and the form goes once it is
                    // empty. A tap on a Back soft key leaves at once; one
                    // on a Cancel key (Hang up, Reject) may first end what
                    // the form shows and leave at the next.
                    const std::string title = shown->getTitle().toUtf8Bytes();
                    NativeEdit* edit = shown->focusedEdit();
                    const SoftKeyKind kind =
                        shown->getFormSoftKeys().getSoftKey(FormSoftKeys::Right).kind;
                    const int presses = tap ? (kind == SoftKeyKind::Cancel ? 2 : 1)
                                            : (edit == nullptr ? 1 : edit->getText().length() + 1);
                    for (int i = 0; i < presses && current() == opened; ++i) {
                        if (tap) {
                            screens.ui.gui.headless->injectSoftKeyTap(GuiKey::SoftRight);
                            screens.ui.gui.pump();
                        } else {
                            screens.ui.key(GuiKey::Back);
                        }
                    }
                    EXPECT_NE(current(), opened)
                        << "Back stayed on " << title << " (" << typeid(*opened).name()
                        << ", right soft key " << rightKey() << ")";
                    EXPECT_FALSE(screens.ui.gui.headless->minimised())
                        << "Back on " << title << " sent the window away";
                    ++screensLeft;
                }
            }
        }
    }
    // The walk reached screens: the menus were read and their items chosen.
    EXPECT_GT(screensLeft, 40);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
