// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/GatewayAccounts.h"
#include "calls/NotificationSounds.h"
#include "data/ChatHistory.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/FormTitle.h"
#include "gui/GuiValues.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/TitledText.h"
#include "gui/WaitPopup.h"
#include "platform/gui/GuiEvent.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Chats : public testing::Test, public MainFormSession {
  protected:
    Chats() {
        settings.showTabs = true;
        settings.showMessageTime = false;
        settings.enablePopup = true;
        settings.volumePopup = 50;
        settings.volumeChat = 50;
        settings.historyEnable = true;
        settings.historyMessages = 10;
        settings.sendTypingNotifications = true;
        // The user folder is shared by every test of the program.
        std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    }
    ~Chats() override {
        StopSound();
        form.reset();
        std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    }

    void message(const char* from, const char* body) {
        feed(std::string("<message from='") + from + "' type='chat'><body>" + body +
             "</body></message>");
    }
    static String lastLine(ChatPanel* view) {
        return view == nullptr || view->count() == 0 ? String() : LineText(view, view->count() - 1);
    }
    static String LineText(ChatPanel* view, int index);
    // Bob's chat on screen with his whole history of 250 lines asked for:
    // the last 200 shown, below the row that brings the others.
    ChatPanel* longHistory() {
        make();
        RosterItemInfo* bob = online("bob@localhost", "Bob");
        for (int i = 0; i < 250; ++i) {
            EXPECT_TRUE(AppendHistory("bob@localhost", "Bob", String("line ") + i, false));
        }
        form->activateTab(String(), bob);
        form->onCommand(51227);
        return form->currentChatView();
    }
    // The kind of sound requested: "chat", "popup" or "" for none.
    static std::string requestedSound() {
        const PendingSound& sound = CurrentPendingSound();
        if (sound.file.isEmpty()) {
            return "";
        }
        return sound.volume == 51 ? "chat" : "popup";
    }
};

String Chats::LineText(ChatPanel* view, int index) {
    return static_cast<Label*>(view->get(index))->getText();
}

TEST_F(Chats, MessageForTheChatOnScreenOrAnother) {
    settings.volumeChat = 51;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    form->activateTab(String(), bob);
    StopSound();

    message("bob@localhost/r1", "on screen");
    EXPECT_EQ(requestedSound(), "chat");
    EXPECT_EQ(bob->unreadMessages, 0);
    EXPECT_EQ(form->currentChatView()->count(), 1);  // no notice
    StopSound();

    message("ann@localhost/r1", "elsewhere");
    EXPECT_EQ(requestedSound(), "popup");
    EXPECT_EQ(ann->unreadMessages, 1);
    // A notice in the chat on screen, a tab for the other chat.
    EXPECT_EQ(form->currentChatView()->count(), 2);
    EXPECT_GE(form->chatTabs()->indexOf("Ann", ann), 0);
    ASSERT_NE(form->chatViewOf(ann), nullptr);
    EXPECT_EQ(form->chatViewOf(ann)->getLastResource(), String("ann@localhost/r1"));

    // The notice goes after 15 seconds of the form's clock.
    screens.ui.gui.advance(15'000);
    form->duties().tick(form->callQueue(), form->rosterQueue(), *form);
    EXPECT_EQ(form->currentChatView()->count(), 2);
    screens.ui.gui.advance(2'000);
    form->duties().tick(form->callQueue(), form->rosterQueue(), *form);
    EXPECT_EQ(form->currentChatView()->count(), 1);

    // Making the chat current clears its count.
    form->activateTab(String(), ann);
    EXPECT_EQ(ann->unreadMessages, 0);
}

// A link of a chat line chosen in the picker goes to the form's opener,
// which a harness replaces, not to the system's.
TEST_F(Chats, AChosenLinkGoesToTheFormsOpener) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    std::vector<String> opened;
    form->openUrl = [&](const String& url) {
        opened.push_back(url);
        return 0;
    };
    message("bob@localhost/r1", "see http://example.org/a");
    ChatPanel* view = form->currentChatView();
    ASSERT_NE(view, nullptr);
    view->select(view->count() - 1, false);
    ASSERT_TRUE(form->handleChatCommand(51184));
    SelectForm* picker = form->linkPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->items().size(), 1u);
    ASSERT_TRUE(form->handleChatCommand(51185));
    EXPECT_EQ(opened, std::vector<String>{"http://example.org/a"});
}

