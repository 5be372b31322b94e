// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/GatewayAccounts.h"
#include "calls/NotificationSounds.h"
#include "data/GatewayAddresses.h"
#include "data/RoomBookmark.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/ContactInfoForm.h"
#include "screens/DiscoForm.h"
#include "screens/DiscoServersForm.h"
#include "screens/InfoForm.h"
#include "screens/JoinRoomForm.h"
#include "screens/XDataForm.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const kItemsNs = "http://jabber.org/protocol/disco#items";
const char* const kInfoNs = "http://jabber.org/protocol/disco#info";

class Services : public testing::Test, public MainFormSession {
  protected:
    Services() : saved_(settings) { settings.discoServers.clear(); }
    ~Services() override {
        StopSound();
        form.reset();
        // The popup belongs to this test's window.
        DeleteWaitPopup();
        settings = saved_;
    }

    FormManager* forms() { return screens.ui.gui.forms.get(); }
    Screen* current() { return forms()->current(); }

    // The id of the last stanza sent since the last look whose text holds
    // marker; fails the test when none does.
    std::string idOf(const std::string& stanzas, const std::string& marker) {
        std::string found;
        size_t start = 0;
        while (start < stanzas.size()) {
            size_t end = stanzas.find('\n', start);
            std::string line = stanzas.substr(start, end - start);
            if (line.find(marker) != std::string::npos) {
                size_t at = line.find("id='");
                if (at != std::string::npos) {
                    found = line.substr(at + 4, line.find('\'', at + 4) - at - 4);
                }
            }
            start = end == std::string::npos ? stanzas.size() : end + 1;
        }
        EXPECT_FALSE(found.empty()) << marker << " not in:\n" << stanzas;
        return found;
    }
    std::string result(const std::string& from, const std::string& id, const std::string& inner) {
        return "<iq type='result' from='" + from + "' to='alice@localhost/r' id='" + id + "'>" +
               inner + "</iq>";
    }
    std::string error(const std::string& from, const std::string& id,
                      const std::string& condition) {
        return "<iq type='error' from='" + from + "' to='alice@localhost/r' id='" + id +
               "'><error type='cancel'><" + condition +
               " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
               "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No way</text></error></iq>";
    }
    // Browses jid (node) and answers with the info and the items given.
    void browseAnswered(const std::string& jid, const std::string& node, const std::string& info,
                        const std::string& items) {
        form->browse(String::fromUtf8Bytes(jid), String::fromUtf8Bytes(node));
        std::string out = sent();
        std::string infoId = idOf(out, kInfoNs);
        std::string itemsId = idOf(out, kItemsNs);
        feed(result(jid, infoId,
                    "<query xmlns='" + std::string(kInfoNs) + "'>" + info + "</query>"));
        feed(result(jid, itemsId,
                    "<query xmlns='" + std::string(kItemsNs) + "'>" + items + "</query>"));
    }
    DiscoForm* topBrowser() {
        MainForm::StackEntry top = form->topStackEntry();
        EXPECT_EQ(top.second, MainForm::kServiceBrowser);
        return top.second == MainForm::kServiceBrowser ? static_cast<DiscoForm*>(top.first)
                                                       : nullptr;
    }
    // Selects the browser row whose value (an action) or address is text.
    void selectRow(DiscoForm* browser, const String& text) {
        for (int row = 0; row < browser->contentCount(); ++row) {
            browser->selectContent(row);
            if (browser->selectedValue() == text || browser->selectedJid() == text) {
                return;
            }
        }
        ADD_FAILURE() << "no row " << text.toUtf8Bytes();
    }
    // The main form shown, with a browser of localhost that offers
    // registration and search; null when no browser opened.
    DiscoForm* registerAndSearchBrowser() {
        make();
        showForm();
        browseAnswered("localhost", "",
                       "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>", "");
        return topBrowser();
    }
    // Chooses the browser's register row; the server answers with the form in query.
    // The main form shown, with a browser of localhost's command node
    // "config" and one deeper item; null when no browser opened.
    DiscoForm* commandNodeBrowser() {
        make();
        showForm();
        browseAnswered("localhost", "config",
                       "<feature var='http://jabber.org/protocol/commands'/>"
                       "<identity category='automation' type='command-node'/>",
                       "<item jid='localhost' node='deeper' name='Deeper'/>");
        return topBrowser();
    }
    void askRegistration(DiscoForm* browser, const std::string& query) {
        selectRow(browser, "register");
        form->handleDiscoveryCommand(51164);
        feed(result("localhost", idOf(sent(), "jabber:iq:register"),
                    "<query xmlns='jabber:iq:register'>" + query + "</query>"));
    }
    void choose(const String& text) {
        DiscoForm* browser = topBrowser();
        ASSERT_NE(browser, nullptr);
        selectRow(browser, text);
        form->handleDiscoveryCommand(51164);
    }
    String title(Form* screen) { return screen->getTitle(); }
    String leftKey(Form* screen) {
        return screen->getFormSoftKeys().getSoftKey(FormSoftKeys::Left).text;
    }

