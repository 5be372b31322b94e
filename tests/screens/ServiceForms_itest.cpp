// links: xmpp
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ServerLogin
// support: xmpp/ContactPeer
//
// The service screens over answers of real servers: the registration form
// each server sends, filled by keys and sent back as the form's answer (the
// account then logs in with what was typed), the service browser over the
// servers' own discovery answers, the info page over their errors, and a
// two-step command of a slixmpp contact run through the form screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/CheckItem.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/RichLabel.h"
#include "screens/DiscoForm.h"
#include "screens/InfoForm.h"
#include "screens/XDataField.h"
#include "screens/XDataForm.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"
#include "xmpp/XmppVocabulary.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Keeps copies of the elements and lists the screens are built from; the
// connection thread writes, the test thread reads, both under lock_.
class ServiceCopies : public RecordingListener {
  public:
    void onXmppRegisterForm(const String& from, XmlView query) override {
        keep("register", query);
        RecordingListener::onXmppRegisterForm(from, query);
    }
    void onXmppExecuteCommandError(const String& from, XmlView error) override {
        keep("command-error", error);
        RecordingListener::onXmppExecuteCommandError(from, error);
    }
    void onXmppExecuteCommandResult(const String& from, XmlView command) override {
        keep("command", command);
        RecordingListener::onXmppExecuteCommandResult(from, command);
    }
    void onXmppRoomConfiguration(const String& from, XmlView x) override {
        keep("room-config", x);
        RecordingListener::onXmppRoomConfiguration(from, x);
    }
    void onXmppSearchForm(const String& from, XmlView query) override {
        keep("search-form", query);
        RecordingListener::onXmppSearchForm(from, query);
    }
    void onXmppSearchResult(const String& from, XmlView query) override {
        keep("search-result", query);
        RecordingListener::onXmppSearchResult(from, query);
    }
    void onXmppRegisterFormError(const String& from, XmlView error) override {
        keep("register-error", error);
        RecordingListener::onXmppRegisterFormError(from, error);
    }
    void onXmppDiscoItemsError(const String& from, XmlView error) override {
        keep("items-error", error);
        RecordingListener::onXmppDiscoItemsError(from, error);
    }
    void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            items_[from] = items;
        }
        RecordingListener::onXmppDiscoItems(from, items);
    }
    void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                         const std::map<String, String>& features) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            identities_[from] = identities;
            features_[from] = features;
        }
        RecordingListener::onXmppDiscoInfo(from, identities, features);
    }

    std::string element(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock_);
        return elements_[what];
    }
    std::vector<DiscoItem> items(const String& from) {
        std::lock_guard<std::mutex> hold(lock_);
        return items_[from];
    }
    std::vector<DiscoItem> identities(const String& from) {
        std::lock_guard<std::mutex> hold(lock_);
        return identities_[from];
    }
    std::map<String, String> features(const String& from) {
        std::lock_guard<std::mutex> hold(lock_);
        return features_[from];
    }

  private:
    void keep(const std::string& what, XmlView element) {
        std::lock_guard<std::mutex> hold(lock_);
        elements_[what] = element.ToString().toUtf8Bytes();
    }

    std::mutex lock_;
    std::map<std::string, std::string> elements_;          // guarded by lock_
    std::map<String, std::vector<DiscoItem>> items_;       // guarded by lock_
    std::map<String, std::vector<DiscoItem>> identities_;  // guarded by lock_
    std::map<String, std::map<String, String>> features_;  // guarded by lock_
};

class ServiceForms : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        server = std::make_unique<PeerServer>(GetParam());
        ASSERT_TRUE(server->ok()) << server->error();
    }
    void TearDown() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
        if (client != nullptr) {
            client->Stop();
        }
    }
    bool logIn(const char* user, const char* password) {
        if (client != nullptr) {
            client->Stop();
        }
        listener = std::make_unique<ServiceCopies>();
        client = std::make_unique<XmppClient>(listener.get());
        ServerLogin login;
        login.user = user;
        login.password = password;
        return LogIn(*client, *listener, *server, login);
    }
    int wait(const std::string& prefix, std::vector<std::string> parts = {}) {
        return WaitEventLine(*listener, prefix, parts);
    }
    template <typename T>
    T* show(std::unique_ptr<T> made) {
        return ShowOver(screens, form, std::move(made));
    }
    // The name of content row i: a field's var or a legacy edit's caption.
    String rowName(XDataForm& data, int i) {
        Widget* row = data.Form::getContent(i);
        if (row->isKindOf(WidgetType::XDataField)) {
            return static_cast<XDataField*>(row)->var();
        }
        return row->isKindOf(WidgetType::EditField) ? static_cast<EditField*>(row)->caption()
                                                    : String();
    }

    ScreenFixture screens;
    std::unique_ptr<PeerServer> server;
    std::unique_ptr<ServiceCopies> listener;
    std::unique_ptr<XmppClient> client;
    std::unique_ptr<Form> form;
};

