/*
 * Pins down what a newly built Settings holds, how it adapts to a screen, the order and uniqueness
 * of the key table, and two text conversions: leading integers and braced GUIDs. The tests share
 * no state, so they can run in any order. Where a rule has many edges, a test walks a table of
 * cases and prints the input on failure, so the broken row can be told from its neighbours.
 */
#include <gtest/gtest.h>

#include <set>

#include "data/NetworkGuidText.h"
#include "data/Settings.h"
#include "data/SettingsKeys.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(SettingsValues, DefaultsBeforeLoading) {
    Settings s;
    EXPECT_EQ(s.connection_type, String("TCP socket"));
    EXPECT_EQ(s.language, String("en"));
    EXPECT_EQ(s.avatarHash, String("NOAVATAR"));
    EXPECT_EQ(s.codec, String("speex"));
    EXPECT_EQ(s.version, String("5.66.38"));
    EXPECT_EQ(s.accessPoint, -2);
    EXPECT_EQ(s.pingTimeout, 200000);
    EXPECT_EQ(s.volumePopup, 60);
    EXPECT_EQ(s.defaultFont, 8);
    EXPECT_TRUE(s.vibrateChat);
    EXPECT_FALSE(s.show_offline);
    EXPECT_FALSE(s.wideScroller);
    EXPECT_TRUE(s.username.isEmpty() && s.password.isEmpty() && s.cookie.isEmpty());
    // A default NetworkGuid is not all zeros: the NetworkGuidText test below shows it standing for
    // the Internet destination.
    EXPECT_TRUE(s.lastApn == NetworkGuid());
    EXPECT_TRUE(s.bookmarkedRooms.empty() && s.discoServers.empty() && s.usedWifi.empty());
}

TEST(SettingsValues, KeysAreUniqueAndNamedOnce) {
    std::set<std::string> names;
    for (const SettingKey& key : SettingKeys) {
        // insert().second is false when the name is already in the set, so a repeated key fails
        // here under its own name.
        EXPECT_TRUE(names.insert(key.name).second) << key.name;
    }
    // Both ends of the table are fixed: a key put before "username" or after "version" fails here.
    EXPECT_EQ(std::string(SettingKeys.front().name), "username");
    EXPECT_EQ(std::string(SettingKeys.back().name), "version");
}

TEST(SettingsValues, LargeScreenDefaults) {
    // The rows fit a limit of 600 on the longer side: 599x599 keeps font 8, while 600x320 and
    // 480x640 switch to 0. wideScroller is set just for 480x800, the one row that is both large
    // and touch.
    struct Case {
        int width, height;
        bool touch;
        int font;  // defaultFont and menuFont
        bool wideScroller;
    } cases[] = {
        {240, 320, true, 8, false},  {599, 599, true, 8, false}, {600, 320, false, 0, false},
        {480, 640, false, 0, false}, {480, 800, true, 0, true},
    };
    for (const Case& c : cases) {
        Settings s;
        s.applyScreenDefaults(c.width, c.height, c.touch);
        EXPECT_EQ(s.defaultFont, c.font) << c.width << "x" << c.height;
        EXPECT_EQ(s.menuFont, c.font) << c.width << "x" << c.height;
        // The roster and chat fonts stay at 8 in each case, even where the other two become 0.
        EXPECT_EQ(s.rosterFont, 8);
        EXPECT_EQ(s.chatFont, 8);
        EXPECT_EQ(s.wideScroller, c.wideScroller) << c.width << "x" << c.height;
    }
}

TEST(SettingsValues, LeadingInteger) {
    // Leading blanks are skipped, one sign is taken and reading stops at the first non-digit, so
    // "12abc" is 12 but "- 3" is 0. Too large values stop at the limit of the type instead of
    // wrapping: 5368709120 cut to 32 bits would be 1073741824, yet 2147483647 is expected.
    struct Case {
        const char* text;
        int32_t value;
        int64_t value64;
    } cases[] = {
        {"", 0, 0},
        {"42", 42, 42},
        {"-2", -2, -2},
        {"+7", 7, 7},
        {"  12", 12, 12},
        {"\t\r\n5", 5, 5},
        {"12abc", 12, 12},
        {"abc12", 0, 0},
        {"-", 0, 0},
        {"- 3", 0, 0},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483647, 2147483648},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-2147483649", INT32_MIN, -2147483649},
        {"5368709120", 2147483647, 5368709120},
        {"9223372036854775807", 2147483647, INT64_MAX},
        {"9223372036854775808", 2147483647, INT64_MAX},
        {"-9223372036854775808", INT32_MIN, INT64_MIN},
        {"99999999999999999999", 2147483647, INT64_MAX},
        {"-99999999999999999999", INT32_MIN, INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingInteger(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(LeadingInteger64(c.text), c.value64) << '"' << c.text << '"';
    }
}

TEST(SettingsValues, NetworkGuidText) {
    NetworkGuid internet;
    EXPECT_EQ(NetworkGuidText(internet), String("{436EF144-B4FB-4863-A041-8F905A62C572}"));
    // Lower and upper case digits are both read, while the text written back is all upper case.
    NetworkGuid other = NetworkGuidFromText("{01234567-89ab-cdef-0123-456789ABCDEF}");
    EXPECT_FALSE(other == internet);
    EXPECT_EQ(other.data1, 0x01234567u);
    EXPECT_EQ(other.data2, 0x89ABu);
    EXPECT_EQ(other.data4[7], 0xEFu);
    EXPECT_EQ(NetworkGuidText(other), String("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    EXPECT_TRUE(NetworkGuidFromText(NetworkGuidText(other)) == other);

    // Unreadable texts name the Internet destination.
    for (const char* bad :
         {"", "{}", "01234567-89ab-cdef-0123-456789abcdef",
          "{01234567-89ab-cdef-0123-456789abcdeg}", "{01234567+89ab-cdef-0123-456789abcdef}",
          "{01234567-89ab-cdef-0123-456789abcdef}x"}) {
        // Missing braces, a non-hex digit, a wrong separator and trailing text give no error, so a
        // caller can't tell a malformed text from a real Internet GUID.
        EXPECT_TRUE(NetworkGuidFromText(bad) == internet) << bad;
    }
    NetworkGuidLess less;
    EXPECT_TRUE(less(NetworkGuidFromText("{00000000-0000-0000-0000-000000000001}"),
                     NetworkGuidFromText("{00000000-0000-0000-0000-000000000002}")));
    // data1 outranks the closing bytes: FF at the end still sorts before 1 in the first group.
    EXPECT_TRUE(less(NetworkGuidFromText("{00000000-0000-0000-0000-0000000000FF}"),
                     NetworkGuidFromText("{00000001-0000-0000-0000-000000000000}")));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