  private:
    Settings saved_;
};

const std::string kTwoItems =
    "<item jid='conference.localhost' name='Rooms'/><item jid='search.localhost'/>";

// The title of a browser: the chosen row's name, else the first named
// identity, else the address; Back walks the stack down to the main form.
TEST_F(Services, BrowserTitlesAndBackThroughTheStack) {
    make();
    showForm();
    browseAnswered("localhost", "",
                   "<identity category='server' type='im'/>"
                   "<identity category='pubsub' type='pep' name='Home server'/>",
                   kTwoItems);
    DiscoForm* first = topBrowser();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(current(), first);
    EXPECT_EQ(title(first), String("Home server"));
    EXPECT_FALSE(form->serviceRequestPending(MainForm::kBrowseRequest));

    // A row with a name titles the browser it opens.
    selectRow(first, "conference.localhost");
    ASSERT_TRUE(form->handleDiscoveryCommand(51164));
    std::string out = sent();
    EXPECT_NE(out.find("to='conference.localhost'"), std::string::npos) << out;
    feed(result("conference.localhost", idOf(out, kInfoNs),
                "<query xmlns='" + std::string(kInfoNs) +
                    "'><identity category='conference' type='text' name='Chatrooms'/></query>"));
    feed(result("conference.localhost", idOf(out, kItemsNs),
                "<query xmlns='" + std::string(kItemsNs) + "'/>"));
    DiscoForm* second = topBrowser();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(title(second), String("Rooms"));
    EXPECT_EQ(second->getBackTarget(), first);

    // Neither a name on the row nor a named identity: the address.
    selectRow(first, "search.localhost");
    form->handleDiscoveryCommand(51146);
    EXPECT_EQ(current(), first);
    browseAnswered("search.localhost", "", "<identity category='directory' type='user'/>", "");
    EXPECT_EQ(title(topBrowser()), String("search.localhost"));

    form->handleDiscoveryCommand(51146);
    form->handleDiscoveryCommand(51146);
    EXPECT_EQ(form->stackSize(), 0);
    EXPECT_EQ(current(), form.get());
    EXPECT_FALSE(form->handleDiscoveryCommand(51001));
}

// A node that is itself a command (an empty item list, the commands
// feature and a command-node identity) runs at once; without the identity
// it shows as an empty browser.
TEST_F(Services, CommandNodeRunsDirectly) {
    make();
    const std::string features =
        "<feature var='http://jabber.org/protocol/commands'/>"
        "<identity category='automation' type='command-list'/>";
    browseAnswered("localhost", "announce",
                   features + "<identity category='automation' type='command-node'/>", "");
    std::string out = sent();
    EXPECT_NE(out.find("node='announce' action='execute'"), std::string::npos) << out;
    EXPECT_TRUE(form->serviceRequestPending(MainForm::kCommandRequest));
    EXPECT_EQ(form->stackSize(), 0);

    form->handleDiscoveryCommand(51099);
    browseAnswered("localhost", "list", features, "");
    EXPECT_EQ(sent().find("<command"), std::string::npos);
    EXPECT_NE(topBrowser(), nullptr);
}

// The answers of a browse cancelled before another one started fill
// nothing: neither its items, nor its error, nor its info.
TEST_F(Services, AnswersOfAnEarlierBrowseAreDropped) {
    make();
    showForm();
    form->browse("old.localhost", String());
    std::string old = sent();
    form->handleDiscoveryCommand(51094);
    form->browse("new.localhost", String());
    std::string fresh = sent();
    feed(result("old.localhost", idOf(old, kInfoNs),
                "<query xmlns='" + std::string(kInfoNs) +
                    "'><identity category='x' type='y' name='Old'/></query>"));
    feed(result("old.localhost", idOf(old, kItemsNs),
                "<query xmlns='" + std::string(kItemsNs) + "'>" + kTwoItems + "</query>"));
    EXPECT_EQ(form->stackSize(), 0);
    EXPECT_TRUE(form->serviceRequestPending(MainForm::kBrowseRequest));
    feed(error("old.localhost", idOf(old, kInfoNs), "item-not-found"));
    EXPECT_EQ(form->errorScreen(), nullptr);
    EXPECT_TRUE(form->serviceRequestPending(MainForm::kBrowseRequest));

    feed(result("new.localhost", idOf(fresh, kInfoNs),
                "<query xmlns='" + std::string(kInfoNs) + "'/>"));
    feed(result("new.localhost", idOf(fresh, kItemsNs),
                "<query xmlns='" + std::string(kItemsNs) + "'/>"));
    DiscoForm* browser = topBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(title(browser), String("new.localhost"));
    EXPECT_EQ(browser->contentCount(), 0);
}