TEST_P(ServiceForms, RegistrationFormFilledByKeys) {
    ASSERT_TRUE(logIn("carol", "carolpw"));
    ASSERT_EQ(client->RequestRegisterForm("localhost"), 1);
    ASSERT_GE(wait("onXmppRegisterForm localhost"), 0) << EventDump(*listener);
    XmlText query(listener->element("register").c_str());
    auto* data = show(
        std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Registration at localhost"),
                                    String("localhost"), query.view, &screens.owner, 0));
    data->setSoftKeyText(51096, 2, SoftKeyKind::Command);
    bool typedPassword = false;
    for (int i = 0; i < data->contentCount(); ++i) {
        String name = rowName(*data, i);
        if (name != String("username") && name != String("password")) {
            continue;
        }
        auto* edit = static_cast<EditField*>(data->getContent(i));
        data->selectContent(i);
        screens.ui.gui.pump();
        ASSERT_EQ(data->focusedEdit(), edit);
        if (name == String("password")) {
            edit->setText(String());
            screens.ui.type(u"n3w & <pw>");
            typedPassword = true;
        } else if (edit->getText().isEmpty()) {
            screens.ui.type(u"carol");
        }
    }
    ASSERT_TRUE(typedPassword) << listener->element("register");
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51096});
    String answer = data->submitXml();
    EXPECT_NE(answer.indexOf("n3w &amp; &lt;pw&gt;"), -1) << answer.toUtf8Bytes();
    ASSERT_EQ(client->SubmitRegisterForm("localhost", answer), 1);
    EXPECT_GE(wait("onXmppRegisterSubmitOk"), 0) << EventDump(*listener);
    EXPECT_FALSE(listener->Has("onXmppRegisterSubmitError")) << EventDump(*listener);
    // The account logs in with the password typed into the form.
    EXPECT_TRUE(logIn("carol", "n3w & <pw>")) << EventDump(*listener);
}

TEST_P(ServiceForms, BrowserOverDiscoveryAnswers) {
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ASSERT_EQ(client->BrowseInfo("localhost", ""), 1);
    ASSERT_GE(wait("onXmppDiscoInfo localhost"), 0) << EventDump(*listener);
    ASSERT_EQ(client->BrowseItems("localhost", ""), 1);
    ASSERT_GE(wait("onXmppDiscoItems localhost"), 0) << EventDump(*listener);
    auto* disco = show(std::make_unique<DiscoForm>(
        screens.ui.gui.forms.get(), &screens.owner, 51164, 51146, OutsideText("localhost", 80),
        listener->items("localhost"), listener->identities("localhost"),
        listener->features("localhost"), String("localhost")));
    EXPECT_GE(disco->indexOfValue("register"), 0);
    EXPECT_LT(disco->indexOfValue("join"), 0);
    int conference = disco->indexOfLabel("conference.localhost");
    ASSERT_GE(conference, 0) << EventDump(*listener);
    disco->selectContent(conference);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51164});
    EXPECT_EQ(disco->selectedJid(), String("conference.localhost"));
    EXPECT_EQ(disco->selectedNode(), String());

    ASSERT_EQ(client->BrowseInfo("conference.localhost", ""), 1);
    ASSERT_GE(wait("onXmppDiscoInfo conference.localhost"), 0) << EventDump(*listener);
    auto* rooms = show(std::make_unique<DiscoForm>(
        screens.ui.gui.forms.get(), &screens.owner, 51164, 51146,
        OutsideText("conference.localhost", 80), std::vector<DiscoItem>{},
        listener->identities("conference.localhost"), listener->features("conference.localhost"),
        String("conference.localhost")));
    EXPECT_GE(rooms->indexOfValue("join"), 0);

    bool ejabberd = std::string(GetParam()) == "ejabberd";
    if (ejabberd || std::filesystem::exists("/usr/lib/prosody/modules/mod_vjud")) {
        ASSERT_EQ(client->BrowseInfo("vjud.localhost", ""), 1);
        ASSERT_GE(wait("onXmppDiscoInfo vjud.localhost"), 0) << EventDump(*listener);
        auto* directory = show(std::make_unique<DiscoForm>(
            screens.ui.gui.forms.get(), &screens.owner, 51164, 51146,
            OutsideText("vjud.localhost", 80), std::vector<DiscoItem>{},
            listener->identities("vjud.localhost"), listener->features("vjud.localhost"),
            String("vjud.localhost")));
        EXPECT_GE(directory->indexOfValue("search"), 0);
    }
}

