#include "data/RoomBookmark.h"

#include <gtest/gtest.h>

#include <map>

namespace {
namespace ZEL_TEST_FILE {

TEST(RoomBookmark, FoundWhateverTheCaseOfTheJid) {
    std::map<String, RoomBookmark> rooms;
    rooms["Lounge@Conference.Example.org"].nick = "lounge";
    rooms["клуб@conference.example.org"].nick = "club";
    rooms["talk@conference.example.org"].nick = "talk";
    struct Case {
        const char* jid;
        const char* nick;  // null: no bookmark
    } cases[] = {
        {"Lounge@Conference.Example.org", "lounge"},
        {"lounge@conference.example.org", "lounge"},
        {"клуб@Conference.Example.org", "club"},
        {"talk@conference.example.org", "talk"},
        {"TALK@CONFERENCE.EXAMPLE.ORG", "talk"},
        {"other@conference.example.org", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const RoomBookmark* found = FindRoomBookmark(rooms, String(c.jid));
        if (c.nick == nullptr) {
            EXPECT_EQ(found, nullptr) << c.jid;
        } else {
            ASSERT_NE(found, nullptr) << c.jid;
            EXPECT_EQ(found->nick, String(c.nick)) << c.jid;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
