// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include <gtest/gtest.h>

#include <cstdint>

#include <memory>
#include <string>

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/CheckItem.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/PictureWidget.h"
#include "screens/CaptchaForm.h"
#include "screens/DiscoForm.h"
#include "screens/DiscoServersForm.h"
#include "screens/InfoForm.h"
#include "screens/JoinRoomForm.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Each test opens one screen over the recording screen and leaves it there.
class ServiceScreen : public testing::Test {
  protected:
    ~ServiceScreen() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    template <typename T>
    T* show(std::unique_ptr<T> made) {
        return ShowOver(screens, form, std::move(made));
    }
    FormManager* forms() { return screens.ui.gui.forms.get(); }

    ScreenFixture screens;
    std::unique_ptr<Form> form;
};

// --- CAPTCHA form ---

TEST_F(ServiceScreen, CaptchaAnswerIsTypedAtOnceAndSentAsTyped) {
    std::string picture = std::string(ZEL_SOURCE_DIR) + "/tests/screens/pictures/captcha.png";
    auto image = Image::load(String::fromUtf8Bytes(picture));
    ASSERT_NE(image, nullptr);
    auto* captcha = show(std::make_unique<CaptchaForm>(forms(), String("tok-123"), std::move(image),
                                                       &screens.owner, 51078));
    EXPECT_EQ(captcha->getTitle(), GetLangString(62));
    ASSERT_EQ(captcha->contentCount(), 2);
    EXPECT_TRUE(captcha->getContent(0)->isKindOf(WidgetType::Picture));
    EXPECT_EQ(captcha->getContentPanel()->selectedIndex(), 1);
    EXPECT_NE(captcha->focusedEdit(), nullptr);
    EXPECT_TRUE(screens.ui.matchesReference("captcha-form"));
    screens.ui.type(u" x7Kp ");
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51078});
    EXPECT_EQ(captcha->answer(), String(" x7Kp "));
    EXPECT_EQ(captcha->token(), String("tok-123"));
    // The secret shows nowhere but in the entry line.
    EXPECT_EQ(captcha->getTitle().indexOf("tok"), -1);
    EXPECT_EQ(captcha->getNotice(), String());
}

TEST_F(ServiceScreen, CaptchaWithoutPictureSendsAnEmptyAnswer) {
    auto* captcha =
        show(std::make_unique<CaptchaForm>(forms(), String("t"), nullptr, &screens.owner, 51078));
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51078});
    EXPECT_EQ(captcha->answer(), String());
}

// --- Service browser ---

std::vector<DiscoItem> Items(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<DiscoItem> made;
    int node = 0;
    for (const auto& [jid, name] : items) {
        made.emplace_back(String(jid), String(name), String("node") + node++);
    }
    return made;
}

TEST_F(ServiceScreen, BrowserActionRows) {
    struct Case {
        const char* what;
        std::vector<DiscoItem> identities;
        std::vector<const char*> features;
        std::vector<const char*> rows;
    };
    const DiscoItem commandNode(String("automation"), String("command-node"), String());
    const DiscoItem conference(String("conference"), String("text"), String("Rooms"));
    const DiscoItem server(String("server"), String("im"), String());
    const Case cases[] = {
        {"register and search",
         {server},
         {"jabber:iq:search", "jabber:iq:register"},
         {"register", "search"}},
        {"commands without the identity", {server}, {"http://jabber.org/protocol/commands"}, {}},
        {"identity without the feature", {commandNode}, {}, {}},
        {"execute", {commandNode, server}, {"http://jabber.org/protocol/commands"}, {"execute"}},
        {"conference needs no feature", {conference}, {}, {"join"}},
        {"all four",
         {conference, commandNode},
         {"jabber:iq:search", "http://jabber.org/protocol/commands", "jabber:iq:register"},
         {"register", "execute", "join", "search"}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<String, String> features;
        for (const char* feature : c.features) {
            features[String(feature)] = String();
        }
        auto* disco = show(std::make_unique<DiscoForm>(
            forms(), &screens.owner, 51164, 51146, OutsideText("Title", 80),
            std::vector<DiscoItem>{}, c.identities, features, String("svc.example")));
        ASSERT_EQ(disco->contentCount(), static_cast<int>(c.rows.size()));
        std::vector<SelectItem> rows = disco->items();
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(rows[i].value, String(c.rows[i]));
        }
        EXPECT_EQ(disco->selectedJid(), String());
        EXPECT_EQ(disco->serverJid(), String("svc.example"));
    }
}