// What each server answers: an unknown command, and items of a domain it
// does not serve.
struct ServerErrors {
    const char* server;
    const char* commandCondition;
    const char* itemsReport;  // the report after the heading line
};
const ServerErrors Errors[] = {
    {"prosody", "The service is not available",
     "The service does not allow this.\nCommunication with remote domains is not enabled"},
    {"ejabberd", "The address was not found.",
     "The service does not allow this.\nAccess denied by service policy"},
};

TEST_P(ServiceForms, InfoPagesOverErrors) {
    const ServerErrors* expected = nullptr;
    for (const ServerErrors& e : Errors) {
        expected = std::string(e.server) == GetParam() ? &e : expected;
    }
    ASSERT_NE(expected, nullptr);
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ASSERT_EQ(client->ExecuteCommand("localhost", "no-such-command", "", "", ""), 1);
    ASSERT_GE(wait("onXmppExecuteCommandError localhost"), 0) << EventDump(*listener);
    XmlText error(listener->element("command-error").c_str());
    auto* info = show(
        std::make_unique<InfoForm>(screens.ui.gui.forms.get(), String("localhost"), error.view));
    EXPECT_NE(info->text().indexOf(expected->commandCondition), -1)
        << info->text().toUtf8Bytes() << "\n"
        << listener->element("command-error");

    ASSERT_EQ(client->BrowseItems("nobody.localhost", ""), 1);
    ASSERT_GE(wait("onXmppDiscoItemsError nobody.localhost"), 0) << EventDump(*listener);
    XmlText missing(listener->element("items-error").c_str());
    info = show(std::make_unique<InfoForm>(screens.ui.gui.forms.get(), String("nobody.localhost"),
                                           missing.view));
    EXPECT_EQ(info->text(), GetLangString(339) + "\n" + expected->itemsReport)
        << listener->element("items-error");
    EXPECT_EQ(info->getNotice(), String("nobody.localhost"));
}

// The contact's command "two-steps": each answer holds a form, which the
// user fills by keys; the last answer carries only a note, shown on the plain
// info page.
TEST_P(ServiceForms, TwoStepCommandThroughTheFormScreen) {
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ContactPeer bob("bob@localhost", "bobpw", server->port("c2s_port"), server->value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    String bobJid = String::fromUtf8Bytes(bob.FullJid());
    auto step = [&](const char* action, const String& session, const String& payload) {
        int before = static_cast<int>(listener->Events().size());
        EXPECT_EQ(client->ExecuteCommand(bobJid, "two-steps", action, session, payload), 1);
        EXPECT_GE(WaitEventLine(*listener, "onXmppExecuteCommandResult", {}, before), 0)
            << EventDump(*listener);
        return listener->element("command");
    };
    // Opens the answer's form, types text into its one text field and
    // presses the next-step key: the answer.
    auto fill = [&](const std::string& command, const std::u16string& text) {
        XmlText element(command.c_str());
        auto* data =
            show(std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Two steps"),
                                             bobJid, element.view, &screens.owner, 51232));
        EXPECT_EQ(element.view.Attribute("status"), String("executing"));
        data->setSoftKeyText(51105, 2, SoftKeyKind::Command);
        for (int i = 0; i < data->contentCount(); ++i) {
            if (data->getContent(i)->isKindOf(WidgetType::EditField)) {
                data->selectContent(i);
                screens.ui.gui.pump();
                screens.ui.type(text);
            }
        }
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(), std::vector<int>{51105});
        return data->submitXml();
    };
    std::string first = step("", String(), String());
    XmlText firstView(first.c_str());
    String session = firstView.view.Attribute("sessionid");
    ASSERT_FALSE(session.isEmpty()) << first;
    String answer = fill(first, u"A");
    EXPECT_EQ(answer, String("<x xmlns='jabber:x:data' type='submit'><field var='first'><value>A"
                             "</value></field></x>"));
    std::string second = step("next", session, answer);
    EXPECT_NE(second.find("var='second'"), std::string::npos) << second;
    std::string done = step("complete", session, fill(second, u"B"));
    XmlText doneView(done.c_str());
    EXPECT_EQ(doneView.view.Attribute("status"), String("completed")) << done;
    auto* info = show(std::make_unique<InfoForm>(screens.ui.gui.forms.get(), bobJid,
                                                 doneView.view.Child("note").Text()));
    EXPECT_EQ(info->text(), String("first=A second=B"));
}