// Traffic keeps the ticks close: for a second after a tick that ran queued
// calls they come every 25 ms, so a flood is taken in with short pauses and
// a message just behind it does not wait out the second's tick; a second
// after the last one that ran anything they are a second apart again.
TEST_F(Chats, ForASecondAfterATickThatRanCallsTicksComeEvery25Ms) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    const auto lines = [&] {
        ChatPanel* view = form->chatViewOf(bob);
        return view == nullptr ? 0 : view->count();
    };
    GuiFixture& gui = screens.ui.gui;
    gui.advance(MainForm::kTickMs);
    deliver("<presence from='bob@localhost/r2'><priority>1</priority></presence>");
    gui.advance(MainForm::kTickMs);
    deliver("<message from='bob@localhost/r1' type='chat'><body>behind</body></message>");
    gui.advance(25);
    EXPECT_EQ(lines(), 1) << "the tick after a busy one";

    gui.advance(900);  // ticks that run nothing, within the second
    deliver("<message from='bob@localhost/r1' type='chat'><body>just after</body></message>");
    gui.advance(25);
    EXPECT_EQ(lines(), 2) << "still within a second of a busy tick";

    // The second's ticks come at whole seconds from the start: this is just
    // after one, more than a second after the last busy tick.
    gui.advance(1060);
    deliver("<message from='bob@localhost/r1' type='chat'><body>quiet</body></message>");
    gui.advance(900);
    EXPECT_EQ(lines(), 2) << "quiet again: the next tick is the second's";
    gui.advance(100);
    EXPECT_EQ(lines(), 3);
}

// A notice shows the start of a long message, broken between words; Fire on
// it opens the sender's chat, where the message reads whole.
TEST_F(Chats, ANoticeOpensItsMessageWhole) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    form->activateTab(String(), bob);
    const char* const text =
        "Hello, I am Ann. Write me anything and I will answer (the server, Ann and this chat "
        "all live on your own machine).";
    message("ann@localhost/r1", text);
    ChatPanel* view = form->currentChatView();
    ASSERT_EQ(view->count(), 1);
    auto* notice = dynamic_cast<TitledText*>(view->get(view->selectedIndex()));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->layout().lineCount(), 2) << "the start of it";

    form->keyPressed(KeyCode::Fire);
    ASSERT_EQ(form->currentChatView(), form->chatViewOf(ann));
    EXPECT_EQ(lastLine(form->currentChatView()), String("Ann: ") + text);
}

// A row whose command removes it: opening Ann's chat takes every notice of
// hers away and rebuilds her row on the main list (her message read), while
// the key or tap that fired the notice or her row is still being handled.
// On both platforms, by key, and by a tap where there is a touch screen;
// clean under AddressSanitizer only when the row outlives its event.
TEST_F(Chats, ARowRemovedByItsOwnKeyOrTapOutlivesTheEvent) {
    struct PlatformInPlace {
        int saved = PlatformType;
        ~PlatformInPlace() { PlatformType = saved; }
    } restore;
    enum class Row { NoticeOnTheMainList, ContactWithUnread, NoticeInAnotherChat };
    const struct {
        int platform;
        bool tap;
    } ways[] = {
        {PlatformPocketPC, false},
        {PlatformPocketPC, true},
        {PlatformSmartPhone, false},
    };
    for (const auto& way : ways) {
        for (Row row :
             {Row::NoticeOnTheMainList, Row::ContactWithUnread, Row::NoticeInAnotherChat}) {
            SCOPED_TRACE(std::string(way.platform == PlatformPocketPC ? "PocketPC" : "SmartPhone") +
                         (way.tap ? ", tap" : ", Fire") + ", row kind " +
                         std::to_string(static_cast<int>(row)));
            PlatformType = way.platform;
            make();
            RosterItemInfo* bob = online("bob@localhost", "Bob");
            RosterItemInfo* ann = online("ann@localhost", "Ann");
            if (row == Row::NoticeInAnotherChat) {
                form->activateTab(String(), bob);
            }
            showForm();
            message("ann@localhost/r1", "Are you there?");
            ListPanel* view = form->getContentPanel();
            if (row == Row::ContactWithUnread) {
                ASSERT_GE(all()->indexOf(ann), 0);
                view->select(all()->indexOf(ann), false);
            }
            ASSERT_GE(view->selectedIndex(), 0);
            screens.ui.gui.pump();
            if (way.tap) {
                const int y = FormDriver::rowMiddle(*form, view->selectedIndex());
                screens.ui.tap(120, y);
                // A row takes a tap once it was drawn selected.
                if (form->currentChatView() != form->chatViewOf(ann)) {
                    screens.ui.tap(120, y);
                }
            } else {
                screens.ui.key(KeyCode::Fire);
            }
            EXPECT_EQ(form->currentChatView(), form->chatViewOf(ann));
            EXPECT_EQ(ann->unreadMessages, 0);
            form.reset();
            StopSound();
        }
    }
}

