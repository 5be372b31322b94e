// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: app screens data
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/ListPanel.h"
#include "gui/Slider.h"
#include "screens/ConnectivityTestForm.h"
#include "settings_ui/AccountSettingsForm.h"
#include "settings_ui/CallsSettingsForm.h"
#include "tests/settings_ui/AccountHost_support.h"
#include "tests/settings_ui/PagesFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;

class PageRules : public PagesFixture, public testing::Test {
  protected:
    // Stores the settings as they are now, then opens the page.
    Form& openStored(const char* key) {
        SaveSettings();
        return open(key);
    }
    template <class W>
    W& row(int index) {
        return *static_cast<W*>(page().getContent(index));
    }
};

TEST_F(PageRules, ContactsReloadTheMainFormOnlyWhenAValueChanged) {
    openStored("contacts");
    ok();
    EXPECT_TRUE(owner.take().empty());  // saved all the same, nothing rebuilt

    open("contacts");
    choose(1, String("By name"));
    ok();
    EXPECT_EQ(owner.take(), (Calls{"reload", "header shown"}));

    open("contacts");
    toggle(2);  // the header tab strip
    ok();
    EXPECT_EQ(owner.take(), (Calls{"reload", "header hidden"}));

    // Opened before any main form exists: stored, no main-form step.
    owner.mainForm = false;
    open("contacts");
    toggle(0);
    ok();
    EXPECT_TRUE(settings.show_offline);
    EXPECT_TRUE(owner.take().empty());
}

TEST_F(PageRules, ChatInputLinesNotOfferedFallBackToOne) {
    for (int stored : {4, 0, -1}) {
        SCOPED_TRACE(stored);
        settings.numberOfLinesInEdit = stored;
        openStored("chat");
        EXPECT_EQ(row<ChoiceList>(5).getSelectedIndex(), -1);
        EXPECT_EQ(row<ChoiceList>(5).text(), String());
        ok();
        EXPECT_EQ(StoredText("numberOfLinesInEdit"), "1");
    }
    // The other drop-downs keep a value they do not offer.
    settings.collapseMessageSize = 7;
    openStored("chat");
    ok();
    EXPECT_EQ(StoredText("collapseMessageSize"), "7");
}

// Without a touch screen the send-button and wide scroll-bar rows are not
// shown, and their stored values are stored again unchanged.
TEST_F(PageRules, KeysOnlyDevicesLeaveTheTouchRowsOut) {
    const int platform = PlatformType;
    PlatformType = PlatformSmartPhone;
    settings.showSendButton = true;
    settings.wideScroller = true;
    EXPECT_EQ(openStored("chat").contentCount(), 13);
    ok();
    EXPECT_EQ(open("other").contentCount(), 1);
    toggle(0);
    ok();
    PlatformType = platform;
    EXPECT_EQ(StoredText("showSendButton"), "yes");
    EXPECT_EQ(StoredText("wideScroller"), "yes");
    EXPECT_EQ(StoredText("specialEffects"), "yes");
    EXPECT_EQ(open("chat").contentCount(), 14);
}

TEST_F(PageRules, StatusAwayTextHasThreeLinesAndKeepsItsLineBreaks) {
    settings.autoAwayMessage = String("Away\nback at five\r\nsee you");
    openStored("status");
    EXPECT_EQ(row<EditField>(2).lines(), 3);
    EXPECT_EQ(row<EditField>(2).getText(), settings.autoAwayMessage);
    ok();
    settings = Settings();
    LoadSettings();
    EXPECT_EQ(settings.autoAwayMessage, String("Away\nback at five\r\nsee you"));
}

TEST_F(PageRules, NotifyMovesTheBalloonAndAnEmptiedFieldStoresZero) {
    openStored("notify");
    EXPECT_EQ(row<EditField>(2).getText(), String("10"));
    EXPECT_EQ(row<EditField>(3).getText(), String("3"));
    retype(2, u"");
    retype(3, u"99999999999");
    ok();
    EXPECT_EQ(StoredText("notifyScreenPosX"), "0");
    EXPECT_EQ(StoredText("notifyScreenPosY"), "2147483647");
    EXPECT_EQ(owner.take(), Calls{"notify position"});

    owner.mainForm = false;
    open("notify");
    ok();
    EXPECT_TRUE(owner.take().empty());
}

