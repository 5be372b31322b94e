// The client core against real servers on loopback, with slixmpp contacts:
// subscriptions both ways, roster changes, presence with caps, probes, chat
// with chat states, message and iq errors, the answers to version, ping,
// last-activity and time queries, and peers that pretend to be the server.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Answers what the application answers: version and last activity, and it
// refuses in-band streams.
class AnsweringListener : public RecordingListener {
  public:
    // Each override records the event through the base first and then answers on the same
    // connection, with the asker's address and the id of the request. The id must go back
    // unchanged, as the asker matches the answer by it.
    void onXmppVersionRequest(const String& from, const String& id) override {
        RecordingListener::onXmppVersionRequest(from, id);
        client->SendVersionResult(from, id, "Zelvorant", "5.66.38", "Linux test");
    }
    void onXmppLastRequest(const String& from, const String& id) override {
        RecordingListener::onXmppLastRequest(from, id);
        client->SendLastResult(from, id, 42);
    }
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override {
        RecordingListener::onXmppIbbOpen(from, id, open);
        // Reaches the asker as "not-allowed", which the scenario checks from bob's side.
        client->SendIqError(from, id, 2);
    }
    // The client needs the listener in its constructor, so this pointer can be set only
    // afterwards. It must be set before the login, because the answers go through it.
    XmppClient* client = nullptr;
};

// Waits up to 15 s for an event line starting with prefix that holds every
// one of parts.
bool WaitEvent(const RecordingListener& l, const std::string& prefix,
               const std::vector<std::string>& parts = {}) {
    // A negative result means that no matching line came in time.
    return WaitEventLine(l, prefix, parts, 0, 15000) >= 0;
}