TEST_F(Chats, WithoutPopupsAMessageElsewhereIsOnlyCounted) {
    settings.enablePopup = false;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    StopSound();
    message("bob@localhost/r1", "hi");
    EXPECT_EQ(requestedSound(), "");
    EXPECT_EQ(all()->count(), 1);  // the row only, no notice
    EXPECT_EQ(bob->unreadMessages, 1);
}

TEST_F(Chats, UnknownSendersAreDroppedButTheOwnServerSpeaks) {
    make();
    message("eve@localhost/x", "spam");
    EXPECT_EQ(form->contacts().count("eve@localhost"), 0u);
    message("localhost", "Message of the day");
    RosterItemInfo* server = contact("localhost");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->name, String("localhost"));
    EXPECT_EQ(lastLine(form->chatViewOf(server)), String("localhost: Message of the day"));
    EXPECT_GE(form->chatTabs()->indexOf("localhost", server), 0);
    EXPECT_EQ(server->unreadMessages, 1);
    // A look-alike of the own domain is a stranger.
    message("evillocalhost", "spam");
    message("x.localhost", "spam");
    EXPECT_EQ(form->contacts().size(), 1u);
}

TEST_F(Chats, ShortNames) {
    make();
    const Font font = form->getFont();
    const struct {
        const char* name;
        int width;
        const char* shown;
    } cases[] = {
        {"Anna Smith", 240, "Anna"},
        {"anna@example.org", 240, "anna"},
        {"Bartholomew Smith", 60, "B."},
        {"bartholomew@example.org", 60, "B."},
        {"Jo", 240, "Jo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainForm::ShortName(c.name, c.width, font), String(c.shown));
    }
}

TEST_F(Chats, HistoryIsWrittenAndShownInTheNextSession) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob Stone");
    message("bob@localhost/r1", "one");
    form->showOutgoingMessage(bob, "two");
    ASSERT_EQ(form->chatViewOf(bob)->count(), 2);

    make();
    bob = online("bob@localhost", "Bob Stone");
    ChatPanel* view = form->openChat(bob);
    ASSERT_EQ(view->count(), 2);
    const std::vector<HistoryMessage> stored = ReadHistory("bob@localhost", true);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, String("Bob"));
    EXPECT_EQ(stored[0].text, String("one"));
    EXPECT_FALSE(stored[0].sent);
    EXPECT_EQ(stored[1].name, GetLangString(197));
    EXPECT_TRUE(stored[1].sent);
}

// Messages that cannot be stored (a full disk; here a file where the history
// folder belongs) are still shown; the user is told once when storing starts
// to fail and once when it works again, not at every message between.
TEST_F(Chats, HistoryThatCannotBeStoredIsToldOncePerEpisode) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    const std::string folder = HistoryFolder().toUtf8Bytes();
    const std::string inTheWay = folder.substr(0, folder.size() - 1);
    auto note = [&] { return form->infoForm() == nullptr ? String() : form->infoForm()->text(); };

    message("bob@localhost/r1", "stored");
    EXPECT_EQ(form->infoForm(), nullptr);
    std::filesystem::rename(inTheWay, inTheWay + ".aside");
    std::ofstream(inTheWay) << "not a folder";
    message("bob@localhost/r1", "lost 1");
    EXPECT_EQ(note(), GetLangString(639));
    const InfoForm* told = form->infoForm();
    form->showOutgoingMessage(bob, "lost 2");
    message("bob@localhost/r1", "lost 3");
    EXPECT_EQ(form->infoForm(), told) << "told again within the episode";

    std::filesystem::remove(inTheWay);
    std::filesystem::rename(inTheWay + ".aside", inTheWay);
    message("bob@localhost/r1", "stored again");
    EXPECT_EQ(note(), GetLangString(640));
    told = form->infoForm();
    form->showOutgoingMessage(bob, "stored too");
    EXPECT_EQ(form->infoForm(), told);

    EXPECT_EQ(form->chatViewOf(bob)->count(), 6);
    std::vector<String> stored;
    for (const HistoryMessage& line : ReadHistory("bob@localhost", true)) {
        stored.push_back(line.text);
    }
    EXPECT_EQ(stored, (std::vector<String>{"stored", "stored again", "stored too"}));
}