// A room's configuration form from each server: the name typed and the
// members-only box ticked by keys, the whole answer (every field, the last
// first) accepted, and the changed options read back in the next form.
TEST_P(ServiceForms, RoomConfigurationChangedByKeys) {
    const char* room = "cfg@conference.localhost";
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ASSERT_EQ(client->JoinRoomWithoutPassword(room, "Alice"), 1);
    ASSERT_GE(wait("onXmppRoomPresence", {"cfg@conference.localhost/Alice", "110"}), 0)
        << EventDump(*listener);
    auto request = [&]() {
        int before = static_cast<int>(listener->Events().size());
        EXPECT_EQ(client->RequestRoomConfig(room, "en"), 1);
        EXPECT_GE(WaitEventLine(*listener, "onXmppRoomConfiguration", {}, before), 0)
            << EventDump(*listener);
        return listener->element("room-config");
    };
    // The row of the field var; -1 when the form has none.
    auto row = [&](XDataForm& data, const char* var) {
        for (int i = 0; i < data.contentCount(); ++i) {
            if (rowName(data, i) == String(var)) {
                return i;
            }
        }
        return -1;
    };
    std::string first = request();
    XmlText firstView(first.c_str());
    auto* data = show(std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Room"),
                                                  String(room), firstView.view, &screens.owner, 0));
    int name = row(*data, "muc#roomconfig_roomname");
    int members = row(*data, "muc#roomconfig_membersonly");
    ASSERT_GE(name, 0) << first;
    ASSERT_GE(members, 0) << first;
    data->selectContent(name);
    screens.ui.gui.pump();
    static_cast<EditField*>(data->getContent(name))->setText(String());
    screens.ui.type(u"Tea & cakes");
    data->selectContent(members);
    screens.ui.gui.pump();
    ASSERT_TRUE(data->getContent(members)->isKindOf(WidgetType::CheckItem));
    EXPECT_FALSE(static_cast<CheckItem*>(data->getContent(members))->isChecked());
    screens.ui.key(KeyCode::Fire);
    String answer = data->submitXml();
    EXPECT_NE(answer.indexOf("<field var='muc#roomconfig_roomname'><value>Tea &amp; cakes"
                             "</value></field>"),
              -1);
    int before = static_cast<int>(listener->Events().size());
    ASSERT_EQ(client->SubmitRoomConfig(room, answer), 1);
    std::string again = request();
    EXPECT_EQ(WaitEventLine(*listener, "onXmppError", {}, before, 0), -1) << EventDump(*listener);
    XmlText againView(again.c_str());
    auto* reread =
        show(std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Room"), String(room),
                                         againView.view, &screens.owner, 0));
    EXPECT_EQ(static_cast<EditField*>(reread->getContent(row(*reread, "muc#roomconfig_roomname")))
                  ->getText(),
              String("Tea & cakes"));
    EXPECT_TRUE(
        static_cast<CheckItem*>(reread->getContent(row(*reread, "muc#roomconfig_membersonly")))
            ->isChecked())
        << again;
}