TEST_F(ServiceScreen, BrowserItemRowsAndTheChosenItem) {
    std::map<String, String> features{{String("jabber:iq:register"), String()}};
    auto* disco = show(std::make_unique<DiscoForm>(
        forms(), &screens.owner, 51164, 51146, OutsideText("example.org", 80),
        Items({{"a.example", "Alpha"},
               {"b.example", ""},
               {"c.example", "Alpha"},
               {"d.example", "Delta"}}),
        std::vector<DiscoItem>{}, features, String("example.org")));
    EXPECT_TRUE(disco->namesRepeat());
    std::vector<SelectItem> rows = disco->items();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, GetLangString(299));
    const char* labels[] = {"Alpha (a.example)", "b.example", "Alpha (c.example)",
                            "Delta (d.example)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1].value, String() + i);
        EXPECT_EQ(rows[i + 1].label, String(labels[i]));
    }
    EXPECT_TRUE(screens.ui.matchesReference("disco-form"));
    // The action row: no item.
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51164});
    EXPECT_EQ(disco->selectedValue(), String("register"));
    EXPECT_EQ(disco->selectedName(), String());
    EXPECT_EQ(disco->selectedNode(), String());
    // The first item (value "0").
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51164});
    EXPECT_EQ(disco->selectedJid(), String("a.example"));
    EXPECT_EQ(disco->selectedName(), String("Alpha (a.example)"));
    EXPECT_EQ(disco->selectedNode(), String("node0"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51146});

    auto* unique = show(
        std::make_unique<DiscoForm>(forms(), &screens.owner, 51164, 51146, OutsideText("t", 80),
                                    Items({{"a", "A"}, {"b", "B"}}), std::vector<DiscoItem>{},
                                    std::map<String, String>{}, String("x")));
    EXPECT_FALSE(unique->namesRepeat());
    EXPECT_EQ(unique->items()[1].label, String("B"));
}

// --- Discovery servers ---

class DiscoServers : public ServiceScreen {
  protected:
    DiscoServersForm* open() {
        return show(std::make_unique<DiscoServersForm>(forms(), &screens.owner, 51147, 51308));
    }
    std::vector<String> rows() {
        std::vector<String> values;
        for (const SelectItem& item : static_cast<DiscoServersForm*>(form.get())->items()) {
            values.push_back(item.value);
        }
        return values;
    }
    std::vector<String> saved() {
        Settings read;
        LoadSettingsFrom(String::fromUtf8Bytes(SharedUserFolder()), read, String("0"));
        std::vector<String> hosts;
        for (const auto& [host, unused] : read.discoServers) {
            hosts.push_back(host);
        }
        return hosts;
    }
    // Opens the menu, chooses its add item and types host.
    void add(DiscoServersForm& servers, const std::u16string& host) {
        servers.onCommand(DiscoServersForm::AddCommand);
        screens.ui.gui.pump();
        ASSERT_NE(servers.getHostDialog(), nullptr);
        screens.ui.gui.advance(InputDialog::FocusDelayMs);
        screens.ui.type(host);
        screens.ui.key(KeyCode::SoftLeft);
    }
};

TEST_F(DiscoServers, AddDuplicateEmptyRemove) {
    settings.discoServers = {{String("b.example"), String()}, {String("A.example"), String()}};
    SaveSettings();
    auto* servers = open();
    EXPECT_EQ(servers->getTitle(), GetLangString(296));
    EXPECT_EQ(rows(), (std::vector<String>{"A.example", "b.example"}));
    EXPECT_TRUE(screens.ui.matchesReference("disco-servers"));

    add(*servers, u"a.example");
    EXPECT_EQ(screens.ui.gui.forms->current(), servers);
    EXPECT_EQ(rows(), (std::vector<String>{"A.example", "b.example", "a.example"}));
    EXPECT_EQ(servers->getContentPanel()->selectedIndex(), 2);
    EXPECT_EQ(saved(), (std::vector<String>{"A.example", "a.example", "b.example"}));

    // Kept as typed: blanks too.
    add(*servers, u" c.example");
    EXPECT_EQ(rows().back(), String(" c.example"));

    // Already there: no second row, the dialog closes.
    settings.discoServers.erase(String(" c.example"));
    SaveSettings();
    settings.discoServers[String(" c.example")] = String();
    add(*servers, u"b.example");
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(screens.ui.gui.forms->current(), servers);
    EXPECT_EQ(saved().size(), 3u);

    // Empty: the dialog stays.
    add(*servers, u"");
    EXPECT_EQ(screens.ui.gui.forms->current(), servers->getHostDialog());
    servers->onCommand(DiscoServersForm::DialogClosed);
    screens.ui.gui.pump();
    EXPECT_EQ(screens.ui.gui.forms->current(), servers);

    servers->selectContent(0);
    servers->onCommand(DiscoServersForm::RemoveCommand);
    EXPECT_EQ(rows(), (std::vector<String>{"b.example", "a.example", " c.example"}));
    EXPECT_EQ(saved(), (std::vector<String>{" c.example", "a.example", "b.example"}));
    EXPECT_TRUE(screens.owner.take().empty());

    // After a restart the list stands sorted.
    LoadSettingsFrom(String::fromUtf8Bytes(SharedUserFolder()), settings, String("0"));
    open();
    EXPECT_EQ(rows(), (std::vector<String>{" c.example", "a.example", "b.example"}));
}