TEST_F(Chats, ReadingOlderLinesIsNotDisturbedButOwnLinesGoToTheEnd) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    message("bob@localhost/r1", "one");
    message("bob@localhost/r1", "two");
    ChatPanel* view = form->currentChatView();
    view->select(0, false);
    message("bob@localhost/r1", "three");
    EXPECT_EQ(view->selectedIndex(), 0);
    form->showOutgoingMessage(bob, "four");
    EXPECT_EQ(view->selectedIndex(), 3);
}

// The whole-history command on a long history shows its newest piece under
// the row that says what is left; Fire on that row, through the form's
// keys, shows the rest above.
TEST_F(Chats, WholeHistoryComesInPiecesAndFireShowsMore) {
    ChatPanel* view = longHistory();
    ASSERT_EQ(view->count(), 201);
    EXPECT_EQ(LineText(view, 1), String("Bob: line 50"));
    EXPECT_EQ(lastLine(view), String("Bob: line 249"));

    view->select(0, false);
    form->keyPressed(KeyCode::Fire);
    ASSERT_EQ(view->count(), 251);
    EXPECT_EQ(LineText(view, 0), GetLangString(614));
    EXPECT_EQ(LineText(view, 1), String("Bob: line 0"));
    EXPECT_EQ(LineText(view, 51), String("Bob: line 50"));
    EXPECT_EQ(view->selectedIndex(), 0) << "the row keeps the selection";
}

// Reading from the end of a long history, the row that brings earlier
// messages back is a menu item away, not one Up per message.
TEST_F(Chats, TheEarlierMessagesRowIsAMenuItemAway) {
    ChatPanel* view = longHistory();
    ASSERT_EQ(view->count(), 201);
    view->select(200, false);
    form->onCommand(51216);
    ASSERT_TRUE(form->isMenuOpen());
    form->keyPressed('7');
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_EQ(view->getScrollOffset(), 0);
    form->keyPressed(KeyCode::Fire);
    EXPECT_EQ(view->count(), 251) << "Fire there brings the earlier messages";
}

// A storm from one contact in the chat on screen: the chat keeps a bounded
// number of rows, and Fire on the row above them shows the dropped messages
// from the history, the last of them just before the first row kept.
TEST_F(Chats, AStormKeepsTheChatBoundedAndTheDroppedMessagesAStepAway) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    // At most 500 rows of messages, the row above them apart; past that the
    // oldest 100 go at once.
    int most = 0;
    int afterDrop = 0;
    int before = 0;
    for (int i = 0; i < 620; ++i) {
        message("bob@localhost/r1", ("m-" + std::to_string(i)).c_str());
        const int count = form->currentChatView()->count();
        most = std::max(most, count);
        afterDrop = count < before ? count : afterDrop;
        before = count;
    }
    EXPECT_EQ(most, 1 + 500);
    EXPECT_EQ(afterDrop, 1 + 400);
    ChatPanel* view = form->currentChatView();
    ASSERT_GT(view->count(), 2);
    EXPECT_EQ(lastLine(view), String("Bob: m-619"));
    const String firstKept = LineText(view, 1);

    view->select(0, false);
    form->keyPressed(KeyCode::Fire);
    int at = 1;
    while (at < view->count() && LineText(view, at) != firstKept) {
        ++at;
    }
    ASSERT_LT(at, view->count());
    ASSERT_GT(at, 1);
    const int kept = std::stoi(firstKept.substring(7).toUtf8Bytes());
    EXPECT_EQ(LineText(view, at - 1), String("Bob: m-") + (kept - 1)) << "none missing";
}

// A message sent back says why in words, whether the server names the
// condition (as servers do now) or only a legacy code, with what came back
// with it.
TEST_F(Chats, MessageErrorsSayWhyInWords) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    const String error = "Bob: [" + GetLangString(339) + "] ";
    const struct {
        const char* error;  // inside the message
        int words;
        const char* rest;
    } cases[] = {
        // A server's answer for an account it does not have.
        {"<body>hi</body><error type='cancel'><service-unavailable "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         236, " [hi]"},
        {"<error type='cancel'><remote-server-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         650, ""},
        {"<error code='404' type='cancel'><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>gone</text></error>",
         231, " gone"},
        {"<error type='cancel'><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>odd</text></error>",
         654, " odd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        feed(std::string("<message from='bob@localhost/r1' type='error'>") + c.error +
             "</message>");
        EXPECT_EQ(lastLine(form->chatViewOf(bob)), error + GetLangString(c.words) + c.rest);
    }
}