TEST_F(PageRules, SoundsKeepAVolumeBetweenSteps) {
    settings.volumePopup = 65;
    openStored("sounds");
    EXPECT_EQ(row<Slider>(0).getValue(), 65);
    ok();
    EXPECT_EQ(StoredText("volumePopup"), "65");
}

TEST_F(PageRules, CallsShowTheStoredCodec) {
    struct Case {
        const char* codec;
        int speexMode;
        const char* shown;
    } cases[] = {
        {"speex", 2, "Speex (5.95 kbps)"}, {"speex", 0, "Speex (2.15 kbps)"},
        {"speex", 5, "Speex (11 kbps)"},   {"PCMU", 2, "PCMU"},
        {"", 0, "Speex (8 kbps)"},         {"speex", 3, ""},  // a quality the list does not offer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + "@" + std::to_string(c.speexMode));
        settings.codec = String(c.codec);
        settings.speexMode = c.speexMode;
        openStored("calls");
        EXPECT_EQ(row<ChoiceList>(0).text(), String(c.shown));
        ok();
        // Stored back as shown; an empty codec becomes the one shown.
        EXPECT_EQ(StoredText("codec"), *c.codec != '\0' ? c.codec : "speex");
        EXPECT_EQ(StoredText("speexMode"), *c.codec != '\0' ? std::to_string(c.speexMode) : "4");
    }

    // PCMU leaves the Speex quality as it was; the next page shows PCMU.
    settings = Settings();
    settings.speexMode = 1;
    openStored("calls");
    choose(0, String("PCMU"));
    ok();
    EXPECT_EQ(StoredText("codec"), "PCMU");
    EXPECT_EQ(StoredText("speexMode"), "1");
    open("calls");
    EXPECT_EQ(row<ChoiceList>(0).text(), String("PCMU"));
}

TEST_F(PageRules, CallsRevealTheRemoteLogSwitchOnceByNine) {
    settings.syslogDebugNew2 = true;
    openStored("calls");
    EXPECT_EQ(page().contentCount(), 2);
    ok();  // never revealed: stored unchanged
    EXPECT_EQ(StoredText("syslogDebugNew2"), "yes");

    open("calls");
    screens.ui.type(u"9");  // on a touch device the digit arrives as text
    screens.ui.type(u"9");  // on a touch device the digit arrives as text
    EXPECT_EQ(page().contentCount(), 4);
    EXPECT_TRUE(row<CheckItem>(2).isChecked());
    toggle(2);
    ok();
    EXPECT_EQ(StoredText("syslogDebugNew2"), "no");
    // Every new page starts with the rows hidden.
    EXPECT_EQ(open("calls").contentCount(), 2);
}

// The corner is the bottom-right fifth of the client area: right of the line
// at four fifths of the width, on or below the line at four fifths of the
// height.
TEST_F(PageRules, CallsRevealByATapInTheBottomRightFifth) {
    const int width = ScreenWidth();
    const int height = ScreenHeight();
    struct Case {
        int x;
        int y;
        bool reveals;
    } cases[] = {
        {4 * width / 5, height - 1, false},
        {4 * width / 5 + 1, 4 * height / 5, true},
        {4 * width / 5 + 1, 4 * height / 5 - 1, false},
        {width - 1, height - 1, true},
        {10, height - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(CallsSettingsForm::inRevealCorner(c.x, c.y, width, height), c.reveals);
        auto& calls = static_cast<CallsSettingsForm&>(open("calls"));
        screens.ui.tap(c.x, c.y);
        EXPECT_EQ(calls.hiddenRowsShown(), c.reveals);
        EXPECT_EQ(calls.contentCount(), c.reveals ? 4 : 2);
        screens.ui.tap(width - 1, height - 1);
        screens.ui.type(u"9");  // on a touch device the digit arrives as text
        EXPECT_EQ(calls.contentCount(), 4);
    }
}

// The second hidden row opens the connectivity test over the page, whose
// back returns to it; opened again, a new test replaces the old one.
TEST_F(PageRules, CallsOpenTheConnectivityTestFromTheRevealedButton) {
    auto& calls = static_cast<CallsSettingsForm&>(open("calls"));
    screens.ui.type(u"9");
    ASSERT_EQ(calls.contentCount(), 4);
    EXPECT_EQ(row<Label>(3).getText(), String("Connectivity test"));
    calls.selectContent(3);
    screens.ui.key(KeyCode::Fire);
    ConnectivityTestForm* test = calls.connectivityTest();
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), test);
    EXPECT_EQ(test->getBackTarget(), &calls);
    EXPECT_FALSE(test->isTesting());

    test->goBack();
    screens.ui.gui.pump();
    EXPECT_TRUE(pageShown());
    screens.ui.tap(ScreenWidth() / 2, FormDriver::rowMiddle(calls, 3));
    EXPECT_NE(calls.connectivityTest(), nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), calls.connectivityTest());
}