// The user directory: ejabberd sends a data form and answers with result
// items, shown one text line each; prosody's directory module (when
// installed) sends the old fields.
TEST_P(ServiceForms, DirectorySearchFilledByKeys) {
    bool ejabberd = std::string(GetParam()) == "ejabberd";
    if (!ejabberd && !std::filesystem::exists("/usr/lib/prosody/modules/mod_vjud")) {
        GTEST_SKIP() << "prosody's directory module is not installed";
    }
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ASSERT_EQ(client->PublishVCard("<vCard xmlns='vcard-temp'><FN>Alice Test</FN><NICKNAME>ally"
                                   "</NICKNAME></vCard>"),
              1);
    ASSERT_EQ(client->RequestSearchForm("vjud.localhost"), 1);
    ASSERT_GE(wait("onXmppSearchForm vjud.localhost"), 0) << EventDump(*listener);
    std::string form = listener->element("search-form");
    XmlText formView(form.c_str());
    auto* data = show(std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Search"),
                                                  String("vjud.localhost"), formView.view,
                                                  &screens.owner, 0));
    EXPECT_EQ(data->isLegacy(), !ejabberd) << form;
    // prosody's directory never answers a search whose email is empty or
    // one letter long: the user types something there too.
    bool typed = false;
    for (int i = 0; i < data->contentCount(); ++i) {
        String name = rowName(*data, i);
        if (name == String("nick") || (!ejabberd && name == String("email"))) {
            data->selectContent(i);
            screens.ui.gui.pump();
            screens.ui.type(name == String("nick") ? u"ally" : u"zz");
            typed = typed || name == String("nick");
        }
    }
    ASSERT_TRUE(typed) << form;
    ASSERT_EQ(client->SubmitSearch("vjud.localhost", data->submitXml()), 1);
    ASSERT_GE(wait("onXmppSearchResult vjud.localhost", {"alice@localhost"}), 0)
        << EventDump(*listener) << data->submitXml().toUtf8Bytes();
    if (!ejabberd) {
        return;
    }
    std::string result = listener->element("search-result");
    XmlText resultView(result.c_str());
    auto* found = show(
        std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Search results"),
                                    String("vjud.localhost"), resultView.view, &screens.owner, 0));
    EXPECT_TRUE(found->isTextPage());
    bool shown = false;
    for (int i = 0; i < found->contentCount(); ++i) {
        Widget* line = found->getContent(i);
        shown = shown || (line->isKindOf(WidgetType::RichLabel) &&
                          static_cast<Label*>(line)->getText().indexOf("alice@localhost") != -1);
    }
    EXPECT_TRUE(shown) << result;
}

// The server's command list in the browser, one command's own discovery
// answer giving the execute row, and its answer (a note, no form) on the
// plain info page.
TEST_P(ServiceForms, ServerCommandFromTheBrowser) {
    bool ejabberd = std::string(GetParam()) == "ejabberd";
    const char* node = ejabberd ? "ping" : "uptime";
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ASSERT_EQ(client->BrowseItems("localhost", "http://jabber.org/protocol/commands"), 1);
    ASSERT_GE(wait("onXmppDiscoItems localhost"), 0) << EventDump(*listener);
    auto* list = show(std::make_unique<DiscoForm>(
        screens.ui.gui.forms.get(), &screens.owner, 51164, 51146, OutsideText("Commands", 80),
        listener->items("localhost"), std::vector<DiscoItem>{}, std::map<String, String>{},
        String("localhost")));
    int row = -1;
    for (int i = 0; i < list->contentCount(); ++i) {
        list->selectContent(i);
        row = list->selectedNode() == String(node) ? i : row;
    }
    ASSERT_GE(row, 0) << EventDump(*listener);
    list->selectContent(row);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51164});
    EXPECT_EQ(list->selectedJid(), String("localhost"));
    PeerText title = list->selectedName();

    ASSERT_EQ(client->BrowseInfo("localhost", node), 1);
    ASSERT_GE(wait("onXmppDiscoInfo localhost"), 0) << EventDump(*listener);
    auto* command = show(std::make_unique<DiscoForm>(
        screens.ui.gui.forms.get(), &screens.owner, 51164, 51146, title, std::vector<DiscoItem>{},
        listener->identities("localhost"), listener->features("localhost"), String("localhost")));
    ASSERT_EQ(command->indexOfValue("execute"), 0) << EventDump(*listener);

    ASSERT_EQ(client->ExecuteCommand("localhost", node, "", "", ""), 1);
    ASSERT_GE(wait("onXmppExecuteCommandResult localhost", {"completed"}), 0)
        << EventDump(*listener);
    XmlText answer(listener->element("command").c_str());
    String note = answer.view.Child("note").Text();
    EXPECT_FALSE(note.isEmpty()) << listener->element("command");
    auto* info = show(std::make_unique<InfoForm>(screens.ui.gui.forms.get(), title, note));
    EXPECT_EQ(info->text(), note);
    EXPECT_EQ(info->getTitle(), title);
}

