// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: screens data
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
#include "gui/Slider.h"
#include "settings_ui/CallsSettingsForm.h"
#include "settings_ui/ConnectionSettingsForm.h"
#include "tests/settings_ui/PagesFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Selects which fixture helper make() uses to work the control.
enum class Input { Toggle, Choose, Type, Slide };

// One control changed from the default settings, and what the settings file
// holds for it after OK.
struct Change {
    const char* page;
    // Index among the page's rows, from 0. Rows missing from the table for a page, such as row 1
    // of "notify", are not driven here.
    int row;
    Input input;
    // Null for Toggle and Slide, which make() turns into an empty string.
    const char16_t* text;  // Choose: the entry's label; Type: what is typed
    // Signed count of slider steps, 0 for the other inputs.
    int steps;             // Slide
    // Name of the entry looked up in the settings file. One row can have two cases with different
    // keys: the codec list on "calls" is checked once through speexMode and once through codec.
    const char* key;
    // The text in the file, which need not be the text on screen. Check boxes store "yes" or "no",
    // "20 min." is stored in milliseconds as 20 * 60 * 1000 = 1200000, "60 min." in seconds as 60
    // * 60 = 3600, and a host typed with spaces around it is stored without them.
    const char* stored;
};

// Adds to the shared pages fixture one method that carries out a table entry, so the OK test and
// the cancel test make exactly the same changes.
class Pages : public PagesFixture, public testing::Test {
  protected:
    void make(const Change& change) {
        // A std::u16string must not be built from a null pointer, so entries without text get an
        // empty one.
        const std::u16string text = change.text != nullptr ? change.text : u"";
        switch (change.input) {
            case Input::Toggle:
                toggle(change.row);
                break;
            case Input::Choose:
                // Passes the length explicitly, as the label is held as UTF-16 units; the entry is
                // picked by its label, not by its stored value.
                choose(change.row, String(text.data(), static_cast<int>(text.size())));
                break;
            case Input::Type:
                retype(change.row, text);
                break;
            case Input::Slide:
                slide(change.row, change.steps);
                break;
        }
    }
};

// Every control of every page, driven from the stored defaults.
const Change Changes[] = {
    {"connection", 0, Input::Choose, u"SSL socket", 0, "connection_type", "SSL socket"},
    {"connection", 1, Input::Toggle, nullptr, 0, "useTLS", "yes"},
    {"connection", 2, Input::Toggle, nullptr, 0, "compression", "yes"},
    {"connection", 3, Input::Type, u"  xmpp.example.org ", 0, "host", "xmpp.example.org"},
    {"connection", 4, Input::Type, u"5223", 0, "port", "5223"},
    {"connection", 5, Input::Choose, u"<iq/>", 0, "pingType", "1"},
    {"connection", 6, Input::Choose, u"20 min.", 0, "pingTimeout", "1200000"},
    {"calls", 0, Input::Choose, u"Speex (5.95 kbps)", 0, "speexMode", "2"},
    {"calls", 0, Input::Choose, u"PCMU", 0, "codec", "PCMU"},
    {"calls", 1, Input::Slide, nullptr, -3, "volumeIncomeCallRing", "50"},
    {"chat", 0, Input::Toggle, nullptr, 0, "chatWordWrap", "no"},
    {"chat", 1, Input::Toggle, nullptr, 0, "useSmiles", "no"},
    {"chat", 2, Input::Toggle, nullptr, 0, "sendTypingNotifications", "no"},
    {"chat", 3, Input::Toggle, nullptr, 0, "pageScroll", "no"},
    {"chat", 4, Input::Toggle, nullptr, 0, "hideEditBox", "yes"},
    {"chat", 5, Input::Choose, u"3", 0, "numberOfLinesInEdit", "3"},
    {"chat", 6, Input::Toggle, nullptr, 0, "sendMessageByFire", "no"},
    {"chat", 7, Input::Toggle, nullptr, 0, "sendMessageByEnter", "no"},
    {"chat", 8, Input::Toggle, nullptr, 0, "chatTextAlignRight", "yes"},
    {"chat", 9, Input::Toggle, nullptr, 0, "showMessageTime", "no"},
    {"chat", 10, Input::Choose, u"None", 0, "collapseMessageSize", "0"},
    {"chat", 11, Input::Choose, u"10", 0, "autoCollapseSize", "10"},
    {"chat", 12, Input::Toggle, nullptr, 0, "enablePopup", "no"},
    {"chat", 13, Input::Toggle, nullptr, 0, "showSendButton", "yes"},
    {"contacts", 0, Input::Toggle, nullptr, 0, "show_offline", "yes"},
    {"contacts", 1, Input::Choose, u"By name", 0, "sortStatus", "no"},
    {"contacts", 2, Input::Toggle, nullptr, 0, "showTabs", "no"},
    {"contacts", 3, Input::Toggle, nullptr, 0, "mixChatTabs", "no"},
    {"contacts", 4, Input::Toggle, nullptr, 0, "showGroups", "yes"},
    {"contacts", 5, Input::Toggle, nullptr, 0, "showIMGroups", "no"},
    {"contacts", 6, Input::Toggle, nullptr, 0, "hideSearchBoxNew", "no"},
    {"contacts", 7, Input::Toggle, nullptr, 0, "showBackgroundImage", "no"},
    {"contacts", 8, Input::Toggle, nullptr, 0, "showPhoneBook", "no"},
    {"fonts", 0, Input::Choose, u"Medium", 0, "defaultFont", "0"},
    {"fonts", 1, Input::Choose, u"Large", 0, "rosterFont", "16"},
    {"fonts", 2, Input::Choose, u"Large", 0, "chatFont", "16"},
    {"fonts", 3, Input::Choose, u"Medium", 0, "menuFont", "0"},
    {"other", 0, Input::Toggle, nullptr, 0, "specialEffects", "yes"},
    {"other", 1, Input::Toggle, nullptr, 0, "wideScroller", "yes"},
    {"sounds", 0, Input::Slide, nullptr, 2, "volumePopup", "80"},
    {"sounds", 1, Input::Toggle, nullptr, 0, "vibratePopup", "yes"},
    {"sounds", 2, Input::Slide, nullptr, 1, "volumeChat", "10"},
    {"sounds", 3, Input::Toggle, nullptr, 0, "vibrateChat", "no"},
    {"history", 0, Input::Toggle, nullptr, 0, "historyEnable", "no"},
    {"history", 1, Input::Choose, u"0", 0, "historyMessages", "0"},
    {"history", 2, Input::Choose, u"16", 0, "historyWeeks", "16"},
    {"status", 0, Input::Toggle, nullptr, 0, "autoAwayEnable", "no"},
    {"status", 1, Input::Choose, u"60 min.", 0, "autoAwayTimeSec", "3600"},
    {"status", 2, Input::Type, u"In a meeting", 0, "autoAwayMessage", "In a meeting"},
    {"notify", 0, Input::Toggle, nullptr, 0, "showNotifyScreen", "no"},
    {"notify", 2, Input::Type, u"120", 0, "notifyScreenPosX", "120"},
    {"notify", 3, Input::Type, u"", 0, "notifyScreenPosY", "0"},
    {"avatars", 0, Input::Toggle, nullptr, 0, "avatarsEnable", "no"},
    {"avatars", 2, Input::Toggle, nullptr, 0, "showAvatarsLoadInfo", "no"},
};