TEST_F(DiscoServers, MenuAndChoosing) {
    auto* servers = open();
    EXPECT_EQ(servers->contentCount(), 0);
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(servers->isMenuOpen());
    EXPECT_EQ(servers->getMenu()->count(), 1);
    servers->showMenu(false, 0, 0);

    settings.discoServers = {{String("only.example"), String()}};
    servers = open();
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(servers->getMenu()->count(), 3);
    screens.ui.type(u"1");  // a touch device types its hotkeys
    EXPECT_FALSE(servers->isMenuOpen());
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51147});
    EXPECT_EQ(servers->selectedValue(), String("only.example"));
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51147});
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.type(u"3");
    EXPECT_EQ(servers->contentCount(), 0);
    EXPECT_TRUE(saved().empty());
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51308});
}

// --- Join room ---

class JoinRoom : public ServiceScreen {
  protected:
    JoinRoomForm* open(const RoomBookmark& bookmark, bool join) {
        return show(std::make_unique<JoinRoomForm>(forms(), bookmark, &screens.owner, 51081, join));
    }
    // Whether the red note line shows under content row i: red pixels
    // between its middle and the next row's.
    bool redNoteUnder(int i) {
        screens.ui.shoot("join-room-notes");
        int top = FormDriver::rowMiddle(*form, i);
        int bottom = FormDriver::rowMiddle(*form, i + 1);
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 240; ++x) {
                uint32_t p = screens.ui.pixel(x, y);
                if ((p >> 16) > 200 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(JoinRoom, RefusesEmptyTextsInOrderAndKeepsTheNotes) {
    auto* join = open(RoomBookmark(), true);
    struct Step {
        int field;  // 0 room, 1 host, 2 nick; -1: nothing to type
        const char16_t* text;
        std::vector<bool> notes;
        bool sent;
    };
    const Step steps[] = {
        {-1, u"", {true, false, false}, false},
        {0, u"Lobby", {true, true, false}, false},
        {1, u" ", {true, true, true}, false},
        {2, u"ann", {true, true, true}, true},
    };
    EditField* fields[] = {&join->roomField(), &join->hostField(), &join->nickField()};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.field);
        if (step.field >= 0) {
            join->selectContent(step.field);
            screens.ui.gui.pump();
            screens.ui.type(step.text);
            EXPECT_EQ(fields[step.field]->getText(),
                      String(step.text, static_cast<int>(std::u16string(step.text).size())));
        }
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(), step.sent ? std::vector<int>{51081} : std::vector<int>{});
        if (!step.sent) {
            // Refused again, the same note is still the key's answer.
            const std::uint64_t shown = join->messagesShown();
            screens.ui.key(KeyCode::SoftLeft);
            EXPECT_EQ(join->messagesShown(), shown + 1);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(redNoteUnder(i), step.notes[i]) << "row " << i;
        }
    }
    EXPECT_EQ(join->bookmark().room, String("lobby"));
    EXPECT_EQ(join->bookmark().host, String(" "));
}

// The four options read alike: no caption ends in a colon.
TEST_F(JoinRoom, OptionsAreCaptionedAlike) {
    auto* join = open(RoomBookmark(), false);
    int checks = 0;
    for (int i = 0; i < join->contentCount(); ++i) {
        auto* check = dynamic_cast<CheckItem*>(join->getContent(i));
        if (check != nullptr) {
            ++checks;
            EXPECT_FALSE(check->getText().endsWith(":")) << check->getText().toUtf8Bytes();
        }
    }
    EXPECT_EQ(checks, 4);
}

