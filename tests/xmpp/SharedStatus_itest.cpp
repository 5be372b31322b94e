// The accepting side of the Google shared status, against the scripted
// Google server: the status fetched at login, our changes as the server
// takes them, and the server's pushes with the client's answers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "net/Endpoints.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class SharedStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        Endpoints::Reload();
        ASSERT_TRUE(google.ok()) << google.error();
        Endpoints::Set("ClientLoginEndpoint",
                       "https://localhost:" + String::fromUtf8Bytes(google.value("https_port")) +
                           "/accounts/ClientLogin");
        ServerLogin login{.account = "Google Talk", .type = "SSL socket", .portKey = "tls_port"};
        ASSERT_TRUE(LogIn(client, listener, google, login)) << EventDump(listener);
    }
    void TearDown() override { Endpoints::Reload(); }

    // What the server has received and holds, up to a marker that passed
    // through it after everything the client sent before.
    std::vector<std::string> ServerLog() {
        std::string id = "sync" + std::to_string(++syncs);
        client.SendStanza(String("<iq type='get' id='") + id.c_str() +
                          "'><sync xmlns='zel:test:control'/></iq>");
        EXPECT_GE(WaitEventLine(listener, "onXmppMessage localhost", {"synced " + id}), 0)
            << EventDump(listener);
        std::ifstream in(google.dir() + "/stanzas.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The last line that starts with prefix and holds every one of parts.
    std::string LastLine(const std::string& prefix, const std::vector<std::string>& parts = {}) {
        std::vector<std::string> lines = ServerLog();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            bool all = it->rfind(prefix, 0) == 0;
            for (const std::string& p : parts) {
                all = all && it->find(p) != std::string::npos;
            }
            if (all) {
                return *it;
            }
        }
        return std::string();
    }

    PeerServer google{"scripted-google"};
    RecordingListener listener;
    XmppClient client{&listener};
    int syncs = 0;
};

std::vector<String> Texts(std::initializer_list<const char*> texts) {
    std::vector<String> list;
    for (const char* t : texts) {
        list.push_back(t);
    }
    return list;
}

TEST_F(SharedStatus, FetchedAtLoginThenPublished) {
    EXPECT_TRUE(listener.Has("onXmppSharedStatus")) << EventDump(listener);
    EXPECT_EQ(client.GetShow(), 2);
    EXPECT_EQ(client.GetStatusText(), String("Out to lunch"));
    EXPECT_EQ(client.RecentDefaultStatuses(), Texts({"Working", "Tea & <biscuits>"}));
    EXPECT_EQ(client.RecentDndStatuses(), Texts({"Busy"}));

    struct Case {
        const char* what;
        int show;
        const char* text;
        const char* state;     // as the server holds it afterwards
        const char* presence;  // a part of the presence sent beside it
        int storedShow;
    } cases[] = {
        {"chat: default, the text first in its list", 4, "Coding & <tests>",
         "state show=default|status=Coding & <tests>|default=Coding & <tests>;Working;Tea & "
         "<biscuits>|dnd=Busy|invisible=false",
         "<status>Coding &amp; &lt;tests&gt;</status><priority>7</priority>", 4},
        {"dnd text already listed stays once", 2, "Busy",
         "state show=dnd|status=Busy|default=Coding & <tests>;Working;Tea & "
         "<biscuits>|dnd=Busy|invisible=false",
         "<show>dnd</show><status>Busy</status>", 2},
        {"xa: away, lists kept", 5, "Gone",
         "state show=away|status=Gone|default=Coding & <tests>;Working;Tea & "
         "<biscuits>|dnd=Busy|invisible=false",
         "<show>away</show><status>Gone</status>", 5},
        {"invisible: empty text, available presence", 6, "hidden",
         "state show=default|status=|default=Coding & <tests>;Working;Tea & "
         "<biscuits>|dnd=Busy|invisible=true",
         "<status></status><priority>7</priority>", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(client.SetStatus(c.show, c.text, 7), 1);
        EXPECT_EQ(LastLine("state "), c.state);
        EXPECT_NE(LastLine("in <presence", {c.presence}), "");
        EXPECT_EQ(client.GetShow(), c.storedShow);
    }
}

TEST_F(SharedStatus, PushesAppliedAndAnswered) {
    struct Case {
        const char* what;
        const char* from;  // the push's sender; none when empty
        const char* query;
        int show;
        const char* text;
        std::vector<String> defaults;
        std::vector<String> dnd;
        const char* answer;  // the client's result, as the server received it
    } cases[] = {
        {"from the own bare JID",
         "alice@localhost",
         "<status>On the phone</status><show>away</show><status-list "
         "show='default'><status>A &amp; B</status><status/></status-list><status-list "
         "show='dnd'/><invisible value='false'/>",
         3,
         "On the phone",
         Texts({"A & B", ""}),
         {},
         "to='alice@localhost' id='push1'"},
        {"without a sender, invisible",
         "",
         "<status>x</status><show>dnd</show><status-list show='dnd'><status>Later</status>"
         "</status-list><invisible value='true'/>",
         6,
         "x",
         {},
         Texts({"Later"}),
         "id='push2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int before = listener.Count("onXmppSharedStatus");
        std::string from = *c.from ? std::string(" from='") + c.from + "'" : "";
        client.SendStanza(String("<iq type='set' id='c'><push xmlns='zel:test:control'") +
                          from.c_str() + "><query xmlns='google:shared-status' version='2'>" +
                          c.query + "</query></push></iq>");
        std::string answer = LastLine("in <iq", {"type='result'", c.answer});
        EXPECT_NE(answer, "") << "no answer to the push";
        if (!*c.from) {
            EXPECT_EQ(answer.find("to="), std::string::npos) << answer;
        }
        EXPECT_EQ(listener.Count("onXmppSharedStatus"), before + 1) << EventDump(listener);
        EXPECT_EQ(client.GetShow(), c.show);
        EXPECT_EQ(client.GetStatusText(), String(c.text));
        EXPECT_EQ(client.RecentDefaultStatuses(), c.defaults);
        EXPECT_EQ(client.RecentDndStatuses(), c.dnd);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