// A result form a contact styles with the appearance element (the
// contact's command "styled"): each fixed field as its element says, the
// element in a wrong namespace ignored, the page coloured by the form's own.
TEST_P(ServiceForms, StyledFormFromAContact) {
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ContactPeer bob("bob@localhost", "bobpw", server->port("c2s_port"), server->value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    String bobJid = String::fromUtf8Bytes(bob.FullJid());
    ASSERT_EQ(client->ExecuteCommand(bobJid, "styled", "", "", ""), 1);
    ASSERT_GE(wait("onXmppExecuteCommandResult", {"completed"}), 0) << EventDump(*listener);
    std::string command = listener->element("command");
    XmlText view(command.c_str());
    auto* data = show(std::make_unique<XDataForm>(screens.ui.gui.forms.get(), bobJid, bobJid,
                                                  view.view, &screens.owner, 51232));
    ASSERT_EQ(data->contentCount(), 8) << command;
    EXPECT_EQ(data->getBackgroundColor(), 0xFFF8E0);
    EXPECT_FALSE(data->isTextPage());
    auto label = [&](int i) { return static_cast<RichLabel*>(data->getContent(i)); };
    auto font = [&](int i) { return label(i)->layout().fragments()[0].font; };
    auto hasBold = [&](int i) {
        bool bold = false;
        for (const TextFragment& fragment : label(i)->layout().fragments()) {
            bold = bold || (fragment.font.style() & Font::StyleBold) != 0;
        }
        return bold;
    };
    struct Row {
        int align;
        std::vector<String> links;
        bool collapsed;
        bool boldRun;
    };
    const Row rows[] = {
        {Label::AlignCentre, {}, false, true},
        {Label::AlignLeft, {"www.example.org"}, false, true},
        {Label::AlignRight, {}, false, false},
        {Label::AlignCentre, {}, true, false},
        {Label::AlignCentre, {"https://pay.example/now"}, false, false},
        {Label::AlignLeft, {}, false, false},
        {Label::AlignCentre, {}, false, false},
        {Label::AlignCentre, {}, false, false},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(data->getContent(i)->isKindOf(WidgetType::RichLabel));
        EXPECT_EQ(label(i)->getAlign(), rows[i].align);
        EXPECT_EQ(label(i)->getLinks(), rows[i].links);
        EXPECT_EQ(label(i)->isCollapsed(), rows[i].collapsed);
        EXPECT_EQ(hasBold(i), rows[i].boldRun);
    }
    EXPECT_EQ(font(0).size(), Font::SizeLarge);
    EXPECT_EQ(label(0)->layout().fragments()[0].colour, 0x2255BBu);
    EXPECT_EQ(font(2).size(), Font::SizeSmall);
    EXPECT_EQ(font(2).style(), Font::StyleItalic);
    EXPECT_NE(label(5)->getText().indexOf("*as*"), -1);
    EXPECT_NE(label(6)->getText().indexOf("*stars*"), -1);
    EXPECT_EQ(label(3)->lineCount(), 3);
    EXPECT_TRUE(screens.ui.matchesReference("data-form-styled"));
    data->selectContent(3);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(label(3)->lineCount(), 10);
}

// An old-style error from a contact: the code attribute and the message
// written straight into the error element.
TEST_P(ServiceForms, LegacyErrorFromAContact) {
    ASSERT_TRUE(logIn("alice", "alicepw"));
    ContactPeer bob("bob@localhost", "bobpw", server->port("c2s_port"), server->value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    String bobJid = String::fromUtf8Bytes(bob.FullJid());
    ASSERT_EQ(client->RequestRegisterForm(bobJid), 1);
    std::string request = bob.WaitFor("request", {"jabber:iq:register"});
    ASSERT_FALSE(request.empty());
    // "request", from, type, id, XML: one tab between each.
    std::vector<std::string> fields;
    for (size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1) {
        tab = request.find('\t', at);
        fields.push_back(request.substr(at, tab == std::string::npos ? tab : tab - at));
    }
    ASSERT_GE(fields.size(), 4u) << request;
    bob.Send("<iq type='error' id='" + fields[3] + "' to='" + fields[1] +
             "'><error code='404' type='cancel'>No registration &amp; no form</error></iq>");
    ASSERT_GE(wait("onXmppRegisterFormError"), 0) << EventDump(*listener);
    XmlText error(listener->element("register-error").c_str());
    auto* info = show(std::make_unique<InfoForm>(screens.ui.gui.forms.get(), bobJid, error.view));
    EXPECT_EQ(info->text(),
              GetLangString(339) + "\n" + GetLangString(621) + "\nNo registration & no form")
        << listener->element("register-error");
}

INSTANTIATE_TEST_SUITE_P(Servers, ServiceForms, testing::Values("prosody", "ejabberd"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