// The browser's "execute" row runs the node that browser shows, also after
// a deeper browse and Back; each answer kind shows its screen.
TEST_F(Services, CommandResults) {
    DiscoForm* browser = commandNodeBrowser();
    ASSERT_NE(browser, nullptr);
    selectRow(browser, "localhost");
    form->handleDiscoveryCommand(51164);
    sent();
    form->handleDiscoveryCommand(51094);
    ASSERT_EQ(topBrowser(), browser);

    const std::string dataForm =
        "<x xmlns='jabber:x:data' type='form'><field var='n' type='text-single'/></x>";
    const struct {
        const char* what;
        std::string command;  // the answer's command element
        int kind;             // the screen pushed; kNoScreen for the note screen
        const char* note;     // the note screen's text; null: the results string
        bool next;            // a submit key
    } cases[] = {
        {"a note alone", "<command status='completed'><note>Done it</note></command>",
         MainForm::kNoScreen, "Done it", false},
        {"neither form nor note", "<command status='completed'/>", MainForm::kNoScreen, nullptr,
         false},
        {"a form that goes on",
         "<command status='executing' node='config' sessionid='s1'>" + dataForm + "</command>",
         MainForm::kCommandForm, "", true},
        {"a completed form", "<command status='completed'>" + dataForm + "</command>",
         MainForm::kCommandForm, "", false},
        {"a prefixed form",
         "<command status='completed'><d:x xmlns:d='jabber:x:data' type='form'><d:field "
         "var='n' type='text-single'/></d:x></command>",
         MainForm::kCommandForm, "", false},
        {"an x and a note of another namespace",
         "<command status='completed'><x xmlns='urn:evil'/><note xmlns='urn:evil'>lies</note>"
         "</command>",
         MainForm::kNoScreen, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (form->topStackEntry().first != browser) {
            form->handleDiscoveryCommand(51146);
        }
        selectRow(browser, "execute");
        form->handleDiscoveryCommand(51164);
        std::string out = sent();
        EXPECT_NE(out.find("node='config' action='execute'"), std::string::npos) << out;
        std::string command = c.command;
        command.insert(std::string("<command").size(),
                       " xmlns='http://jabber.org/protocol/commands'");
        feed(result("localhost", idOf(out, "commands"), command));
        if (c.kind == MainForm::kNoScreen) {
            ASSERT_NE(form->commandNoteScreen(), nullptr);
            EXPECT_EQ(current(), form->commandNoteScreen());
            EXPECT_EQ(form->commandNoteScreen()->text(),
                      c.note != nullptr ? String(c.note) : GetLangString(374));
            EXPECT_EQ(form->topStackEntry().first, browser);
            continue;
        }
        MainForm::StackEntry top = form->topStackEntry();
        ASSERT_EQ(top.second, c.kind);
        EXPECT_EQ(current(), top.first);
        EXPECT_EQ(title(top.first), String("localhost"));
        EXPECT_EQ(leftKey(top.first) == GetLangString(2), c.next);
        if (c.next) {
            EXPECT_EQ(form->commandSession(), String("s1"));
            form->handleDiscoveryCommand(51105);
            out = sent();
            EXPECT_NE(
                out.find("node='config' sessionid='s1'><x xmlns='jabber:x:data' type='submit'"),
                std::string::npos)
                << out;
            form->handleDiscoveryCommand(51099);
        }
    }
}

// A command's first step submitted again after the device's Back key left
// its second step: the step on the screen is the one sent, not the one left.
TEST_F(Services, StepSubmittedAfterTheBackKeySendsItsOwnFields) {
    DiscoForm* browser = commandNodeBrowser();
    ASSERT_NE(browser, nullptr);
    auto step = [](const char* field) {
        return std::string(
                   "<command xmlns='http://jabber.org/protocol/commands' "
                   "status='executing' node='config' sessionid='s1'>"
                   "<x xmlns='jabber:x:data' type='form'><field var='") +
               field + "' type='text-single'/></x></command>";
    };
    selectRow(browser, "execute");
    form->handleDiscoveryCommand(51164);
    feed(result("localhost", idOf(sent(), "commands"), step("first")));
    Screen* first = form->topStackEntry().first;
    ASSERT_EQ(current(), first);
    form->handleDiscoveryCommand(51105);
    feed(result("localhost", idOf(sent(), "commands"), step("second")));
    ASSERT_NE(form->topStackEntry().first, first);
    screens.ui.gui.pump();
    screens.ui.key(GuiKey::Back);
    ASSERT_EQ(current(), first);

    form->handleDiscoveryCommand(51105);
    const std::string out = sent();
    EXPECT_NE(out.find("var='first'"), std::string::npos) << out;
    EXPECT_EQ(out.find("var='second'"), std::string::npos) << out;
    EXPECT_EQ(form->topStackEntry().first, first);
}

// A command form's link browses the node it names, only from a command form
// on top; the maker's gateway is browsed from its endpoints entry.
TEST_F(Services, FormLinkAndOwnGateway) {
    make();
    showForm();
    form->handleDiscoveryCommand(51232);
    EXPECT_EQ(sent(), "");

    form->executeCommand("localhost", "news", "execute", String(), String());
    feed(result("localhost", idOf(sent(), "commands"),
                "<command xmlns='http://jabber.org/protocol/commands' status='completed'>"
                "<x xmlns='jabber:x:data' type='result'><field var='a' type='fixed'>"
                "<value>b</value></field><cmd xmlns='zelvorant:goto-disco-node' "
                "jid='pubsub.localhost' node='latest'/></x></command>"));
    ASSERT_EQ(form->topStackEntry().second, MainForm::kCommandForm);
    form->handleDiscoveryCommand(51232);
    std::string out = sent();
    EXPECT_NE(out.find("to='pubsub.localhost'"), std::string::npos) << out;
    EXPECT_NE(out.find("node='latest'"), std::string::npos) << out;
    form->handleDiscoveryCommand(51094);

    Endpoints::Set("OwnGatewayJid", "gw.example");
    form->handleDiscoveryCommand(51235);
    out = sent();
    EXPECT_NE(out.find("to='gw.example'"), std::string::npos) << out;
    EXPECT_EQ(form->stackSize(), 0);
    EXPECT_EQ(form->browserFormCount(), 0);
}

// The "join" row opens the join form with the popup on: a room's fills the
// room and its service, a room service's the service alone.
TEST_F(Services, JoinRowOpensTheJoinForm) {
    settings.username = "alice@localhost";
    make();
    showForm();
    struct Case {
        const char* browsed;
        const char* room;
        const char* service;
    } cases[] = {
        {"talk@conference.localhost", "talk", "conference.localhost"},
        {"conference.localhost", "", "conference.localhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browsed);
        browseAnswered(c.browsed, "", "<identity category='conference' type='text' name='Talk'/>",
                       "");
        choose("join");
        auto* join = dynamic_cast<JoinRoomForm*>(current());
        ASSERT_NE(join, nullptr);
        EXPECT_TRUE(join->isJoin());
        RoomBookmark bookmark = join->bookmark();
        EXPECT_EQ(bookmark.room, String(c.room));
        EXPECT_EQ(bookmark.host, String(c.service));
        EXPECT_EQ(bookmark.nick, String("alice"));
        EXPECT_TRUE(bookmark.popup);
        EXPECT_EQ(sent(), "");
    }
}

// Every form the browser opens that takes text has a field focused: letters
// typed at once are not lost.
TEST_F(Services, FormsOpenedFromTheBrowserTakeTypedTextAtOnce) {
    settings.username = "alice@localhost";
    make();
    showForm();
    browseAnswered("conference.localhost", "",
                   "<identity category='conference' type='text' name='Talk'/>", "");
    choose("join");
    auto* join = dynamic_cast<JoinRoomForm*>(current());
    ASSERT_NE(join, nullptr);
    ASSERT_NE(ActiveNativeEdit(), nullptr);
    ActiveNativeEdit()->receiveText(u"lobby");
    EXPECT_EQ(join->bookmark().room, String("lobby"));

    const struct {
        const char* action;
        const char* ns;
        const char* form;  // the service's answer
        const char* submitted;
    } cases[] = {
        {"register", "jabber:iq:register",
         "<instructions>Pick a name.</instructions><username/><password/>",
         "<username>bob</username>"},
        {"search", "jabber:iq:search",
         "<x xmlns='jabber:x:data' type='form'><instructions>Find people.</instructions>"
         "<field var='FORM_TYPE' type='hidden'><value>jabber:iq:search</value></field>"
         "<field var='first' type='text-single' label='First name'/></x>",
         "<value>bob</value>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        browseAnswered("localhost", "",
                       "<identity category='server' type='im' name='S'/>"
                       "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>",
                       kTwoItems);
        choose(c.action);
        feed(result("localhost", idOf(sent(), c.ns),
                    "<query xmlns='" + std::string(c.ns) + "'>" + c.form + "</query>"));
        auto* xdata = dynamic_cast<XDataForm*>(current());
        ASSERT_NE(xdata, nullptr);
        ASSERT_NE(ActiveNativeEdit(), nullptr);
        ActiveNativeEdit()->receiveText(u"bob");
        const std::string submitted = xdata->submitXml().toUtf8Bytes();
        EXPECT_NE(submitted.find(c.submitted), std::string::npos) << submitted;
    }
}

// Every request kind: its error shows the error screen over the stack's
// top; an answer after its cancel changes nothing, an error after it shows
// nothing.
TEST_F(Services, ErrorsAndAnswersAfterCancel) {
    make();
    showForm();
    browseAnswered("localhost", "",
                   "<identity category='server' type='im' name='S'/>"
                   "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>",
                   kTwoItems);
    DiscoForm* browser = topBrowser();
    ASSERT_NE(browser, nullptr);

    const struct {
        const char* what;
        const char* action;  // the browser row that asks; "" for a browse
        const char* marker;  // in the request
        int cancel;
        std::string answer;  // the query answered
        MainForm::ServiceRequest flag;
    } cases[] = {
        {"browse", "", kItemsNs, 51094, "<query xmlns='" + std::string(kItemsNs) + "'/>",
         MainForm::kBrowseRequest},
        {"registration form", "register", "jabber:iq:register", 51095,
         "<query xmlns='jabber:iq:register'><username/></query>", MainForm::kRegisterFormRequest},
        {"search form", "search", "jabber:iq:search", 51100,
         "<query xmlns='jabber:iq:search'><first/></query>", MainForm::kSearchFormRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool cancelFirst : {false, true}) {
            for (bool failing : {false, true}) {
                if (!cancelFirst && !failing) {
                    continue;
                }
                SCOPED_TRACE(std::string(cancelFirst ? "cancelled " : "") +
                             (failing ? "error" : "answer"));
                if (*c.action == '\0') {
                    selectRow(browser, "search.localhost");
                } else {
                    selectRow(browser, c.action);
                }
                form->handleDiscoveryCommand(51164);
                std::string out = sent();
                std::string from =
                    *c.action == '\0' ? std::string("search.localhost") : std::string("localhost");
                std::string id = idOf(out, c.marker);
                EXPECT_TRUE(form->serviceRequestPending(c.flag));
                InfoForm* errorBefore = form->errorScreen();
                if (cancelFirst) {
                    form->handleDiscoveryCommand(c.cancel);
                    EXPECT_FALSE(form->serviceRequestPending(c.flag));
                    EXPECT_EQ(current(), browser);
                }
                feed(failing ? error(from, id, "forbidden") : result(from, id, c.answer));
                EXPECT_EQ(form->topStackEntry().first, browser);
                EXPECT_EQ(form->browserFormCount(), 1);
                if (cancelFirst) {
                    EXPECT_EQ(form->errorScreen(), errorBefore);
                    EXPECT_EQ(current(), browser);
                } else {
                    ASSERT_NE(form->errorScreen(), nullptr);
                    EXPECT_NE(form->errorScreen(), errorBefore);
                    EXPECT_EQ(current(), form->errorScreen());
                    EXPECT_EQ(form->errorScreen()->getBackTarget(), browser);
                    EXPECT_NE(form->errorScreen()->text().indexOf(GetLangString(622)), -1);
                    EXPECT_NE(form->errorScreen()->text().indexOf("No way"), -1);
                    EXPECT_FALSE(form->serviceRequestPending(c.flag));
                    forms()->setNext(browser);
                }
            }
        }
    }
}

// Registration and search: each form on the stack with its submit key; the
// accepted registration leaves the stack, the search result is one more
// screen.
TEST_F(Services, RegistrationAndSearchForms) {
    DiscoForm* browser = registerAndSearchBrowser();
    ASSERT_NE(browser, nullptr);

    askRegistration(browser, "<instructions>Pick</instructions><username/><password/>");
    MainForm::StackEntry top = form->topStackEntry();
    ASSERT_EQ(top.second, MainForm::kRegistrationForm);
    EXPECT_EQ(title(top.first), GetLangString(300) + " localhost");
    EXPECT_EQ(leftKey(top.first), GetLangString(2));
    // A submit for another kind of screen sends nothing.
    form->handleDiscoveryCommand(51102);
    EXPECT_EQ(sent(), "");
    form->handleDiscoveryCommand(51096);
    std::string out = sent();
    EXPECT_NE(out.find("type='set'><query xmlns='jabber:iq:register'>"), std::string::npos) << out;
    EXPECT_TRUE(form->registrationSubmitted());
    feed(result("localhost", idOf(out, "jabber:iq:register"), ""));
    EXPECT_FALSE(form->registrationSubmitted());
    EXPECT_EQ(form->topStackEntry().first, browser);
    EXPECT_EQ(current(), browser);

    selectRow(browser, "search");
    form->handleDiscoveryCommand(51164);
    feed(result("localhost", idOf(sent(), "jabber:iq:search"),
                "<query xmlns='jabber:iq:search'><first/><last/></query>"));
    ASSERT_EQ(form->topStackEntry().second, MainForm::kSearchForm);
    EXPECT_EQ(title(form->topStackEntry().first), GetLangString(302));
    form->handleDiscoveryCommand(51102);
    out = sent();
    EXPECT_TRUE(form->serviceRequestPending(MainForm::kSearchSubmitRequest));
    feed(result("localhost", idOf(out, "jabber:iq:search"),
                "<query xmlns='jabber:iq:search'><item jid='bob@localhost'><first>Bob</first>"
                "</item></query>"));
    top = form->topStackEntry();
    ASSERT_EQ(top.second, MainForm::kSearchResult);
    EXPECT_EQ(title(top.first), GetLangString(374));
    EXPECT_EQ(leftKey(top.first), String());
    EXPECT_EQ(current(), top.first);
    EXPECT_EQ(form->stackSize(), 3);
}

// OK on the dialog that adds a discovery server, with nothing typed, keeps
// the dialog and says why, at each press, and adds no server.
TEST_F(Services, AddingAServerWithNoNameSaysWhy) {
    make();
    showForm();
    ASSERT_TRUE(form->handleDiscoveryCommand(51093));
    screens.ui.gui.pump();
    auto* servers = dynamic_cast<DiscoServersForm*>(current());
    ASSERT_NE(servers, nullptr);
    servers->onCommand(DiscoServersForm::AddCommand);
    screens.ui.gui.pump();
    InputDialog* dialog = servers->getHostDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(current(), dialog);
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = dialog->messagesShown();
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(current(), dialog) << press;
        EXPECT_EQ(dialog->messagesShown(), shown + 1) << press;
    }
    EXPECT_TRUE(settings.discoServers.count(String()) == 0);
}

// A form left by the device's Back key leaves the stack too: the browser's
// Back soft key then leads on down, at the first press.
TEST_F(Services, BackSoftKeyAfterTheBackKeyLeadsDown) {
    make();
    showForm();
    browseAnswered("localhost", "", "<feature var='jabber:iq:search'/>", "");
    DiscoForm* browser = topBrowser();
    ASSERT_NE(browser, nullptr);
    selectRow(browser, "search");
    form->handleDiscoveryCommand(51164);
    feed(result("localhost", idOf(sent(), "jabber:iq:search"),
                "<query xmlns='jabber:iq:search'><first/></query>"));
    ASSERT_EQ(form->topStackEntry().second, MainForm::kSearchForm);
    screens.ui.gui.pump();
    ASSERT_EQ(current(), form->topStackEntry().first);
    screens.ui.key(GuiKey::Back);
    ASSERT_EQ(current(), browser);
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), form.get());
    EXPECT_EQ(form->stackSize(), 0);
}

