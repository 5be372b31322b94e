#include <gtest/gtest.h>

#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "net/Endpoints.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Service names chosen so that a plain "ends with" test and a label-boundary
// test give different answers.
class GatewayAddresses : public testing::Test {
  protected:
    GatewayAddresses() {
        Endpoints::Set("ServiceDomain", "call.zel.test");
        Endpoints::Set("ProductDomain", "zel.test");
        Endpoints::Set("GizmoDomain", "chat.gizmo.test");
        Endpoints::Set("GizmoServerHost", "gizmo.test");
        Endpoints::Set("AimGatewayHost", "aim.gw");
        Endpoints::Set("IcqGatewayHost", "icq.gw");
        Endpoints::Set("MsnGatewayHost", "msn.zel.test");
        Endpoints::Set("YahooGatewayHost", "yahoo.gw");
    }
    ~GatewayAddresses() override { Endpoints::Reload(); }
};

TEST_F(GatewayAddresses, NativeJid) {
    struct {
        const char* jid;
        const char* native;
    } cases[] = {
        // Outside the calling service: untouched, case and resource kept.
        {"Bob@Example.org/Home", "Bob@Example.org/Home"},
        {"x@evilcall.zel.test/r", "x@evilcall.zel.test/r"},
        {"x%gizmo.test@evilcall.zel.test", "x%gizmo.test@evilcall.zel.test"},
        {"room%host.org@conference.call.zel.test.evil",
         "room%host.org@conference.call.zel.test.evil"},
        // Gizmo users behind the service.
        {"BOB%Gizmo.Test@Call.Zel.Test/Morvellink", "bob@chat.gizmo.test"},
        {"a%b%gizmo.test@call.zel.test", "a@chat.gizmo.test"},
        // Rooms behind the conference gateway.
        {"Lobby%Rooms.Example.org@conference.call.zel.test/nick", "lobby@rooms.example.org"},
        {"lobby@conference.call.zel.test", "lobby@conference.call.zel.test"},
        // Anything else under the service: bare and lower case.
        {"4930123456@Call.Zel.Test/Morvellink", "4930123456@call.zel.test"},
        {"x%other.test@sip.call.zel.test/r", "x%other.test@sip.call.zel.test"},
        {"Call.Zel.Test/r", "call.zel.test"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NativeJid(c.jid), String(c.native)) << c.jid;
    }
}

TEST_F(GatewayAddresses, ServiceJid) {
    struct {
        const char* jid;
        int kind;
        const char* service;
    } cases[] = {
        {"Bob@chat.gizmo.test/r", KindGizmo, "bob%gizmo.test@call.zel.test/Morvellink"},
        {"bob@msn.zel.test", KindMsn, "bob@msn.call.zel.test/Morvellink"},
        {"Lobby@Rooms.Example.org/Ann", KindConference,
         "lobby%rooms.example.org@conference.call.zel.test/Morvellink"},
        {"Bob@Example.org/r", KindJabber, "Bob@Example.org/r"},
        {"bob@evilchat.gizmo.test", KindGizmo, "bob@evilchat.gizmo.test"},
        {"bob@evilmsn.zel.test", KindMsn, "bob@evilmsn.zel.test"},
        {"4930123456@call.zel.test", KindPhone, "4930123456@call.zel.test"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceJid(c.jid, c.kind), String(c.service)) << c.jid;
    }
}

// The calls only the calling service carries: rooms, and whatever it
// reaches at an address under its domain; a look-alike domain is not it.
TEST_F(GatewayAddresses, CallGoesThroughService) {
    struct {
        const char* jid;
        int kind;
        bool through;
    } cases[] = {
        {"lobby@rooms.example.org", KindConference, true},
        {"4930123456@call.zel.test", KindPhone, true},
        {"Bob@chat.gizmo.test/r", KindGizmo, true},
        {"bob@msn.zel.test", KindMsn, true},
        {"bob@example.org/r", KindJabber, false},
        {"bob@evilcall.zel.test", KindJabber, false},
        {"12345@icq.gw", KindIcq, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallGoesThroughService(c.jid, c.kind), c.through) << c.jid;
    }
    Endpoints::Set("ServiceDomain", "");
    EXPECT_TRUE(CallGoesThroughService("lobby@rooms.example.org", KindConference));
    EXPECT_FALSE(CallGoesThroughService("4930123456@call.zel.test", KindPhone));
}

TEST_F(GatewayAddresses, GatewayOfJid) {
    struct {
        const char* jid;
        const char* gateway;
    } cases[] = {
        {"12345@ICQ.gw/any", "icq.gw"},
        {"icq.gw", "icq.gw"},
        {"bob%hotmail.com@msn.zel.test", "msn.zel.test"},
        {"sam@aim.gw", "aim.gw"},
        {"sam@yahoo.gw/r", "yahoo.gw"},
        // Hostile look-alikes: a domain that merely ends with a gateway's.
        {"x@evilicq.gw", ""},
        {"x@evil.icq.gw", ""},
        {"evilicq.gw", ""},
        {"icq.gw@example.org", ""},
        {"bob@example.org", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GatewayOfJid(c.jid), String(c.gateway)) << c.jid;
    }
}

TEST_F(GatewayAddresses, UnsetNamesMatchNothing) {
    for (const char* name : {"ServiceDomain", "GizmoDomain", "GizmoServerHost", "IcqGatewayHost"}) {
        Endpoints::Set(name, "");
    }
    EXPECT_EQ(NativeJid("x%@anything"), String("x%@anything"));
    EXPECT_EQ(ServiceJid("bob@", KindGizmo), String("bob@"));
    EXPECT_EQ(ServiceJid("lobby@rooms.org", KindConference), String("lobby@rooms.org"));
    EXPECT_EQ(GatewayOfJid("x@"), String());
    EXPECT_EQ(GatewayOfJid("x@aim.gw"), String("aim.gw"));
}

TEST_F(GatewayAddresses, GatewaysByName) {
    ASSERT_NE(FindImGateway("yahoo"), nullptr);
    EXPECT_EQ(FindImGateway("yahoo")->jid(), String("yahoo.gw"));
    EXPECT_EQ(FindImGateway("YAHOO"), nullptr);
    EXPECT_EQ(FindImGateway("gtalk"), nullptr);
    Settings values;
    values.yahooEnable = true;
    EXPECT_FALSE(FindImGateway("yahoo")->isActive(values));
    values.yahooUsername = "sam";
    EXPECT_TRUE(FindImGateway("yahoo")->isActive(values));
    values.yahooEnable = false;
    EXPECT_FALSE(FindImGateway("yahoo")->isActive(values));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