// Each control is changed on a page made from the defaults; OK writes the
// new value to the settings file, and a page made afterwards shows it: its
// OK without a change stores the same file again.
TEST_F(Pages, EveryControlRoundTripsThroughTheSettingsFile) {
    for (const Change& change : Changes) {
        SCOPED_TRACE(std::string(change.page) + " row " + std::to_string(change.row) + " " +
                     change.key);
        // Every case starts from the defaults in memory and in the file, so a value stored by an
        // earlier case can't make a later one pass.
        settings = Settings();
        SaveSettings();
        open(change.page);
        make(change);
        ok();
        EXPECT_FALSE(pageShown());
        // OK must lead back to the menu the page was opened from.
        EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
        // Checked in the file text itself, so a value that changed only in memory fails here.
        EXPECT_EQ(StoredText(change.key), change.stored);

        // Taken after the first OK. The second page is built from the new value and confirmed
        // untouched, so a control that shows the value wrongly, or stores it in another form,
        // changes the text and fails the comparison.
        const std::string file = SettingsFileText();
        open(change.page);
        ok();
        EXPECT_EQ(SettingsFileText(), file);
    }
}

// A page's cancel leaves memory and file as they were, whatever was changed.
TEST_F(Pages, CancelStoresNothing) {
    // One copy serves every case, so a change that slips through any cancel also fails the cases
    // after it.
    const std::string before = SettingsFileText();
    const Settings defaults;
    for (const char* key : {"connection", "calls", "chat", "contacts", "fonts", "other", "sounds",
                            "history", "status", "notify", "avatars"}) {
        SCOPED_TRACE(key);
        // Goes through the whole table for each page and skips the entries of other pages. The
        // page is opened anew for every change, so each cancel has exactly one change to discard.
        for (const Change& change : Changes) {
            if (std::string(change.page) != key) {
                continue;
            }
            open(key);
            make(change);
            cancel();
            EXPECT_FALSE(pageShown());
            EXPECT_EQ(SettingsFileText(), before);
        }
    }
    // The file checks above would miss a value changed only in memory, so a text, a switch and a
    // number are compared with the defaults as samples.
    EXPECT_EQ(settings.connection_type, defaults.connection_type);
    EXPECT_EQ(settings.chatWordWrap, defaults.chatWordWrap);
    EXPECT_EQ(settings.notifyScreenPosY, defaults.notifyScreenPosY);
    // Checked once after all the cancels: not one of them may have asked the owner for anything.
    EXPECT_TRUE(owner.take().empty());
}

// Each page as made from the default settings.
TEST_F(Pages, Screenshots) {
    for (const char* key : {"connection", "calls", "chat", "contacts", "fonts", "other", "sounds",
                            "history", "status", "notify", "avatars"}) {
        open(key);
        EXPECT_TRUE(screens.ui.matchesReference(std::string("settings-page-") + key));
        // Closes the page without storing, so the next picture is still made from the defaults.
        cancel();
    }
    open("calls");
    // Typing 9 reveals the hidden rows of the calls page, which otherwise has only rows 0 and 1.
    screens.ui.type(u"9");
    // Row 2 is the first revealed row and exists only after the 9, so the order of these two steps
    // matters.
    page().selectContent(2);
    EXPECT_TRUE(screens.ui.matchesReference("settings-page-calls-revealed"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