// A message the connection lost before it went out marks our own line of
// it, in its place and with its time, and says nothing under the contact's
// name; a line no longer in the chat comes again, marked, under our name.
TEST_F(Chats, MessageNeverSentMarksOurOwnLine) {
    settings.showMessageTime = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    const String own = GetLangString(197);
    const String mark = "[" + GetLangString(635) + "] ";
    form->showOutgoingMessage(bob, "See you & bye");
    form->showOutgoingMessage(bob, "bye");
    message("bob@localhost/r1", "ok");
    ChatPanel* view = form->chatViewOf(bob);
    ASSERT_EQ(view->count(), 3);
    const String first = LineText(view, 0);
    const String time = first.substring(0, first.indexOf(own + ":"));
    ASSERT_FALSE(time.isEmpty()) << first.toUtf8Bytes();

    form->stubs().onXmppMessageNotSent("bob@localhost/r1", "See you & bye");
    run();
    ASSERT_EQ(view->count(), 3);
    EXPECT_EQ(LineText(view, 0), time + own + ": " + mark + "See you & bye");
    EXPECT_EQ(LineText(view, 1).indexOf(mark), -1) << "a line of another text stays as sent";
    EXPECT_EQ(lastLine(view).indexOf(mark), -1);

    form->stubs().onXmppMessageNotSent("bob@localhost", "not shown");
    run();
    ASSERT_EQ(view->count(), 4);
    const String again = lastLine(view);
    EXPECT_NE(again.indexOf(own + ": " + mark + "not shown"), -1) << again.toUtf8Bytes();
}

// A notice over the chat while the user types (the notice of a message not
// sent, a note, an incoming call's alert), closed by its own key or by
// Back, leaves the input the focus it had: the next key goes on with the
// text, not to the chat's last row.
TEST_F(Chats, ANoticeOverTheChatLeavesTheInputItsFocus) {
    const struct {
        const char* what;
        std::function<void(Chats&)> show;
        int close;
    } cases[] = {
        {"message not sent, its Cancel key",
         [](Chats& t) {
             t.form->client().Stop();
             t.form->onCommand(51062);
         },
         KeyCode::SoftRight},
        {"message not sent, Back",
         [](Chats& t) {
             t.form->client().Stop();
             t.form->onCommand(51062);
         },
         GuiKey::Back},
        {"a note, Back", [](Chats& t) { t.form->showNote("Note", "Something happened"); },
         GuiKey::Back},
        {"an incoming call, refused",
         [](Chats& t) {
             t.form->stubs().onVornixIncomingCall("c1", "bob@localhost/r1");
             t.run();
         },
         KeyCode::SoftRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        RosterItemInfo* bob = online("bob@localhost", "Bob");
        message("bob@localhost/r1", "hi");
        showForm();
        form->activateTab(String(), bob);
        screens.ui.type(u"hello");
        ChatPanel* view = form->currentChatView();
        ASSERT_TRUE(view->isInputFocused());
        c.show(*this);
        ASSERT_NE(screens.ui.gui.forms->current(), form.get());
        screens.ui.key(c.close);
        ASSERT_EQ(screens.ui.gui.forms->current(), form.get());
        EXPECT_TRUE(view->isInputFocused());
        EXPECT_EQ(ActiveNativeEdit(), view->input());
        screens.ui.type(u"!");
        EXPECT_EQ(view->input()->getText(), String("hello!"));
        StopSound();
    }
}

TEST_F(Chats, GatewayLoginRefusalOpensItsFormOnlyFromTheGateway) {
    make();
    online("icq.gw", "");
    online("123@icq.gw", "Ann");
    feed(
        "<message from='123@icq.gw' type='error'><error type='auth'><text "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Authentication Error"
        "</text></error></message>");
    EXPECT_EQ(form->gatewayScreen().form(), nullptr);
    EXPECT_NE(form->chatViewOf(contact("123@icq.gw")), nullptr);
    feed(
        "<message from='icq.gw' type='error'><error type='auth'><text "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Authentication Error"
        "</text></error></message>");
    ASSERT_NE(form->gatewayScreen().form(), nullptr);
    EXPECT_EQ(form->chatViewOf(contact("icq.gw")), nullptr);
}

TEST_F(Chats, TypingSendsComposingOncePerChatAndActiveOnLeaving) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    form->activateTab(String(), bob);
    sent();
    form->currentChatView()->input()->setText("h");
    form->currentChatView()->input()->setText("hi");
    EXPECT_EQ(sent(),
              "<message to='bob@localhost' type='chat'><composing "
              "xmlns='http://jabber.org/protocol/chatstates'/></message>\n");
    form->activateTab(String(), ann);
    EXPECT_EQ(sent(),
              "<message to='bob@localhost' type='chat'><active "
              "xmlns='http://jabber.org/protocol/chatstates'/></message>\n");
    // An offline contact is told nothing, on typing or on leaving.
    presence("ann@localhost/r1", "", "unavailable");
    form->currentChatView()->input()->setText("x");
    EXPECT_EQ(form->composingContact(), ann);
    form->activateTab(String(), bob);
    EXPECT_EQ(sent(), "");
}