TEST_F(PageRules, ConnectionRowsFollowTheAccountType) {
    settings.connection_type = String("SSL socket");
    settings.useTLS = true;
    settings.compression = true;
    for (const char* type : {"Google Talk", "Zelvorant", "Register new Zelvorant account"}) {
        SCOPED_TRACE(type);
        settings.account = String(type);
        EXPECT_EQ(openStored("connection").contentCount(), 4);
        ok();
        EXPECT_EQ(StoredText("connection_type"), "SSL socket");
        EXPECT_EQ(StoredText("useTLS"), "yes");
        EXPECT_EQ(StoredText("compression"), "yes");
    }
    for (const char* type : {"Jabber", "Gizmo Project", ""}) {
        SCOPED_TRACE(type);
        settings.account = String(type);
        EXPECT_EQ(openStored("connection").contentCount(), 7);
        cancel();
    }
}

TEST_F(PageRules, ConnectionKeepsATransportItDoesNotOffer) {
    settings.connection_type = String("HTTP binding");
    openStored("connection");
    EXPECT_EQ(row<ChoiceList>(0).text(), String("HTTP binding"));
    EXPECT_EQ(row<ChoiceList>(6).text(), String("200 sec."));
    ok();
    EXPECT_EQ(StoredText("connection_type"), "HTTP binding");
    open("connection");
    choose(0, String("TCP socket"));
    ok();
    EXPECT_EQ(StoredText("connection_type"), "TCP socket");
    settings.connection_type = String();
    openStored("connection");
    EXPECT_EQ(row<ChoiceList>(0).text(), String("TCP socket"));
}

// The traffic totals take the running connection's counts on every OK, with
// or without a main form; cancel adds nothing.
TEST_F(PageRules, ConnectionAddsTheTrafficCounters) {
    openStored("connection");
    ok();
    EXPECT_EQ(owner.take(), Calls{"traffic"});
    owner.mainForm = false;
    open("connection");
    ok();
    EXPECT_EQ(owner.take(), Calls{"traffic"});
    open("connection");
    cancel();
    EXPECT_TRUE(owner.take().empty());
}

TEST_F(PageRules, FontsKeepAnUnknownCodeAndMeasureTheMenuAgain) {
    settings.rosterFont = 4;
    openStored("fonts");
    EXPECT_EQ(row<ChoiceList>(1).text(), String());
    ok();
    EXPECT_EQ(StoredText("rosterFont"), "4");
    EXPECT_EQ(owner.take(), Calls{"fonts"});

    const int before = menu->getContentPanel()->get(0)->getHeight();
    open("fonts");
    choose(0, String("Large"));
    choose(3, String("Large"));
    ok();
    EXPECT_EQ(owner.take(), Calls{"fonts"});
    EXPECT_GT(menu->getContentPanel()->get(0)->getHeight(), before);
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
}

// The account page opens the connection page for the type shown in its list,
// which may not be stored yet; the page goes back to the account page.
TEST(ConnectionFromAccountPage, RowsFollowTheTypeShown) {
    ScreenFixture screens;
    AccountHost host;
    settings.account = String("Jabber");
    AccountSettingsForm account(screens.ui.gui.forms.get(), &host, String(), false);
    account.show(&screens.ui.previous);
    screens.ui.gui.pump();
    for (auto [type, rows] : {std::pair{"Google Talk", 4}, std::pair{"Jabber", 7}}) {
        SCOPED_TRACE(type);
        account.typeList().select(String(type));
        account.onCommand(AccountSettingsForm::TypeChanged);
        account.onCommand(AccountSettingsForm::OpenConnection);
        screens.ui.gui.pump();
        ASSERT_NE(account.connectionPage(), nullptr);
        EXPECT_EQ(screens.ui.gui.forms->current(), account.connectionPage());
        EXPECT_EQ(account.connectionPage()->contentCount(), rows);
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.ui.gui.forms->current(), &account);
        EXPECT_EQ(host.owner.take(), Calls{"traffic"});
    }
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