// Looks once, without waiting, for the text anywhere in a recorded line. To show that something
// did not happen, first wait for an event that must come later.
bool HasEvent(const RecordingListener& l, const std::string& text) {
    for (const String& e : l.Events()) {
        if (e.toUtf8Bytes().find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Runs one login through all the steps, and the blocks build on each other: the subscription made
// with bob in the first one carries the presence and chat of the later ones. A failed ASSERT
// leaves only this function, and with it the rest of the scenario. EXPECT is used where the
// following steps can still tell something.
void RunScenario(const PeerServer& server) {
    int port = server.port("c2s_port");
    AnsweringListener listener;
    XmppClient client(&listener);
    listener.client = &client;
    ASSERT_TRUE(LogIn(client, listener, server));
    EXPECT_TRUE(listener.Has("onXmppRoster"));
    // Asked for only now, because the server settles the full address during login.
    std::string alice = client.FullJid().toUtf8Bytes();
    ContactPeer bob("bob@localhost", "bobpw", port, server.value("ca_file"));
    ContactPeer carol("carol@localhost", "carolpw", port, server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    ASSERT_FALSE(carol.FullJid().empty());
    std::string bobJid = bob.FullJid();
    client.SendInitialPresence(1, "", 5);

    {
        SCOPED_TRACE("we add bob; his request back is approved without asking");
        ASSERT_EQ(client.AddContact("bob@localhost", "Bob", "Friends"), 1);
        // Bob may approve only after the request has reached him, so a missing one ends the
        // scenario.
        ASSERT_FALSE(bob.WaitFor("presence\talice@localhost\tsubscribe").empty());
        bob.Send("<presence to='alice@localhost' type='subscribed'/>");
        bob.Send("<presence to='alice@localhost' type='subscribe'/>");
        // The server takes the approval in and shows bob alice's presence.
        EXPECT_FALSE(bob.WaitFor("presence\t" + alice + "\t\t\t\t5").empty());
        EXPECT_TRUE(WaitEvent(listener, "onXmppRoster", {"bob@localhost", "both"}));
        // Alice had asked first, so bob's own request must not be put to the user.
        EXPECT_FALSE(listener.Has("onXmppSubscribe bob"));
    }
    {
        SCOPED_TRACE("carol asks; the user approves and asks back");
        carol.Send("<presence to='alice@localhost' type='subscribe'/>");
        // The other direction: alice has not asked carol, so here the request does reach the
        // listener.
        ASSERT_TRUE(listener.WaitFor("onXmppSubscribe carol@localhost", 15000));
        ASSERT_EQ(client.ApproveAndSubscribe("carol@localhost"), 1);
        EXPECT_FALSE(carol.WaitFor("presence\talice@localhost\tsubscribe\t").empty());
        EXPECT_FALSE(carol.WaitFor("presence\t" + alice + "\t\t\t\t5").empty());
        carol.Send("<presence to='alice@localhost' type='subscribed'/>");
        EXPECT_TRUE(WaitEvent(listener, "onXmppRoster", {"carol@localhost", "both"}));
    }
    {
        SCOPED_TRACE("rename, regroup and remove");
        // Roster lines for bob and carol are already recorded, and they must not be able to
        // satisfy the waits below.
        listener.Clear();
        ASSERT_EQ(client.RosterSet("bob@localhost", "Bobby", "Team"), 1);
        EXPECT_TRUE(WaitEvent(listener, "onXmppRoster", {"bob@localhost", "Bobby", "Team"}));
        ASSERT_EQ(client.RosterRemove("carol@localhost"), 1);
        EXPECT_TRUE(WaitEvent(listener, "onXmppRoster", {"carol@localhost", "remove"}));
    }
    {
        SCOPED_TRACE("presence with show, status, priority and caps both ways; probes");
        // The ampersand and angle brackets show that the text is escaped on the way out, and -2
        // that a negative priority survives.
        ASSERT_EQ(client.SendInitialPresence(3, "Out & <about>", -2), 1);
        EXPECT_FALSE(bob.WaitFor("presence\t" + alice +
                                 "\t\taway\tOut & <about>\t-2\t"
                                 "http://www.google.com/xmpp/client/caps\tvoice-v1 ")
                         .empty());
        bob.Send(
            "<presence><show>dnd</show><status>busy</status><priority>7</priority></presence>");
        // The brackets in ">7<" pin the whole content of an element, so a 7 inside an address
        // cannot match.
        EXPECT_TRUE(WaitEvent(listener, "onXmppPresence", {bobJid, "dnd", "busy", ">7<"}));
        // A directed presence ("to= '" with its blank) reaches only bob.
        ASSERT_EQ(
            client.SendPresence(2, "just for bob", 1, "0123abcd", String::fromUtf8Bytes(bobJid)),
            1);
        EXPECT_FALSE(bob.WaitFor("presence\t" + alice + "\t\tdnd\tjust for bob\t1").empty());
        // Bob's "dnd" is already recorded from his own broadcast. Once that is cleared, only the
        // answer to the probe can bring it back.
        listener.Clear();
        ASSERT_EQ(client.SendProbe("bob@localhost"), 1);
        EXPECT_TRUE(WaitEvent(listener, "onXmppPresence", {bobJid, "dnd"}));
    }
    {
        SCOPED_TRACE("chat with chat states both ways");
        // The peer prints the line break as a backslash and an n, so one message stays one line.
        // The "active" at the end is the chat state sent along with the text.
        ASSERT_EQ(client.SendChatMessage(String::fromUtf8Bytes(bobJid),
                                         String::fromUtf8Bytes("Hi & <you>\nline 2 \xC3\xA9")),
                  1);
        EXPECT_FALSE(
            bob.WaitFor("message\t" + alice + "\tchat\tHi & <you>\\nline 2 \xC3\xA9\tactive")
                .empty());
        client.SendComposing(String::fromUtf8Bytes(bobJid));
        EXPECT_FALSE(bob.WaitFor("message\t" + alice + "\tchat\t\tcomposing").empty());
        // First typing, then a message with "active": alice's side has to report this as start,
        // stop and message, in that order.
        bob.Send(
            "<message to='" + alice +
            "' type='chat'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>");
        bob.Send("<message to='" + alice +
                 "' type='chat'><body>Hi there</body><active "
                 "xmlns='http://jabber.org/protocol/chatstates'/></message>");
        EXPECT_TRUE(WaitEvent(listener, "onXmppMessage " + bobJid + " Hi there"));
        std::vector<String> names = listener.Names();
        // find() returns end() for a name that was not recorded. With the message present, a
        // missing start or stop therefore fails one of the two comparisons below.
        auto at = [&](const char* n) { return std::find(names.begin(), names.end(), String(n)); };
        EXPECT_TRUE(at("onXmppComposeMessageStart") < at("onXmppComposeMessageStop"));
        EXPECT_TRUE(at("onXmppComposeMessageStop") < at("onXmppMessage"));
    }
    {
        SCOPED_TRACE("message and iq errors");
        // The 1 tells only that the message went out. The failure comes back later as an event.
        ASSERT_EQ(client.SendChatMessage("nobody@nowhere.localhost", "lost"), 1);
        EXPECT_TRUE(WaitEvent(listener, "onXmppErrorMessage nobody@nowhere.localhost"));
        // Registered before sending, since the answer could arrive at once. The kind decides that
        // it is reported as a version result or error, and the address says who may answer.
        client.RecordPending("ver-x", PendingKind::Version, "nobody@localhost/x");
        client.SendStanza(
            "<iq type='get' id='ver-x' to='nobody@localhost/x'><query "
            "xmlns='jabber:iq:version'/></iq>");
        EXPECT_TRUE(WaitEvent(listener, "onXmppClientVersionError nobody@localhost/x"));
        client.RecordPending("ver-b", PendingKind::Version, String::fromUtf8Bytes(bobJid));
        client.SendStanza("<iq type='get' id='ver-b' to='" + String::fromUtf8Bytes(bobJid) +
                          "'><query xmlns='jabber:iq:version'/></iq>");
        EXPECT_TRUE(WaitEvent(listener, "onXmppClientVersion " + bobJid + " slixpeer 1.0"));
        // Ask returns the answer as its type, a tab and the content, so the first six characters
        // tell error from result.
        std::string refused =
            bob.Ask("ibb", "set", alice,
                    "<open xmlns='http://jabber.org/protocol/ibb' sid='s1' block-size='2048'/>");
        EXPECT_EQ(refused.compare(0, 6, "error\t"), 0) << refused;
        EXPECT_NE(refused.find("not-allowed"), std::string::npos) << refused;
        // Code 8 arrives as "not-acceptable", where the refusal with code 2 above arrived as
        // "not-allowed".
        ASSERT_EQ(client.SendMessageError(String::fromUtf8Bytes(bobJid), "m1", 8), 1);
        EXPECT_FALSE(bob.WaitFor("message\t" + alice + "\terror", {"not-acceptable"}).empty());
    }
    {
        SCOPED_TRACE("slixmpp asks our version, ping, last activity and time");
        std::string version = bob.Ask("v", "get", alice, "<query xmlns='jabber:iq:version'/>");
        EXPECT_EQ(version.compare(0, 7, "result\t"), 0) << version;
        for (const char* part : {">Zelvorant<", ">5.66.38<", ">Linux test<"}) {
            EXPECT_NE(version.find(part), std::string::npos) << version;
        }
        // AnsweringListener overrides nothing for ping or time, yet both must get an answer.
        EXPECT_EQ(
            bob.Ask("p", "get", alice, "<ping xmlns='urn:xmpp:ping'/>").compare(0, 7, "result\t"),
            0);
        std::string last = bob.Ask("l", "get", alice, "<query xmlns='jabber:iq:last'/>");
        EXPECT_NE(last.find("seconds=\"42\""), std::string::npos) << last;
        std::string time = bob.Ask("t", "get", alice, "<query xmlns='jabber:iq:time'/>");
        // The answer carries the time twice, once in the compact form such as 20261215T01:00:00
        // and once with dashes and a blank, such as 2026-12-15 01:00:00.
        EXPECT_TRUE(std::regex_search(time, std::regex(">\\d{8}T\\d\\d:\\d\\d:\\d\\d<"))) << time;
        EXPECT_TRUE(
            std::regex_search(time, std::regex(">\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d<")))
            << time;
    }
    {
        SCOPED_TRACE("a contact that pretends to be the server");
        listener.Clear();
        // Leaves a vCard request open that bob was never asked. His result below uses the same id,
        // so only the check of the sender can keep it out.
        client.RecordPending("sp1", PendingKind::VCard, "");
        bob.Send("<iq type='set' id='spoof1' to='" + alice +
                 "'><query xmlns='jabber:iq:roster'><item jid='mallory@localhost' "
                 "subscription='both' name='Mallory'/></query></iq>");
        bob.Send("<iq type='result' id='sp1' to='" + alice + "'><vCard xmlns='vcard-temp'/></iq>");
        // Stanzas from one sender arrive in order. Once the marker is here, the two before it have
        // been handled, and the checks for absence mean something.
        bob.Send("<message to='" + alice + "' type='chat'><body>marker</body></message>");
        EXPECT_TRUE(WaitEvent(listener, "onXmppMessage " + bobJid + " marker"));
        EXPECT_FALSE(HasEvent(listener, "mallory"));
        EXPECT_FALSE(listener.Has("onXmppVCard"));
        // A result from the wrong sender must not use up the request either, so that the real
        // answer could still be matched.
        EXPECT_TRUE(client.IsPending("sp1"));
    }
    // Prints what each side saw, as a failed wait alone does not tell where a stanza got lost.
    if (::testing::Test::HasFailure()) {
        for (const std::string& line : bob.Lines()) {
            std::printf("bob: %s\n", line.c_str());
        }
        for (const std::string& line : carol.Lines()) {
            std::printf("carol: %s\n", line.c_str());
        }
        std::printf("alice:\n%s", EventDump(listener).c_str());
    }
    client.Stop();
    // Counted after Stop, so that an error reported while closing would show as well.
    EXPECT_EQ(listener.Count("onXmppError"), 0);
    // The setting is static and would otherwise carry over to the next scenario in this process.
    TlsTrust::SetExtraTrustFile("");
}

TEST(ClientCore, AgainstProsody) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    RunScenario(server);
}

// Both servers run the same scenario, so an expectation changed there has to hold for the two of
// them.
TEST(ClientCore, AgainstEjabberd) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    RunScenario(server);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
