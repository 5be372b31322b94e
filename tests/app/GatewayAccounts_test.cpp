// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include "app/GatewayAccounts.h"

#include <gtest/gtest.h>

#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "net/Endpoints.h"
#include "settings_ui/GatewayAccountsForm.h"
#include "tests/app/FakeContactRecords.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/LoggedInClient_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/XmppVocabulary.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Gateways : public testing::Test {
  protected:
    Gateways() {
        Endpoints::Set("AimGatewayHost", "aim.gw");
        Endpoints::Set("IcqGatewayHost", "icq.gw");
        Endpoints::Set("MsnGatewayHost", "msn.gw");
        Endpoints::Set("YahooGatewayHost", "yahoo.gw");
    }
    ~Gateways() override { Endpoints::Reload(); }
};

String Joined(const std::vector<String>& sent) {
    String all;
    for (const String& s : sent) {
        all += s + "\n";
    }
    return all;
}

TEST_F(Gateways, ApplyRegistersActiveLoginsAndLeavesInactiveOnes) {
    struct Case {
        const char* what;
        const char* gateway;
        bool enable;
        const char* username;
        bool listed;     // the gateway's record is in the contact map before
        const char* to;  // where the stanzas go; "" for none sent
        bool registers;  // a registration with the login, else a removal
    } cases[] = {
        {"an active login not yet listed", "yahoo", true, "sam", false, "yahoo.gw", true},
        {"an active login already listed", "icq", true, "12345", true, "icq.gw", true},
        {"switched on without a user name", "yahoo", true, "", true, "yahoo.gw", false},
        {"switched off with a user name", "msn", false, "sam@mail.example", true, "msn.gw", false},
        {"inactive and not listed", "aim", false, "sam", false, "", false},
        {"a name in capitals", "YAHOO", true, "sam", false, "", false},
        {"a kind without gateway", "gtalk", true, "sam", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedInClient login;
        ASSERT_TRUE(login.ready);
        FakeContactRecords contacts;
        // "gtalk" has no gateway: its case fills Yahoo's login, which it must not touch.
        const ImGateway* gateway = FindImGateway(String(c.gateway).toLowerCase());
        if (gateway == nullptr) {
            gateway = FindImGateway("yahoo");
        }
        Settings values;
        values.*gateway->enable = c.enable;
        values.*gateway->username = c.username;
        values.*gateway->password = "p<w'd";
        RosterItemInfo* before = nullptr;
        if (c.listed) {
            auto record = std::make_unique<RosterItemInfo>();
            record->jid = gateway->jid();
            record->name = "from the server";
            before = &contacts.enterRecord(std::move(record));
        }

        ApplyGatewayAccount(c.gateway, values, contacts, login.client);

        String sent = Joined(login.TakeSent());
        if (String(c.to).isEmpty()) {
            EXPECT_EQ(sent, String());
        } else if (c.registers) {
            EXPECT_GE(sent.indexOf(String("<iq type='set' to='") + c.to + "' id='"), 0);
            EXPECT_GE(sent.indexOf(String("<query xmlns='jabber:iq:register'><username>") +
                                   c.username + "</username><password>p&lt;w&apos;d</password>"),
                      0)
                << sent.toUtf8Bytes();
            EXPECT_EQ(sent.indexOf("<remove/>"), -1);
        } else {
            EXPECT_GE(sent.indexOf(String("<presence to='") + c.to + "' type='unsubscribe'/>"), 0);
            EXPECT_GE(sent.indexOf("<remove/>"), 0);
            EXPECT_EQ(sent.indexOf("<password>"), -1);
        }
        RosterItemInfo* after = contacts.findRecord(gateway->jid());
        if (c.listed) {
            EXPECT_EQ(after, before);  // the server's record is kept as it is
            EXPECT_EQ(after->name, String("from the server"));
        } else if (c.registers) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->jid, gateway->jid());
            EXPECT_EQ(after->activeJid, gateway->jid());
            EXPECT_EQ(after->kind, gateway->kind);
            EXPECT_EQ(after->name, DisplayId(gateway->jid()));
        } else {
            EXPECT_EQ(after, nullptr);
        }
        EXPECT_TRUE(contacts.changed.empty());
    }
}

TEST_F(Gateways, LoginFailuresCountOnlyFromTheGatewayItself) {
    struct {
        const char* from;
        const char* text;
        const char* gateway;
    } cases[] = {
        {"icq.gw", "ICQ: Authentication Error (wrong UIN)", "icq"},
        {"ICQ.gw/registered", "Authentication Error", "icq"},
        {"aim.gw", "Authentication Error", "aim"},
        {"msn.gw", "Login Failure: bad password", "msn"},
        {"yahoo.gw", "Login Failed", "yahoo"},
        // The right sender with another network's words.
        {"msn.gw", "Authentication Error", ""},
        {"yahoo.gw", "Login Failure", ""},
        // Senders that are not the gateway.
        {"someone@icq.gw", "Authentication Error", ""},
        {"evilicq.gw", "Authentication Error", ""},
        {"x@evilicq.gw", "Authentication Error", ""},
        {"icq.gw.evil.org", "Authentication Error", ""},
        {"bob@example.org", "Login Failed", ""},
        {"icq.gw", "authentication error", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GatewayAccountScreen::LoginFailureGateway(c.from, c.text), String(c.gateway))
            << c.from << " " << c.text;
    }
    Endpoints::Set("IcqGatewayHost", "");
    EXPECT_EQ(GatewayAccountScreen::LoginFailureGateway("", "Authentication Error"), String());
}

class GatewayScreen : public Gateways {
  protected:
    ~GatewayScreen() override {
        holder.close();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    Screen* current() { return screens.ui.gui.forms->current(); }

    ScreenFixture screens;
    GatewayAccountScreen holder{screens.ui.gui.forms.get(), &screens.owner};
};

TEST_F(GatewayScreen, OpensOverTheCurrentFormAndDropsNoticesForItself) {
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    ASSERT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(holder.openOnLoginFailure("icq.gw", "Authentication Error"));
    screens.ui.gui.pump();
    GatewayAccountsForm* shown = holder.form();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(current(), shown);
    EXPECT_EQ(shown->gateway(), String("icq"));
    EXPECT_EQ(shown->noticeLine().getText(), String("Wrong password or username!"));
    EXPECT_EQ(shown->getBackTarget(), &screens.ui.previous);

    // A second complaint while the user looks at the screen changes nothing.
    holder.open("msn", "Connection failed");
    screens.ui.gui.pump();
    EXPECT_EQ(holder.form(), shown);
    EXPECT_EQ(shown->gateway(), String("icq"));

    // Not an ICQ login failure: nothing opens.
    EXPECT_FALSE(holder.openOnLoginFailure("x@evilicq.gw", "Authentication Error"));
    EXPECT_EQ(holder.form(), shown);

    // Back on the earlier form, a new screen replaces the one held.
    screens.ui.key(KeyCode::SoftRight);
    ASSERT_EQ(current(), &screens.ui.previous);
    settings.msnUsername = "sam";
    settings.msnPassword = "pw";
    holder.open("msn", "");
    screens.ui.gui.pump();
    ASSERT_NE(holder.form(), nullptr);
    EXPECT_EQ(holder.form()->gateway(), String("msn"));
    EXPECT_EQ(current(), holder.form());

    // The screen's OK reaches the main form as its command.
    holder.form()->onCommand(GatewayAccountsForm::OkCommand);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{GatewayAccountScreen::OkCommand});
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