// A row of the browser chosen after the device's Back key left the form the
// row before opened acts on the row: its request goes out and is waited for,
// and the form it opens is the next on the stack.
TEST_F(Services, RowChosenAfterTheBackKeyActs) {
    DiscoForm* browser = registerAndSearchBrowser();
    ASSERT_NE(browser, nullptr);
    askRegistration(browser, "<username/>");
    ASSERT_EQ(form->topStackEntry().second, MainForm::kRegistrationForm);
    screens.ui.gui.pump();
    screens.ui.key(GuiKey::Back);
    ASSERT_EQ(current(), browser);

    selectRow(browser, "search");
    form->handleDiscoveryCommand(51164);
    const std::string out = sent();
    EXPECT_NE(out.find("jabber:iq:search"), std::string::npos) << out;
    EXPECT_TRUE(form->serviceRequestPending(MainForm::kSearchFormRequest));
    feed(result("localhost", idOf(out, "jabber:iq:search"),
                "<query xmlns='jabber:iq:search'><first/></query>"));
    EXPECT_EQ(form->topStackEntry().second, MainForm::kSearchForm);
    EXPECT_EQ(form->stackSize(), 2);
}

// Browsing another server or closing the browser retires every browser
// form; a screen that still led back to one leads to the main form, and
// going there later touches no deleted form.
TEST_F(Services, NewBrowseRepointsScreensOfOldBrowsers) {
    make();
    showForm();
    form->handleDiscoveryCommand(51093);
    ASSERT_NE(form->discoServersForm(), nullptr);
    EXPECT_EQ(current(), form->discoServersForm());
    EXPECT_EQ(settings.discoServers.count("localhost"), 1u);

    for (int close : {51147, 51308}) {
        SCOPED_TRACE(close);
        forms()->setNext(form->discoServersForm());
        form->discoServersForm()->selectContent(0);
        ASSERT_TRUE(form->handleDiscoveryCommand(51147));
        EXPECT_EQ(form->topStackEntry().second, MainForm::kServerList);
        std::string out = sent();
        feed(result("localhost", idOf(out, kItemsNs),
                    "<query xmlns='" + std::string(kItemsNs) + "'>" + kTwoItems + "</query>"));
        DiscoForm* browser = topBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getBackTarget(), form->discoServersForm());
        selectRow(browser, "search.localhost");
        form->handleDiscoveryCommand(51164);
        feed(error("search.localhost", idOf(sent(), kItemsNs), "item-not-found"));
        ASSERT_NE(form->errorScreen(), nullptr);
        ASSERT_EQ(form->errorScreen()->getBackTarget(), browser);

        forms()->setNext(form->discoServersForm());
        form->handleDiscoveryCommand(close);
        EXPECT_EQ(form->browserFormCount(), 0);
        EXPECT_EQ(form->errorScreen()->getBackTarget(), form.get());
        if (close == 51308) {
            EXPECT_EQ(form->stackSize(), 0);
            EXPECT_EQ(current(), form.get());
        } else {
            EXPECT_EQ(form->stackSize(), 1);
            form->handleDiscoveryCommand(51094);
        }
        forms()->setNext(form->errorScreen());
        form->errorScreen()->goBack();
        EXPECT_EQ(current(), form.get());
    }
}