TEST_F(Chats, TypingNoticeInTheCaptionLastsWhileThePresenceHolds) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    Image* typing = GetImage(33);
    ASSERT_NE(typing, nullptr);
    feed(
        "<message from='bob@localhost/r1' type='chat'><composing "
        "xmlns='http://jabber.org/protocol/chatstates'/></message>");
    EXPECT_EQ(form->getTitleBar().getLeftIcon(), typing);
    presence("bob@localhost/r1", "<status>thinking</status>");
    EXPECT_NE(form->getTitleBar().getLeftIcon(), typing);
    EXPECT_EQ(form->getTitle(), String("Bob - thinking"));
}

TEST_F(Chats, EmptyChatHeaderHints) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    push("carl@localhost", "Carl", "");
    form->activateTab(String(), bob);
    EXPECT_EQ(form->currentChatView()->getHeaderText(), GetLangString(439));
    form->activateTab(String(), contact("carl@localhost"));
    EXPECT_EQ(form->currentChatView()->getHeaderText(), GetLangString(210));
    form->showOutgoingMessage(bob, "hi");
    form->activateTab(String(), bob);
    EXPECT_EQ(form->currentChatView()->getHeaderText(), String());
}

TEST_F(Chats, SelectedLineNickAndTags) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    ChatPanel* view = form->openChat(bob);
    const String joined = GetLangString(200);
    const String renamed = GetLangString(202);
    const struct {
        String line;
        const char* nick;
        std::vector<String> hashes;
        std::vector<String> ats;
    } cases[] = {
        {"[12:05] <ann> see #b and #a, @bob, then @bob: ok", "ann", {"#a", "#b"}, {"@bob"}},
        {"<ann> plain", "ann", {}, {}},
        {"carl " + joined, "carl", {}, {}},
        {"[9:01] dora " + renamed + " dee", "dora", {}, {}},
        {"nothing here @end:", "", {}, {"@end:"}},
        {"#one\n#two", "", {"#one", "#two"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toUtf8Bytes());
        form->addInfoLine(view, c.line);
        view->select(view->count() - 1, false);
        EXPECT_EQ(form->selectedLineNick(view), String(c.nick));
        std::vector<String> hashes{"stale"};
        std::vector<String> ats{"stale"};
        form->collectLineTags(view, hashes, ats);
        EXPECT_EQ(hashes, c.hashes);
        EXPECT_EQ(ats, c.ats);
    }
    view->select(-1, false);
    EXPECT_EQ(form->selectedLineNick(view), String());
    EXPECT_EQ(form->selectedLineNick(nullptr), String());
}

// Chats from many contacts: one more chat (its tab, its row's count, its
// notice, the screen painted) sums the tops of a few rows of the roster and
// the tab strip, as many at 4,000 chats as at 100, never all of them.
TEST_F(Chats, OneMoreChatSumsAFewRowsWhateverTheChatsOpen) {
    make();
    showForm();
    int opened = 0;
    const auto chatFrom = [&](int i) {
        const std::string key = "c" + std::to_string(i) + "@localhost";
        online(key.c_str(), key.c_str());
        message((key + "/r1").c_str(), "hi");
    };
    const auto oneMore = [&] {
        const auto summed = [&] { return all()->topsSummed() + form->chatTabs()->topsSummed(); };
        screens.ui.gui.pump();
        const int64_t before = summed();
        chatFrom(opened++);
        screens.ui.gui.pump();
        return summed() - before;
    };
    for (const int chats : {100, 4000}) {
        while (opened < chats) {
            chatFrom(opened++);
        }
        const int64_t summed = oneMore();
        EXPECT_LE(summed, 40) << chats << " chats open";
    }
    EXPECT_GT(form->chatTabs()->count(), 4000);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
