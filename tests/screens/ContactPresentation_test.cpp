// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include <gtest/gtest.h>

#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "screens/ContactPresentation.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class ContactPresentation : public testing::Test {
  protected:
    ScreenFixture screens;
};

// The presence pictures by kind and show 0 to 7, one-line and two-line ids;
// 0 means no picture. Show 7 lies past every network's values.
struct KindRow {
    int kind;
    int oneLine[8];
    int twoLine[8];
};

const KindRow KindRows[] = {
    {KindConference, {171, 171, 171, 171, 171, 171, 171, 171}, {38, 38, 38, 38, 38, 38, 38, 38}},
    {KindGizmo, {159, 160, 158, 157, 160, 157, 0, 0}, {113, 114, 112, 111, 114, 111, 0, 0}},
    {KindIcq, {127, 128, 125, 124, 128, 126, 0, 0}, {81, 82, 79, 78, 82, 80, 0, 0}},
    {KindAim, {118, 119, 116, 115, 119, 117, 0, 0}, {72, 73, 70, 69, 73, 71, 0, 0}},
    {KindYahoo, {155, 156, 154, 153, 156, 153, 0, 0}, {109, 110, 108, 107, 110, 107, 0, 0}},
    {KindGTalk, {122, 123, 121, 120, 123, 120, 0, 0}, {76, 77, 75, 74, 77, 74, 0, 0}},
    {KindMobile, {148, 149, 147, 145, 146, 150, 148, 0}, {102, 103, 101, 99, 100, 104, 102, 0}},
    {KindPhone, {172, 172, 172, 172, 172, 172, 172, 172}, {31, 31, 31, 31, 31, 31, 31, 31}},
    {KindMsn, {137, 138, 136, 135, 138, 135, 0, 0}, {91, 92, 90, 89, 92, 89, 0, 0}},
    {KindSip, {173, 173, 173, 173, 173, 173, 173, 173}, {26, 26, 26, 26, 26, 26, 26, 26}},
    {KindJabber, {132, 133, 131, 129, 130, 134, 132, 0}, {86, 87, 85, 83, 84, 88, 86, 0}},
    {42, {132, 133, 131, 129, 130, 134, 132, 0}, {86, 87, 85, 83, 84, 88, 86, 0}},
};

Image* Expected(int id) {
    return id == 0 ? nullptr : GetImage(id);
}

TEST_F(ContactPresentation, IconForEveryKindAndShow) {
    for (const KindRow& row : KindRows) {
        for (int show = 0; show < 8; ++show) {
            auto contact = MakeContact("Ann", row.kind, show);
            SCOPED_TRACE(testing::Message() << "kind " << row.kind << " show " << show);
            // The image table has no tile for an away AIM contact (115, 69).
            bool inTable = !(row.kind == KindAim && show == ShowAway);
            if (row.oneLine[show] != 0 && inTable) {
                EXPECT_NE(GetImage(row.oneLine[show]), nullptr);
                EXPECT_NE(GetImage(row.twoLine[show]), nullptr);
            }
            // Through the toolkit's service, as tabs and captions ask for it.
            EXPECT_EQ(ContactIcon(contact.get(), 1), Expected(row.oneLine[show]));
            EXPECT_EQ(ContactIcon(contact.get(), 0), Expected(row.twoLine[show]));
        }
    }
    EXPECT_EQ(ContactIcon(nullptr, 1), nullptr);
}

TEST_F(ContactPresentation, RequestBeforeUnreadBeforePresence) {
    struct Case {
        bool request;
        int unread;
        int unreadRoom;
        int oneLine;
        int twoLine;
    } cases[] = {
        {true, 3, 2, 162, 4},  {true, 0, 0, 162, 4},   {false, 1, 0, 161, 5},
        {false, 0, 1, 161, 5}, {false, 0, 0, 129, 83},
    };
    for (const Case& c : cases) {
        auto contact = MakeContact("Ann", KindJabber, ShowAway);
        contact->subscriptionRequest = c.request;
        contact->unreadMessages = c.unread;
        contact->unreadRoomMessages = c.unreadRoom;
        EXPECT_EQ(ContactIcon(contact.get(), 1), GetImage(c.oneLine)) << c.oneLine;
        EXPECT_EQ(ContactIcon(contact.get(), 0), GetImage(c.twoLine)) << c.twoLine;
    }
    // A request shows even for a network without that show value.
    auto gizmo = MakeContact("Gil", KindGizmo, ShowInvisible);
    gizmo->subscriptionRequest = true;
    EXPECT_EQ(ContactIcon(gizmo.get(), 1), GetImage(162));
}

// Each contact's chat tab is its own: two contacts never share a tab id.
TEST_F(ContactPresentation, ChatTabsAreKnownByTheContactsJid) {
    RosterItemInfo ann;
    ann.jid = "ann@example.org";
    RosterItemInfo room;
    room.jid = "room@conference.example.org";
    room.kind = KindConference;
    EXPECT_EQ(ContactJid(&ann), String("ann@example.org"));
    EXPECT_EQ(ContactName(&ann), String("ann@example.org"));
    ann.name = "Ann";
    EXPECT_EQ(ContactName(&ann), String("Ann"));
    TabStrip strip;
    strip.addTab(String("Ann"), nullptr, &ann, 3, false);
    EXPECT_EQ(strip.indexOf(String("Room"), &room), -1);
    strip.addTab(String("Room"), nullptr, &room, 3, false);
    EXPECT_EQ(strip.indexOf(String("Room"), &room), 1);
    EXPECT_EQ(strip.indexOf(String("Ann"), &ann), 0);
}

TEST_F(ContactPresentation, KindIconsShowLabelsAndShowIcons) {
    const int kinds[][2] = {{1, 171}, {2, 168}, {3, 163}, {4, 164},  {5, 165},  {6, 167},
                            {7, 169}, {8, 172}, {9, 166}, {10, 173}, {-1, 174}, {0, 174}};
    for (const auto& [kind, image] : kinds) {
        EXPECT_EQ(ContactKindIcon(kind), GetImage(image)) << kind;
    }
    const int shows[][3] = {{0, 510, 0},  {1, 251, 1},  {2, 253, 2}, {3, 254, 3},
                            {4, 252, 66}, {5, 255, 67}, {6, 416, 0}};
    for (const auto& [show, text, image] : shows) {
        EXPECT_EQ(ShowLabel(show), GetLangString(text)) << show;
        EXPECT_FALSE(ShowLabel(show).isEmpty()) << show;
        EXPECT_EQ(ShowIcon(show), GetImage(image)) << show;
    }
    EXPECT_TRUE(ShowLabel(7).isEmpty());
    EXPECT_TRUE(ShowLabel(-1).isEmpty());
    EXPECT_EQ(ShowIcon(7), nullptr);
}

TEST_F(ContactPresentation, StatusLine) {
    struct Case {
        bool request;
        const char* status;
        int oneLine;
        String expected;
    } cases[] = {
        {true, "at lunch", 1, GetLangString(99)},
        {true, "", 0, GetLangString(99)},
        {false, "at lunch", 1, String("at lunch")},
        {false, "at lunch", 0, String("at lunch")},
        {false, "", 1, String()},
        {false, "", 0, GetLangString(251)},
    };
    for (const Case& c : cases) {
        auto contact = MakeContact("Ann", KindJabber, ShowAvailable, c.status);
        contact->subscriptionRequest = c.request;
        EXPECT_EQ(StatusLine(contact.get(), c.oneLine), c.expected) << c.status << c.oneLine;
    }
    EXPECT_TRUE(StatusLine(nullptr, 0).isEmpty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