// A contact's client version: the answer of the JID asked shows; another
// JID's, and any after the cancel, do not.
TEST_F(Services, ClientVersion) {
    make();
    showForm();
    const struct {
        const char* what;
        const char* from;
        bool cancel;
        bool failing;
        bool shown;
    } cases[] = {
        {"the contact's answer", "bob@localhost/r1", false, false, true},
        {"another resource", "bob@localhost/r2", false, false, false},
        {"after the cancel", "bob@localhost/r1", true, false, false},
        {"the contact's error", "bob@localhost/r1", false, true, true},
        {"an error after the cancel", "bob@localhost/r1", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->requestClientVersion("bob@localhost/r1");
        std::string out = sent();
        EXPECT_NE(out.find("to='bob@localhost/r1'"), std::string::npos) << out;
        if (c.cancel) {
            form->cancelClientVersion();
        }
        InfoForm* versionBefore = form->versionScreen();
        InfoForm* errorBefore = form->errorScreen();
        std::string id = idOf(out, "jabber:iq:version");
        // The client matches answers to the address asked; the body is
        // reached directly for another one.
        if (std::string(c.from) != "bob@localhost/r1") {
            RpcCall call(&EventBodies::rpcOnXmppClientVersion, "version");
            for (const char* text : {c.from, "Other", "1", "OS"}) {
                call.addString(text);
            }
            form->rpcOnXmppClientVersion(call);
        } else if (c.failing) {
            feed(error(c.from, id, "service-unavailable"));
        } else {
            feed(result(c.from, id,
                        "<query xmlns='jabber:iq:version'><name>Peer</name><version>2.1</version>"
                        "<os>Plan</os></query>"));
        }
        Screen* shown = c.failing ? static_cast<Screen*>(form->errorScreen())
                                  : static_cast<Screen*>(form->versionScreen());
        Screen* before =
            c.failing ? static_cast<Screen*>(errorBefore) : static_cast<Screen*>(versionBefore);
        if (c.shown) {
            ASSERT_NE(shown, nullptr);
            EXPECT_NE(shown, before);
            EXPECT_EQ(current(), shown);
            if (!c.failing) {
                EXPECT_EQ(form->versionScreen()->text(), String("Peer\n2.1\nPlan"));
            }
            EXPECT_FALSE(form->versionRequested());
        } else {
            EXPECT_EQ(shown, before);
            if (c.cancel) {
                EXPECT_FALSE(form->versionRequested());
            }
        }
        form->cancelClientVersion();
        forms()->setNext(form.get());
    }
}

// Other entities' questions are answered at once: our features with the
// node echoed, our version, and the idle time since the form was made.
TEST_F(Services, AnswersToOtherEntities) {
    make();
    sent();
    deliver(
        "<iq type='get' from='bob@localhost/r1' to='alice@localhost/r' id='q1'>"
        "<query xmlns='http://jabber.org/protocol/disco#info' node='n#v'/></iq>");
    std::string out = sent();
    EXPECT_NE(out.find("id='q1'"), std::string::npos) << out;
    EXPECT_NE(out.find("node='n#v'><feature var='http://jabber.org/protocol/chatstates'/>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<feature var='jabber:iq:version'/><feature "
                       "var='http://www.google.com/xmpp/protocol/voice/v1'/></query>"),
              std::string::npos)
        << out;

    deliver(
        "<iq type='get' from='bob@localhost/r1' to='alice@localhost/r' id='q2'>"
        "<query xmlns='jabber:iq:version'/></iq>");
    out = sent();
    EXPECT_NE(out.find("<name>Zelvorant</name>"), std::string::npos) << out;
    EXPECT_NE(out.find("<version>5.66.38</version>"), std::string::npos) << out;

    screens.ui.gui.advance(7500);
    deliver(
        "<iq type='get' from='bob@localhost/r1' to='alice@localhost/r' id='q3'>"
        "<query xmlns='jabber:iq:last'/></iq>");
    out = sent();
    EXPECT_NE(out.find("id='q3'"), std::string::npos) << out;
    EXPECT_NE(out.find("seconds='7'"), std::string::npos) << out;
    form->duties().noteActivity();
    screens.ui.gui.advance(2000);
    deliver(
        "<iq type='get' from='bob@localhost/r1' to='alice@localhost/r' id='q4'>"
        "<query xmlns='jabber:iq:last'/></iq>");
    out = sent();
    EXPECT_NE(out.find("seconds='2'"), std::string::npos) << out;
    // Nothing waits in the queue: the answers were written at once.
    form->callQueue().moveIncoming();
    EXPECT_FALSE(form->callQueue().runOne(*form));
}

// The gateway commands open each gateway's form; its OK registers the
// saved login at the gateway.
TEST_F(Services, GatewayCommands) {
    make();
    showForm();
    const struct {
        int id;
        const char* kind;
    } gateways[] = {{51136, "aim"}, {51137, "icq"}, {51138, "msn"}, {51139, "yahoo"}};
    for (const auto& g : gateways) {
        SCOPED_TRACE(g.kind);
        forms()->setNext(form.get());
        ASSERT_TRUE(form->handleDiscoveryCommand(g.id));
        GatewayAccountsForm* screen = form->gatewayScreen().form();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(current(), screen);
        EXPECT_EQ(screen->gateway(), String(g.kind));
    }
    const ImGateway* icq = FindImGateway("icq");
    ASSERT_NE(icq, nullptr);
    settings.*icq->enable = true;
    settings.*icq->username = "12345";
    settings.*icq->password = "pw";
    // The form stores what the user typed before it sends its command: the
    // login for OK, an empty one for Remove.
    const struct {
        int id;
        const char* username;
        const char* expected;
    } steps[] = {{51027, "12345", "<username>12345</username>"}, {51173, "", "<remove/>"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        forms()->setNext(form.get());
        form->handleDiscoveryCommand(51137);
        settings.*icq->username = step.username;
        sent();
        ASSERT_TRUE(form->handleDiscoveryCommand(step.id));
        std::string out = sent();
        EXPECT_NE(out.find("to='icq.gw'"), std::string::npos) << out;
        EXPECT_NE(out.find(step.expected), std::string::npos) << out;
        EXPECT_EQ(current(), form.get());
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