TEST_F(JoinRoom, BookmarkRoundTrip) {
    RoomBookmark mark;
    mark.room = "Lobby";
    mark.host = "Conference.Example";
    mark.nick = "ann";
    mark.password = "pw";
    mark.descr = "dropped";
    mark.connect = true;
    mark.popup = false;
    mark.showJoinedAndLeft = false;
    mark.showAvatars = true;
    settings.avatarsEnable = false;
    auto* edit = open(mark, false);
    EXPECT_EQ(edit->getTitle(), GetLangString(142));
    EXPECT_EQ(edit->contentCount(), 7);
    EXPECT_FALSE(edit->isJoin());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(6).units());
    EXPECT_TRUE(screens.ui.matchesReference("join-room-edit"));
    RoomBookmark back = edit->bookmark();
    EXPECT_EQ(back.room, String("lobby"));
    EXPECT_EQ(back.host, String("Conference.Example"));
    EXPECT_EQ(back.nick, String("ann"));
    EXPECT_EQ(back.password, String("pw"));
    EXPECT_EQ(back.descr, RoomBookmark().descr);
    EXPECT_TRUE(back.connect);
    EXPECT_FALSE(back.popup);
    EXPECT_FALSE(back.showJoinedAndLeft);
    EXPECT_TRUE(back.showAvatars);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51081});

    settings.avatarsEnable = true;
    auto* join = open(mark, true);
    EXPECT_EQ(join->contentCount(), 8);
    EXPECT_TRUE(join->isJoin());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(303).units());
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(JoinRoom, NicknameCut) {
    const std::u16string thirty = u"abcdefghijklmnopqrstuvwxyz0123";
    struct Case {
        std::u16string typed;
        std::u16string kept;
    };
    const Case cases[] = {
        {thirty, thirty},
        {thirty + u"X", thirty},
        {u"short", u"short"},
        // A pair across the cut stays out whole.
        {thirty.substr(0, 29) + u"\U0001F600" + u"z", thirty.substr(0, 29)},
        {thirty.substr(0, 28) + u"\U0001F600" + u"z", thirty.substr(0, 28) + u"\U0001F600"},
    };
    for (const Case& c : cases) {
        RoomBookmark mark;
        mark.nick = String(c.typed.data(), static_cast<int>(c.typed.size()));
        auto* join = open(mark, true);
        EXPECT_EQ(join->bookmark().nick.units(), c.kept);
    }
}

// --- Info forms ---

// An error is told in words: what its condition (or its legacy code) means,
// then the service's own text; no protocol names.
TEST_F(ServiceScreen, ErrorReports) {
    const String heading = GetLangString(339);
    struct Case {
        const char* error;
        int meaning;       // the language text of the condition
        const char* rest;  // the lines after it
    };
    const Case cases[] = {
        {"<error code='404' type='cancel'><item-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>No such &amp; node</text></error>",
         621, "\nNo such & node"},
        {"<error type='cancel'><service-unavailable "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         620, ""},
        // What the gateway of the demo's server answers when it is down.
        {"<error type='wait'><remote-server-timeout "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Component unavailable</text></error>",
         619, "\nComponent unavailable"},
        {"<error type='cancel'><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Why</text>"
         "<bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         624, "\nWhy"},
        {"<error code='406'>Not Acceptable</error>", 624, "\nNot Acceptable"},
        {"<error code='504'/>", 619, ""},
        // The service's words cannot turn the heading around.
        {"<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>\xe2\x80\xaeNo such node</text></error>",
         621, "\nNo such node"},
        {"<error/>", 625, ""},
        {"<error type='x'><gone xmlns='other'/></error>", 625, ""},
        // Words are the stanza errors' text however prefixed, never another namespace's.
        {"<error type='cancel'><bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><s:text "
         "xmlns:s='urn:ietf:params:xml:ns:xmpp-stanzas'>Why</s:text></error>",
         624, "\nWhy"},
        {"<error type='cancel'><bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
         "xmlns='urn:evil'>Lies</text></error>",
         624, ""},
        {"<error type='cancel'><undefined-condition "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         625, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        XmlText error(c.error);
        auto* info = show(std::make_unique<InfoForm>(forms(), String("svc.example"), error.view));
        EXPECT_EQ(info->text().toUtf8Bytes(),
                  (heading + "\n" + GetLangString(c.meaning)).toUtf8Bytes() + c.rest);
        EXPECT_EQ(info->getNotice(), String("svc.example"));
        if (&c == &cases[0]) {
            EXPECT_TRUE(screens.ui.matchesReference("info-error"));
        }
    }
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(ServiceScreen, PlainInfo) {
    auto* info =
        show(std::make_unique<InfoForm>(forms(), String("Two steps"), String("first=A second=B")));
    EXPECT_EQ(info->getTitle(), String("Two steps"));
    EXPECT_EQ(info->text(), String("first=A second=B"));
    EXPECT_EQ(info->getFormSoftKeys().getCommand(FormSoftKeys::Left), 0);
    EXPECT_TRUE(screens.ui.matchesReference("info-plain"));
    EXPECT_TRUE(screens.owner.take().empty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
