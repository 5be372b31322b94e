// support: foundation/FileSizeLimit
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/SettingsFile.h"
#include "data/SettingsKeys.h"
#include "data/SettingsText.h"
#include "foundation/Folders.h"
#include "tests/foundation/FileSizeLimit_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A fixed time handed to LoadSettingsFrom, so that a dateCounter filled in by a load can be
// compared exactly. It has the 16 characters that the process-wide load is later checked for,
// where the real clock leaves only the shape to test.
const String Now("2026-12-14 09:30");

// Every key as the file format defines it: name, kind, default, what a load
// does when the key is missing or empty, and for a number the values the
// pages offer and the code takes ("min..max", "min.." up to the largest of
// its bits, or codes "a|b|c"). Written out independently of the program's own table, which must
// agree with it row by row.
struct KeyRow {
    const char* name;
    // One of the words listed in KeyTableMatchesTheFileFormat. OtherValue and RangeBounds also
    // branch on it, so a new kind needs its own branch there or it is handled as plain text.
    const char* kind;
    const char* defaultText;
    // "kept" means that the value the Settings object held before the load survives, which is the
    // default only when the object was fresh. "cleared" empties it even when the default is not
    // empty: avatarHash starts as NOAVATAR and reads "" from a file that lacks it.
    const char* absent;
    // Stays "" for a key that is not a number. EveryNumericKeyLoadsInsideItsRange counts the rows
    // with a range and expects as many numeric keys in the program, so a numeric row left without
    // one fails there.
    const char* range = "";
};
// The order counts: the rows are compared with SettingKeys index by index, so a new key goes in at
// the same position in both. The index also feeds OtherValue, which derives a key's test value
// from it.
const KeyRow KeyRows[] = {
    {"username", "text", "", "cleared"},
    {"password", "secret text", "", "cleared"},
    {"phone", "text", "", "cleared"},
    {"cookie", "secret text", "", "cleared"},
    {"show_offline", "yes/no", "no", "kept"},
    {"account", "text", "", "cleared"},
    {"last_update", "integer", "0", "cleared", "0.."},
    {"volumePopup", "integer", "60", "kept", "0..100"},
    {"volumeChat", "integer", "0", "kept", "0..100"},
    {"vibrateChat", "yes/no", "yes", "kept"},
    {"vibratePopup", "yes/no", "no", "kept"},
    {"defaultFont", "integer", "8", "kept", "8|0|16"},
    {"rosterFont", "integer", "8", "kept", "8|0|16"},
    {"chatFont", "integer", "8", "kept", "8|0|16"},
    {"menuFont", "integer", "8", "kept", "8|0|16"},
    {"connection_type", "text", "TCP socket", "kept"},
    {"host", "text", "", "cleared"},
    {"port", "decimal text", "", "cleared", "1..65535"},
    {"sortStatus", "yes/no", "yes", "kept"},
    {"inCounter", "64-bit integer", "0", "0", "0.."},
    {"outCounter", "64-bit integer", "0", "0", "0.."},
    {"dateCounter", "text", "", "now"},
    {"mixChatTabs", "yes/no", "yes", "kept"},
    {"language", "text", "en", "kept"},
    {"chatWordWrap", "yes/no", "yes", "kept"},
    {"showGroups", "yes/no", "no", "kept"},
    {"showIMGroups", "yes/no", "yes", "kept"},
    {"defaultDir", "text", "", "kept"},
    {"fullScreen", "yes/no", "yes", "kept"},
    {"firstRun30016", "yes/no", "yes", "kept"},
    {"useSmiles", "yes/no", "yes", "kept"},
    {"pingTimeout", "integer", "200000", "kept", "20000..1200000"},
    {"pingType", "integer", "2", "kept", "1|2"},
    {"hideEditBox", "yes/no", "no", "kept"},
    {"sendTypingNotifications", "yes/no", "yes", "kept"},
    {"pageScroll", "yes/no", "yes", "kept"},
    {"compression", "yes/no", "no", "kept"},
    {"uncompressedInCounter", "64-bit integer", "0", "inCounter", "0.."},
    {"uncompressedOutCounter", "64-bit integer", "0", "outCounter", "0.."},
    {"showTabs", "yes/no", "yes", "kept"},
    {"showTabContacts", "yes/no", "yes", "kept"},
    {"showBackgroundImage", "yes/no", "yes", "kept"},
    {"msnUsername", "text", "", "cleared"},
    {"msnPassword", "secret text", "", "cleared"},
    {"icqUsername", "text", "", "cleared"},
    {"icqPassword", "secret text", "", "cleared"},
    {"yahooUsername", "text", "", "cleared"},
    {"yahooPassword", "secret text", "", "cleared"},
    {"aimUsername", "text", "", "cleared"},
    {"aimPassword", "secret text", "", "cleared"},
    {"codec", "text", "speex", "kept"},
    {"speexMode", "integer", "4", "kept", "0..5"},
    {"accessPoint", "integer", "-2", "kept", "-3..-1"},
    {"lastApn", "network GUID", "", "kept"},
    {"volumeIncomeCallRing", "integer", "80", "kept", "0..100"},
    {"syslogDebugNew2", "yes/no", "no", "kept"},
    {"numberOfLinesInEdit", "integer", "1", "kept", "1..3"},
    {"sendMessageByFire", "yes/no", "yes", "kept"},
    {"sendMessageByEnter", "yes/no", "yes", "kept"},
    {"hideSearchBoxNew", "yes/no", "yes", "kept"},
    {"chatTextAlignRight", "yes/no", "no", "kept"},
    {"lastStatus", "integer", "1", "kept", "0..6"},
    {"lastStatusText", "text", "", "cleared"},
    {"lastStatusPriority", "integer", "100", "kept", "-128..127"},
    {"msnEnable", "yes/no", "yes", "kept"},
    {"icqEnable", "yes/no", "yes", "kept"},
    {"yahooEnable", "yes/no", "yes", "kept"},
    {"aimEnable", "yes/no", "yes", "kept"},
    {"avatarHash", "text", "NOAVATAR", "cleared"},
    {"avatarHashDate", "text", "", "cleared"},
    {"avatarsEnable", "yes/no", "yes", "kept"},
    {"avatarsSize", "integer", "1", "kept", "0..2"},
    {"historyMessages", "integer", "20", "kept", "0..50"},
    {"historyWeeks", "integer", "4", "kept", "1..16"},
    {"historyEnable", "yes/no", "yes", "kept"},
    {"showMessageTime", "yes/no", "yes", "kept"},
    {"srvHost", "text", "", "cleared"},
    {"srvPort", "decimal text", "", "cleared", "1..65535"},
    {"uniqId", "text", "", "cleared"},
    {"specialEffects", "yes/no", "no", "kept"},
    {"systemApp", "yes/no", "yes", "kept"},
    {"showAvatarsLoadInfo", "yes/no", "yes", "kept"},
    {"useTLS", "yes/no", "no", "kept"},
    {"autoAwayEnable", "yes/no", "yes", "kept"},
    {"autoAwayTimeSec", "integer", "300", "kept", "60..3600"},
    {"autoAwayMessage", "text", "", "cleared"},
    {"showPhoneBook", "yes/no", "yes", "kept"},
    {"collapseMessageSize", "integer", "2", "kept", "0..3"},
    {"autoCollapseSize", "integer", "5", "kept", "0..10"},
    {"showNotifyScreen", "yes/no", "yes", "kept"},
    {"notifyScreenPosX", "integer", "10", "kept", "0..4095"},
    {"notifyScreenPosY", "integer", "3", "kept", "0..4095"},
    {"enablePopup", "yes/no", "yes", "kept"},
    {"showSendButton", "yes/no", "no", "kept"},
    {"wideScroller", "yes/no", "no", "kept"},
    {"fileTransferType", "text", "", "cleared"},
    {"version", "text", "5.66.38", "not read"},
};

// A file that does not exist reads as an empty string, because the unopened stream hands over no
// bytes. Callers for whom that matters check for it, as GoldenLayout does. Binary mode keeps the
// bytes as they are, NULs and line ends included.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a load on
// the next line sees all the bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Finds a key by walking the program's table, so the tests address keys by their name in the file
// and not by position.
const SettingKey& Key(const char* name) {
    for (const SettingKey& key : SettingKeys) {
        if (std::string(key.name) == name) {
            return key;
        }
    }
    // A fatal assertion can only be used in a function returning void, so this records the failure
    // and goes on. The first key is returned merely to give the caller a valid reference; the test
    // has failed by then.
    ADD_FAILURE() << "no key " << name;
    return SettingKeys.front();
}

// Turns a value of whatever kind into text, which lets one loop compare strings, numbers, yes/no
// values and GUIDs alike.
std::string Text(const Settings& s, const char* name) {
    return SettingText(s, Key(name)).toUtf8Bytes();
}

// The codes or the bounds of a row's range.
std::vector<int64_t> RangeCodes(const KeyRow& row) {
    // Splits at each bar: "8|0|16" gives "8" from position 0, "0" from 2 and "16" from 4, where no
    // further bar is found and the rest is taken. The order of the row is kept, since the table
    // test compares the codes in order. An empty range gives an empty list.
    std::vector<int64_t> codes;
    std::string text = row.range;
    for (size_t at = 0; at < text.size();) {
        size_t bar = text.find('|', at);
        codes.push_back(std::stoll(text.substr(at, bar - at)));
        at = bar == std::string::npos ? text.size() : bar + 1;
    }
    return codes;
}
void RangeBounds(const KeyRow& row, int64_t& min, int64_t& max) {
    // Needs a range with ".." in it, so callers sort out the "|" form first. In "-3..-1" the dots
    // stand at 2, giving -3 and -1; in "0.." nothing follows them, so the maximum is the largest
    // value of the kind, 64 bits for a "64-bit integer" and 32 otherwise.
    std::string text = row.range;
    size_t dots = text.find("..");
    const int64_t largest = std::string(row.kind) == "64-bit integer" ? INT64_MAX : INT32_MAX;
    min = std::stoll(text.substr(0, dots));
    max = dots + 2 == text.size() ? largest : std::stoll(text.substr(dots + 2));
}

// An integer the row's range holds that is not its default, near wish.
int64_t InRangeOtherThanDefault(const KeyRow& row, int64_t wish) {
    // For codes the first one that is not the default is taken and the wish is ignored: "8|0|16"
    // with default 8 gives 0, and "1|2" with default 2 gives 1.
    const int64_t fallback = std::stoll(row.defaultText);
    std::string range = row.range;
    if (range.find('|') != std::string::npos) {
        for (int64_t code : RangeCodes(row)) {
            if (code != fallback) {
                return code;
            }
        }
    }
    int64_t min = 0;
    int64_t max = 0;
    RangeBounds(row, min, max);
    // The clamp may land on the default, and then the value moves one step, down only if it
    // already stands at the maximum. With a wish of -1000, "0..100" and default 60 give 0, while
    // "1..3" and default 1 clamp to 1 and so give 2.
    int64_t value = std::clamp(wish, min, max);
    return value != fallback ? value : (value < max ? value + 1 : value - 1);
}

// A value of the row's kind that differs from its default and from the value
// of every other key, so that a mixed-up key shows.
String OtherValue(const KeyRow& row, int index) {
    std::string kind = row.kind;
    if (kind == "yes/no") {
        return std::string(row.defaultText) == "yes" ? "no" : "yes";
    }
    if (kind == "integer") {
        // The wish lies below the minimum of every integer row, the lowest being -128, so the
        // result is the low end of the range, or one above it where the low end is the default. A
        // value outside the range would come back changed from a load and break the round trip.
        return String() + static_cast<int>(InRangeOtherThanDefault(row, -1000 - index));
    }
    if (kind == "64-bit integer") {
        // More than 32 bits can hold, so a counter that passes through an int on its way shows.
        // The inCounter row has index 19 and gets 5000000019.
        return String(std::to_string(5'000'000'000 + index).c_str());
    }
    if (kind == "decimal text") {
        // Stays inside 1..65535, as a port outside it would load as empty. The port row has index
        // 17 and gets "1017".
        return String() + (1000 + index);
    }
    if (kind == "network GUID") {
        // The literal ends ten digits into the last group of twelve, so the number added must have
        // exactly two digits, which holds for an index up to 89. The lastApn row has index 53 and
        // ends in 63.
        return String("{0000ABCD-0000-0000-0000-0000000000") + (10 + index) + "}";
    }
    // Holds what a careless writer would spoil: a CR LF pair, the characters XML reserves, both
    // quotes, and characters of two and four bytes in UTF-8. The key's name at the end makes the
    // text unique. It stays far below 200 units, beyond which a load cuts the status texts.
    return String::fromUtf8Bytes("line 1\r\nline 2 <&'\"> \xC3\xBC \xF0\x9F\x98\x80 ") + row.name;
}

// Gives each test a folder of its own, so settings.txt, settings.key and the damaged copies of one
// test are not seen by the next.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose into this array, so it must be writable and not a
        // literal. If it fails, the fatal assertion ends SetUp and the test body does not run.
        char pattern[] = "/tmp/settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash is needed because path() simply appends the file name. The folder is
        // held twice, as std::string for the standard file functions and as String for the code
        // under test, and both must name the same place.
        dir_ = std::string(pattern) + "/";
        folder_ = String::fromUtf8Bytes(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return dir_ + name; }
    std::string settingsFile() const { return ReadFile(path("settings.txt")); }
    void writeSettings(const std::string& bytes) const { WriteFile(path("settings.txt"), bytes); }
    // Starts from fresh defaults, so a key with the "kept" rule reads as its default here. The
    // damage report is dropped; tests that need it, or that need values set before the load, call
    // LoadSettingsFrom themselves. A load of a damaged file may also write a copy of it into the
    // folder.
    Settings load() const {
        Settings s;
        LoadSettingsFrom(folder_, s, Now);
        return s;
    }

    std::string dir_;
    String folder_;
};

TEST_F(SettingsFileTest, KeyTableMatchesTheFileFormat) {
    // Both maps are read with at(), which throws for a value they lack. A kind or rule added to
    // the program therefore fails this test until it is listed here.
    const std::map<SettingKind, std::string> kinds = {{SettingKind::Text, "text"},
                                                      {SettingKind::Secret, "secret text"},
                                                      {SettingKind::YesNo, "yes/no"},
                                                      {SettingKind::Integer, "integer"},
                                                      {SettingKind::Integer64, "64-bit integer"},
                                                      {SettingKind::Guid, "network GUID"},
                                                      {SettingKind::Decimal, "decimal text"}};
    const std::map<WhenAbsent, std::string> rules = {{WhenAbsent::Cleared, "cleared"},
                                                     {WhenAbsent::Kept, "kept"},
                                                     {WhenAbsent::Zero, "0"},
                                                     {WhenAbsent::SameAsInCounter, "inCounter"},
                                                     {WhenAbsent::SameAsOutCounter, "outCounter"},
                                                     {WhenAbsent::Now, "now"},
                                                     {WhenAbsent::NotRead, "not read"}};
    // Fatal, because the loop below runs over the program's table and indexes KeyRows with the
    // same number. With unequal sizes it could read past the end of the rows.
    ASSERT_EQ(std::size(KeyRows), SettingKeys.size());
    Settings defaults;
    for (size_t i = 0; i < SettingKeys.size(); ++i) {
        const KeyRow& row = KeyRows[i];
        const SettingKey& key = SettingKeys[i];
        EXPECT_EQ(std::string(key.name), row.name) << "row " << i + 1;
        EXPECT_EQ(kinds.at(key.kind), row.kind) << row.name;
        EXPECT_EQ(rules.at(key.absent), row.absent) << row.name;
        std::string expected = row.defaultText;
        EXPECT_EQ(DefaultText(key).toUtf8Bytes(), expected) << row.name;
        // The two defaults differ for this kind: the key's default text is empty, while a fresh
        // Settings object holds this GUID. A lastApn that cannot be parsed also loads as this
        // GUID, as ReadingValues checks.
        if (key.kind == SettingKind::Guid && expected.empty()) {
            expected = "{436EF144-B4FB-4863-A041-8F905A62C572}";
        }
        EXPECT_EQ(Text(defaults, row.name), expected) << row.name;
        if (std::string(row.range).empty()) {
            EXPECT_FALSE(key.range.bounded()) << row.name;
        } else if (std::string(row.range).find('|') != std::string::npos) {
            // Compared as lists, so the program must hold the codes in the row's order as well as
            // the same set.
            EXPECT_EQ(std::vector<int64_t>(key.range.codes.begin(), key.range.codes.end()),
                      RangeCodes(row))
                << row.name;
        } else {
            int64_t min = 0;
            int64_t max = 0;
            RangeBounds(row, min, max);
            // A range is either codes or bounds. The minimum and maximum are meaningful only while
            // the list of codes is empty.
            EXPECT_TRUE(key.range.codes.empty()) << row.name;
            EXPECT_EQ(key.range.min, min) << row.name;
            EXPECT_EQ(key.range.max, max) << row.name;
        }
    }
}

TEST_F(SettingsFileTest, EveryKeyRoundTrips) {
    // Every key gets a value other than its default before the save, so a key that is not written
    // or not read comes back as its default or empty and is noticed.
    Settings saved;
    for (size_t i = 0; i < std::size(KeyRows); ++i) {
        AssignSetting(saved, Key(KeyRows[i].name), OtherValue(KeyRows[i], static_cast<int>(i)));
    }
    ASSERT_TRUE(SaveSettingsTo(folder_, saved));
    Settings loaded = load();
    for (const KeyRow& row : KeyRows) {
        // This is the version key: whatever the file says, a load leaves the program's own version
        // in place, so a changed one must not come back.
        if (std::string(row.absent) == "not read") {
            EXPECT_EQ(Text(loaded, row.name), row.defaultText) << row.name;
        } else {
            // Compared with the text of the saved object and not with OtherValue, so the test asks
            // only whether the file preserves what the settings held.
            EXPECT_EQ(Text(loaded, row.name), Text(saved, row.name)) << row.name;
        }
    }
    // Secrets never reach the file in the clear.
    std::string file = settingsFile();
    for (const KeyRow& row : KeyRows) {
        if (std::string(row.kind) == "secret text") {
            EXPECT_EQ(file.find(std::string("line 2 <&'\"> \xC3\xBC \xF0\x9F\x98\x80 ") + row.name),
                      std::string::npos)
                << row.name;
        }
    }
}

// A missing key and a key written empty follow the key's absent rule.
TEST_F(SettingsFileTest, MissingAndEmptyKeysFollowTheirRule) {
    Settings before;
    for (size_t i = 0; i < std::size(KeyRows); ++i) {
        // Values other than the defaults are needed to tell the rules apart: with defaults, "kept"
        // could not be told from "reset to the default".
        AssignSetting(before, Key(KeyRows[i].name), OtherValue(KeyRows[i], static_cast<int>(i)));
    }
    // The second file names every key with an empty value. Together with the file that has no
    // attributes, it shows that absent and empty are treated the same.
    std::string allEmpty = "<settings ";
    for (const KeyRow& row : KeyRows) {
        allEmpty += std::string(" ") + row.name + "=''";
    }
    allEmpty += " ></settings>";
    for (const std::string& file : {std::string("<settings  ></settings>"), allEmpty}) {
        writeSettings(file);
        Settings s;
        for (const KeyRow& row : KeyRows) {
            // Each file gets an object that is filled again, since the load before it has already
            // cleared some of the values.
            AssignSetting(s, Key(row.name), SettingText(before, Key(row.name)));
        }
        LoadSettingsFrom(folder_, s, Now);
        for (const KeyRow& row : KeyRows) {
            std::string rule = row.absent;
            std::string kind = row.kind;
            std::string expected;
            if (rule == "cleared" || rule == "0" || rule == "inCounter" || rule == "outCounter") {
                // A cleared number reads "0" and a cleared text is empty. The uncompressed
                // counters copy inCounter and outCounter, which are missing or empty here too and
                // so are 0. A port is "decimal text", does not end in "integer", and therefore is
                // expected to be empty.
                expected = kind.ends_with("integer") ? "0" : "";
            } else if (rule == "now") {
                expected = Now.toUtf8Bytes();
            } else {
                // Covers "kept" and "not read": the object's earlier value stays in both cases,
                // even for the version.
                expected = Text(before, row.name);
            }
            // The first 20 characters are enough to tell the two files apart, since one closes its
            // tag there and the other goes on with username.
            EXPECT_EQ(Text(s, row.name), expected) << row.name << " in " << file.substr(0, 20);
        }
    }
}

TEST_F(SettingsFileTest, NoFileOrAnEmptyFileKeepsEveryDefault) {
    // The pass without a file must come first, as the second pass creates settings.txt.
    for (bool empty : {false, true}) {
        if (empty) {
            writeSettings("");
        }
        Settings s = load();
        EXPECT_EQ(s.connection_type, String("TCP socket"));
        EXPECT_EQ(s.language, String("en"));
        // The absent rules do not apply when there is nothing to read. Here avatarHash and
        // dateCounter keep their defaults, while a file with an empty settings tag would clear the
        // first and set the second to the time of the load.
        EXPECT_EQ(s.avatarHash, String("NOAVATAR"));
        EXPECT_EQ(s.accessPoint, -2);
        EXPECT_EQ(s.pingTimeout, 200000);
        EXPECT_TRUE(s.dateCounter.isEmpty());
    }
}

// Cases on single values, each a file holding a few attributes and the value
// it must give.
TEST_F(SettingsFileTest, ReadingValues) {
    // A status text is cut to 200 units on load, a pair kept whole.
    const std::string x200(200, 'x');
    // These strings have names because the cases below hold only pointers into them; they must
    // live until the loop is done.
    const std::string longStatus = "lastStatusText='" + std::string(250, 'x') + "'";
    const std::string longAway = "autoAwayMessage='" + x200 + "yz'";
    // 199 letters and a character of two units make 201. A cut at 200 would split the pair, so the
    // whole pair goes and 199 letters remain. The expected text is x200 from its second letter on,
    // which is 199 letters as well.
    const std::string pairAtTheBound = "lastStatusText='" + std::string(199, 'x') + "\U0001F600'";
    // The cases fix how lenient each kind is. An integer skips leading blanks and stops at the
    // first other character, so "60000ms" is 60000, but a port must be digits throughout or it
    // reads as empty. A yes/no value is yes only for exactly "yes"; other text is no, and an empty
    // value keeps the default. Of two equal attributes the first counts.
    struct Case {
        const char* attributes;
        const char* key;
        const char* expected;
    } cases[] = {
        {"username='me@x'", "avatarHash", ""},  // cleared, not "NOAVATAR"
        {"username='me@x'", "username", "me@x"},
        {"username='me@x'", "dateCounter", "2026-12-14 09:30"},
        {"inCounter='500'", "uncompressedInCounter", "500"},
        {"outCounter='9' uncompressedOutCounter='12'", "uncompressedOutCounter", "12"},
        {"language=''", "language", "en"},
        {"host='h'", "connection_type", "TCP socket"},
        {"connection_type='SSL socket'", "host", ""},
        {"accessPoint='-2'", "accessPoint", "-2"},
        {"accessPoint='abc'", "accessPoint", "-1"},  // 0, brought into its range
        {"port='5222'", "port", "5222"},
        {"port='99999999'", "port", ""},
        {"port='-1'", "port", ""},
        {"port='5222x'", "port", ""},
        {"port=' 5222'", "port", ""},
        {"port='0'", "port", ""},
        {"srvPort='65535'", "srvPort", "65535"},
        {"srvPort='65536'", "srvPort", ""},
        {"pingType='1'", "pingType", "1"},
        {"pingType='7'", "pingType", "2"},
        {"pingTimeout='60000ms'", "pingTimeout", "60000"},
        {"pingTimeout=' 42000'", "pingTimeout", "42000"},
        {"showSendButton='yes'", "showSendButton", "yes"},
        {"vibrateChat='no'", "vibrateChat", "no"},
        {"vibrateChat='YES'", "vibrateChat", "no"},
        {"vibrateChat='true'", "vibrateChat", "no"},
        {"vibrateChat=''", "vibrateChat", "yes"},
        {"version='1.0'", "version", "5.66.38"},
        {"lastApn='{00000000-0000-0000-0000-000000000001}'", "lastApn",
         "{00000000-0000-0000-0000-000000000001}"},
        {"lastApn='garbage'", "lastApn", "{436EF144-B4FB-4863-A041-8F905A62C572}"},
        {"username='a&amp;b&lt;&gt;&quot;&apos;'", "username", "a&b<>\"'"},
        {"username=\"double\"", "username", "double"},
        {"username='first' username='second'", "username", "first"},
        {"futureKey='x' username='u' anotherNewOne='y'", "username", "u"},
        {"fileTransferType='socks5'", "fileTransferType", "socks5"},
        {longStatus.c_str(), "lastStatusText", x200.c_str()},
        {longAway.c_str(), "autoAwayMessage", x200.c_str()},
        {pairAtTheBound.c_str(), "lastStatusText", x200.c_str() + 1},
    };
    for (const Case& c : cases) {
        // The file is replaced and loaded into fresh settings for each case, so no case depends on
        // one before it.
        writeSettings(std::string("<settings  ") + c.attributes + " ></settings>");
        EXPECT_EQ(Text(load(), c.key), c.expected) << c.attributes;
    }
}

// Byte totals pass 2 GiB on a busy account: all four keep every bit through
// a load and a save, and a value an older file wrote in 32 bits reads as it
// stands. Damaged numbers read as any integer key reads them, and a total
// is never below 0.
TEST_F(SettingsFileTest, TrafficTotalsKeepSixtyFourBits) {
    // 2147483648 is the first value past a signed 32-bit number. 5368709120 needs 33 bits and
    // would shrink to 1073741824 if only the low 32 were kept. Twenty nines exceed 64 bits and
    // stop at the largest value instead of wrapping round.
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", int64_t{1} << 31},
        {"5368709120", int64_t{5} << 30},
        {"123456", 123456},
        {"-7", 0},
        {"12kB", 12},
        {"abc", 0},
        {"99999999999999999999", INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value = std::string("='") + c.text + "'";
        // All four counters are written out, so that none takes its value from another through the
        // absent rule.
        writeSettings("<settings  inCounter" + value + " outCounter" + value +
                      " uncompressedInCounter" + value + " uncompressedOutCounter" + value +
                      " ></settings>");
        Settings s = load();
        ASSERT_TRUE(SaveSettingsTo(folder_, s));
        // Looks at the text of the file as well, since a writer and a reader with the same mistake
        // would still agree with each other.
        EXPECT_NE(settingsFile().find(" inCounter='" + std::to_string(c.value) + "'"),
                  std::string::npos);
        Settings again = load();
        for (const Settings* loaded : {&s, &again}) {
            EXPECT_EQ(loaded->inCounter, c.value);
            EXPECT_EQ(loaded->outCounter, c.value);
            EXPECT_EQ(loaded->uncompressedInCounter, c.value);
            EXPECT_EQ(loaded->uncompressedOutCounter, c.value);
        }
    }
}

// Every numeric key has its range in the key table, its default lies in it,
// and whatever number or text the file holds for it loads inside it.
TEST_F(SettingsFileTest, EveryNumericKeyLoadsInsideItsRange) {
    // Reaches past 64 bits and past 32 bits on both sides, one past the largest port, and takes in
    // text, digits followed by text, and a sign without digits.
    const char* hostile[] = {"-99999999999999999999",
                             "-2147483649",
                             "-1",
                             "0",
                             "1",
                             "4096",
                             "65536",
                             "99999999",
                             "2147483648",
                             "99999999999999999999",
                             "abc",
                             "12abc",
                             "-"};
    // Compared at the end with the number of rows that have a range. Without that check, a key
    // that IsNumericSetting wrongly leaves out would just be skipped by the loop.
    int numeric = 0;
    for (const SettingKey& key : SettingKeys) {
        if (!IsNumericSetting(key)) {
            EXPECT_FALSE(key.range.bounded()) << key.name;
            continue;
        }
        ++numeric;
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(key.range.bounded());
        // A plain integer setting must fit in 32 bits, so its bounds may not exceed them. This
        // does not apply to a key with codes, whose bounds are not used.
        if (key.kind == SettingKind::Integer && key.range.codes.empty()) {
            EXPECT_GE(key.range.min, INT32_MIN);
            EXPECT_LE(key.range.max, INT32_MAX);
        }
        const SettingRange& range = key.range;
        // Judges a loaded value by the program's own range, which KeyTableMatchesTheFileFormat
        // compares with the rows. Text that is no number makes stoll throw and so fails the test;
        // only a port may be empty.
        auto inside = [&](const std::string& text) {
            if (key.kind == SettingKind::Decimal && text.empty()) {
                return true;  // no number: the default port
            }
            const int64_t value = std::stoll(text);
            if (!range.codes.empty()) {
                return std::find(range.codes.begin(), range.codes.end(), value) !=
                       range.codes.end();
            }
            return value >= range.min && value <= range.max;
        };
        const std::string fallback = DefaultText(key).toUtf8Bytes();
        EXPECT_TRUE(inside(fallback)) << "default " << fallback;
        for (const char* text : hostile) {
            writeSettings(std::string("<settings  ") + key.name + "='" + text + "' ></settings>");
            const std::string loaded = Text(load(), key.name);
            EXPECT_TRUE(inside(loaded)) << text << " loaded as " << loaded;
        }
    }
    EXPECT_EQ(numeric, std::count_if(std::begin(KeyRows), std::end(KeyRows),
                                     [](const KeyRow& row) { return *row.range != '\0'; }));
}

// Compares the whole file byte by byte, so a change to key order, spacing or escaping shows, and
// an intended one needs the golden file changed with it. The date is set by hand, and no secret is
// set, because sealed text depends on the key in the temporary folder.
TEST_F(SettingsFileTest, GoldenLayout) {
    Settings s;
    s.username = "me@example.org";
    s.dateCounter = "2009-03-04 07:05";
    RoomBookmark room;
    room.room = "lobby";
    room.host = "conference.example.org";
    room.nick = "me";
    room.descr = "Tea & talk";
    room.connect = true;
    s.bookmarkedRooms["lobby@conference.example.org"] = room;
    s.discoServers["example.org"] = String();
    s.usedWifi[NetworkGuidFromText("{01234567-89AB-CDEF-0123-456789ABCDEF}")] =
        DateTime::FromSeconds(1236150309);
    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    std::string golden = ReadFile(std::string(ZEL_SOURCE_DIR) + "/tests/data/settings_golden.txt");
    // A missing golden file reads as empty, and this reports it before the comparison prints a
    // whole settings file as the difference.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(settingsFile(), golden);
}

TEST_F(SettingsFileTest, EmptyListsAndTheEnds) {
    ASSERT_TRUE(SaveSettingsTo(folder_, Settings()));
    std::string file = settingsFile();
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // how the file begins.
    EXPECT_EQ(file.rfind("<settings  username='", 0), 0u);
    EXPECT_NE(file.find("' ><rooms></rooms><disco-servers></disco-servers><usedWifi></usedWifi>"
                        "<usedGprs></usedGprs></settings>"),
              std::string::npos);
    // The closing tag has 11 characters, so nothing may follow it, not even a line end.
    EXPECT_EQ(file.substr(file.size() - 11), "</settings>");
    EXPECT_EQ(file.find('\n'), std::string::npos);

    // Settings and key are readable and writable by their owner alone. The key needs this as much
    // as the file, since it opens the sealed secrets there.
    struct stat st;
    ASSERT_EQ(stat(path("settings.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path("settings.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A save goes through settings.tmp, which must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path("settings.tmp")));
}

TEST_F(SettingsFileTest, OlderFileWithPlainSecrets) {
    // Secrets without the "sealed:" mark are taken as they stand, so a file from before sealing
    // still loads. The next save seals them, the password of a room included.
    writeSettings(
        "<settings  username='me' password='hunter2' cookie='DQAAAtoken' icqPassword='p&amp;q' >"
        "<rooms><item room='r'  host='c.x'  password='roompw' /></rooms></settings>");
    Settings s = load();
    EXPECT_EQ(s.password, String("hunter2"));
    EXPECT_EQ(s.cookie, String("DQAAAtoken"));
    EXPECT_EQ(s.icqPassword, String("p&q"));
    EXPECT_EQ(s.bookmarkedRooms["r@c.x"].password, String("roompw"));

    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    std::string file = settingsFile();
    // The third secret is searched for in its escaped form, as that is how it would stand in the
    // file if it were written in the clear.
    for (const char* plain : {"hunter2", "DQAAAtoken", "p&amp;q", "roompw"}) {
        EXPECT_EQ(file.find(plain), std::string::npos) << plain;
    }
    EXPECT_NE(file.find("password='sealed:"), std::string::npos);
    Settings again = load();
    EXPECT_EQ(again.password, String("hunter2"));
    EXPECT_EQ(again.cookie, String("DQAAAtoken"));
    EXPECT_EQ(again.icqPassword, String("p&q"));
    EXPECT_EQ(again.bookmarkedRooms["r@c.x"].password, String("roompw"));
}

TEST_F(SettingsFileTest, SecretsThatCannotBeOpenedReadEmpty) {
    Settings s;
    s.password = "hunter2";
    s.cookie = "token";
    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    std::string file = settingsFile();

    // Changed: one letter of the protected password flipped.
    std::string changed = file;
    // The searched text is 17 characters long, so this is the fourth character of the sealed text,
    // past the mark. The next line picks a letter that differs from the one there, whatever it is.
    size_t at = changed.find("password='sealed:") + 20;
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    writeSettings(changed);
    Settings loaded = load();
    EXPECT_TRUE(loaded.password.isEmpty());
    // Each secret is sealed on its own, so damage to one leaves the others readable.
    EXPECT_EQ(loaded.cookie, String("token"));

    // Another user's key: nothing opens.
    writeSettings(file);
    // The unchanged file was put back first, so that the missing key is the only reason why
    // nothing opens.
    std::filesystem::remove(path("settings.key"));
    loaded = load();
    EXPECT_TRUE(loaded.password.isEmpty());
    EXPECT_TRUE(loaded.cookie.isEmpty());
}

TEST_F(SettingsFileTest, Collections) {
    // Mixes repeated, empty and incomplete items. Within a list the element's name is not looked
    // at: the "other" element counts as a room and, having the same room and host as the first,
    // replaces it.
    writeSettings(
        "<settings  username='u' ><rooms>"
        "<item room='a'  host='h'  nick='one'  connect='yes'  popup='YES' />"
        "<item room='b'  host='h'  showJoinedAndLeft='no'  showAvatars='yes' />"
        "<other room='a'  host='h'  nick='two' />"
        "<item room='c'  host='h'  showJoinedAndLeft=''  showAvatars='' />"
        "</rooms><disco-servers><item host='x.org'/><item host=''/><item host='x.org'/><item "
        "host='a.org'/>"
        "</disco-servers><usedWifi>"
        "<item uid='{00000000-0000-0000-0000-000000000002}' lastConnect='100'/>"
        "<item uid='{00000000-0000-0000-0000-000000000001}' lastConnect='50'/>"
        "<item uid='{00000000-0000-0000-0000-000000000002}' lastConnect='200'/>"
        "</usedWifi><usedGprs><item uid='' /></usedGprs></settings>");
    Settings s = load();
    // Fatal and ahead of the lookups, since the index operator adds a room that is not there and
    // would hide that it was never read.
    ASSERT_EQ(s.bookmarkedRooms.size(), 3u);
    const RoomBookmark& a = s.bookmarkedRooms["a@h"];
    EXPECT_EQ(a.nick, String("two"));  // the later item of the same key wins
    EXPECT_FALSE(a.connect);           // whole item replaced: no connect there
    const RoomBookmark& b = s.bookmarkedRooms["b@h"];
    // An absent flag and an explicit "no" both give false here.
    EXPECT_FALSE(b.connect || b.popup || b.showJoinedAndLeft);
    EXPECT_TRUE(b.showAvatars);
    const RoomBookmark& c = s.bookmarkedRooms["c@h"];
    // An empty value falls back to the default of each flag, which is yes for showJoinedAndLeft
    // and no for showAvatars.
    EXPECT_TRUE(c.showJoinedAndLeft);
    EXPECT_FALSE(c.showAvatars);

    // Four items leave two servers: the empty host is dropped and the repeated x.org counts once.
    // The map is sorted, so a.org comes first although it was written last.
    EXPECT_EQ(s.discoServers.size(), 2u);
    EXPECT_EQ(s.discoServers.begin()->first, String("a.org"));

    // The GUID ending in 2 appears with 100 and then 200, and the later item wins. The first entry
    // is the GUID ending in 1, with 50.
    ASSERT_EQ(s.usedWifi.size(), 2u);
    EXPECT_EQ(s.usedWifi.begin()->second.seconds(), 50);
    EXPECT_EQ(s.usedWifi.rbegin()->second.seconds(), 200);
    ASSERT_EQ(s.usedGprs.size(), 1u);
    // Unlike an empty host, an empty uid is not dropped: it becomes the default GUID, and the
    // missing lastConnect reads as 0.
    EXPECT_TRUE(s.usedGprs.begin()->first == NetworkGuid());
    EXPECT_EQ(s.usedGprs.begin()->second.seconds(), 0);

    // Written back in key and GUID order, and read back the same.
    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    std::string file = settingsFile();
    EXPECT_LT(file.find("room='a'"), file.find("room='b'"));
    EXPECT_LT(file.find("-000000000001}' lastConnect='50'"),
              file.find("-000000000002}' lastConnect='200'"));
    Settings again = load();
    EXPECT_EQ(again.bookmarkedRooms.size(), 3u);
    EXPECT_EQ(again.discoServers.size(), 2u);
    EXPECT_EQ(again.usedWifi, s.usedWifi);
    EXPECT_EQ(RoomsToVector(again.bookmarkedRooms).front().nick, String("two"));
}

// A file written by a later version: new keys, new lists and new item
// attributes are passed over, and the next save writes this version's file.
TEST_F(SettingsFileTest, FileFromALaterVersion) {
    // The unknown list stands ahead of the rooms, so the reader has to get past all of it to find
    // them.
    writeSettings(
        "<settings  username='me'  themeColor='#123456'  language='de'  version='9.0.0' >"
        "<pinned><item jid='a@b'/></pinned><rooms><item room='r'  host='h'  colour='red'  nick='n' "
        "/></rooms>"
        "<disco-servers><item host='d' port='5269'/></disco-servers></settings>");
    Settings s = load();
    EXPECT_EQ(s.username, String("me"));
    EXPECT_EQ(s.language, String("de"));
    EXPECT_EQ(s.bookmarkedRooms["r@h"].nick, String("n"));
    EXPECT_EQ(s.discoServers.count("d"), 1u);

    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    std::string file = settingsFile();
    // What this version does not know is lost on its first save, and the later version number
    // gives way to its own.
    for (const char* gone : {"themeColor", "pinned", "colour", "5269", "9.0.0"}) {
        EXPECT_EQ(file.find(gone), std::string::npos) << gone;
    }
    EXPECT_NE(file.find("version='5.66.38'"), std::string::npos);
}

TEST_F(SettingsFileTest, ScreenDefaultsGiveWayToTheFile) {
    writeSettings("<settings  defaultFont='16' ></settings>");
    Settings s;
    // The order matters: the screen's defaults go in first and the file is laid over them.
    // defaultFont comes from the file, while menuFont, which the file lacks, keeps the 0 set here
    // and not the usual 8.
    s.applyScreenDefaults(480, 800, true);
    LoadSettingsFrom(folder_, s, Now);
    EXPECT_EQ(s.defaultFont, 16);
    EXPECT_EQ(s.menuFont, 0);
    EXPECT_TRUE(s.wideScroller);
}

// Every cut of a full file, and other damage, loads without harm; what is
// still there is read.
TEST_F(SettingsFileTest, DamagedFiles) {
    Settings full;
    full.username = "me";
    full.password = "pw";
    full.bookmarkedRooms["r@h"].room = "r";
    full.discoServers["d"] = String();
    full.usedGprs[NetworkGuid()] = DateTime::FromSeconds(5);
    ASSERT_TRUE(SaveSettingsTo(folder_, full));
    std::string file = settingsFile();
    // Steps of 7 keep the number of loads down while the cuts still fall in names, values, tags
    // and lists.
    for (size_t cut = 0; cut < file.size(); cut += 7) {
        writeSettings(file.substr(0, cut));
        Settings s = load();
        // phone follows username and password in the key order, so a cut beyond it leaves both of
        // them complete.
        if (cut > file.find("phone=")) {
            EXPECT_EQ(s.username, String("me")) << cut;
            EXPECT_EQ(s.password, String("pw")) << cut;
        }
    }
    // The text with a NUL in it is given its length of 27, as it would otherwise end after three
    // bytes. None of these files sets a language, so its default must survive every one of them.
    for (const std::string& damaged :
         {std::string("garbage"), std::string("<settings"),
          std::string("<settings username='unterminated"),
          std::string("\xFF\xFE<\0settings\x80\xC3 username='a'", 27), std::string("<<<>>>'''==="),
          std::string("<settings  username='u' ><rooms><item room='x"),
          std::string("<!-- x --><?pi?>"),
          std::string(
              "<settings  username='u' ><rooms/><usedWifi><item/></usedWifi></settings>")}) {
        writeSettings(damaged);
        Settings s = load();
        EXPECT_EQ(s.language, String("en"));
    }
}

// Damage that stored settings meet, each loaded and then saved as the client
// does at every start: nothing stored is lost. What is still read stays; a
// file that did not read cleanly to its end is kept as it was beside the new
// one; a secret that cannot be opened keeps its sealed text through every
// save (and opens again once its key is back), while a secret typed anew is
// sealed under a new key; a value outside its range comes back inside it.
// Each load tells the damage it found.
TEST_F(SettingsFileTest, DamageLosesNothingStored) {
    Settings stored;
    stored.username = "me";
    stored.password = "pw";
    stored.cookie = "token";
    stored.icqPassword = "icq";
    stored.pingTimeout = 60000;
    stored.chatFont = 16;
    stored.autoAwayMessage = "back soon";
    RoomBookmark& room = stored.bookmarkedRooms["r@h"];
    room.room = "r";
    room.host = "h";
    room.password = "roompw";
    std::string random(3000, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps round by definition.
    unsigned seed = 7;
    for (char& c : random) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    struct Case {
        const char* name;
        // Changes the contents of settings.txt and settings.key in memory; the loop writes both
        // back before it loads.
        std::function<void(std::string& file, std::string& key)> damage;
        bool fileDamaged;
        bool secretsDamaged;
        // Empty where nothing usable is left. A cut 12 characters into "username='me'" leaves the
        // value without its closing quote, and such a value is not taken.
        const char* username;  // as loaded
        // Whether the account password still opens. It stands ahead of pingTimeout in the file, so
        // a cut or an insertion there leaves it readable.
        bool secretsRead;
    } cases[] = {
        {"file cut after the secrets",
         [](std::string& file, std::string&) { file.resize(file.find(" pingTimeout=")); }, true,
         false, "me", true},
        {"file cut in its first key",
         [](std::string& file, std::string&) { file.resize(file.find("username='") + 12); }, true,
         false, "", false},
        {"random bytes", [&](std::string& file, std::string&) { file = random; }, true, false, "",
         false},
        // Two files put together: the first value counts, the second must not
        // go unseen.
        {"username twice",
         [](std::string& file, std::string&) {
             file.insert(file.find(" pingTimeout="), " username='other'");
         },
         true, false, "me", true},
        {"password twice",
         [](std::string& file, std::string&) {
             file.insert(file.find(" pingTimeout="), " password='other'");
         },
         true, false, "me", true},
        {"password twice in a room",
         [](std::string& file, std::string&) {
             // Goes in directly after the five characters of "<item", so it stands ahead of the
             // room's own password. The case asks that a repeat inside a list item is reported
             // too.
             file.insert(file.find("<item") + 5, " password='other' ");
         },
         true, false, "me", true},
        {"NUL in the middle",
         [](std::string& file, std::string&) { file[file.find(" pingTimeout=")] = '\0'; }, true,
         false, "me", true},
        {"short key", [](std::string&, std::string& key) { key.resize(10); }, false, true, "me",
         false},
        {"key of another", [&](std::string&, std::string& key) { key = random.substr(0, 32); },
         false, true, "me", false},
        {"values out of range",
         [](std::string& file, std::string&) {
             // The names include the values as saved, two of which are defaults. If such a default
             // changes, the text is not found and replace throws, so the case cannot pass without
             // doing its damage.
             for (auto [name, bad] : {std::pair{"pingTimeout='60000'", "pingTimeout='-5'"},
                                      std::pair{"chatFont='16'", "chatFont='2147483647'"},
                                      std::pair{"volumeChat='0'", "volumeChat='1000'"},
                                      std::pair{"historyWeeks='4'", "historyWeeks='0'"}}) {
                 file.replace(file.find(name), std::string(name).size(), bad);
             }
         },
         false, false, "me", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in an empty folder, or the damaged copies and the key of the case
        // before would decide its outcome.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        ASSERT_TRUE(SaveSettingsTo(folder_, stored));
        const std::string whole = settingsFile();
        const std::string goodKey = ReadFile(path("settings.key"));
        std::string file = whole;
        std::string key = goodKey;
        c.damage(file, key);
        writeSettings(file);
        WriteFile(path("settings.key"), key);

        Settings loaded;
        const SettingsDamage damage = LoadSettingsFrom(folder_, loaded, Now);
        EXPECT_EQ(damage.file, c.fileDamaged);
        EXPECT_EQ(damage.secrets, c.secretsDamaged);
        EXPECT_EQ(loaded.username, String(c.username));
        EXPECT_EQ(loaded.password, String(c.secretsRead ? "pw" : ""));
        // Only damage to the file makes a copy of it. A wrong key leaves settings.txt as it is,
        // and values out of range are not reported as damage.
        EXPECT_EQ(std::filesystem::exists(path("settings.txt.damaged")), c.fileDamaged);
        EXPECT_EQ(damage.copy, String(c.fileDamaged ? "settings.txt.damaged" : ""));
        // Out-of-range values come back inside their ranges.
        if (std::string(c.name) == "values out of range") {
            // Bounds pull to the nearest end, so -5 becomes 20000, 1000 becomes 100 and 0 becomes
            // 1. A number that is not among the codes gives the default and not the nearest code:
            // 2147483647 becomes 8, although 16 is closer.
            EXPECT_EQ(loaded.pingTimeout, 20000);
            EXPECT_EQ(loaded.chatFont, 8);
            EXPECT_EQ(loaded.volumeChat, 100);
            EXPECT_EQ(loaded.historyWeeks, 1);
            EXPECT_EQ(loaded.autoAwayMessage, String("back soon"));
        }

        // The start's save, a new secret typed, a second save.
        ASSERT_TRUE(SaveSettingsTo(folder_, loaded));
        loaded.aimPassword = "typed";
        ASSERT_TRUE(SaveSettingsTo(folder_, loaded));
        Settings again;
        const SettingsDamage later = LoadSettingsFrom(folder_, again, Now);
        EXPECT_FALSE(later.file);
        EXPECT_EQ(again.aimPassword, String("typed"));
        EXPECT_EQ(again.password, loaded.password);
        if (c.fileDamaged) {
            // The copy must match the damaged bytes exactly, even after two saves have written new
            // settings.
            EXPECT_EQ(ReadFile(path("settings.txt.damaged")), file);
        }
        if (c.secretsDamaged) {
            // Every sealed text read is still in the file, and opens with the
            // old key put back.
            const std::string now = settingsFile();
            for (const char* name : {" password='", " cookie='", " icqPassword='"}) {
                const size_t at = whole.find(name);
                // The search for the closing quote starts after the opening one. The piece taken
                // includes the key's name, so the sealed text must still stand under its own key.
                const std::string sealed =
                    whole.substr(at, whole.find('\'', at + std::strlen(name)) - at);
                EXPECT_NE(now.find(sealed), std::string::npos) << name;
            }
            // A key of the wrong length is recognised as damaged and kept in a copy. A foreign key
            // of the right length looks like any other and shows only in that nothing opens, so no
            // copy is expected.
            EXPECT_EQ(std::filesystem::exists(path("settings.key.damaged")),
                      key.size() != goodKey.size());
            // With the old key back, the kept texts must open again, the room's password among
            // them, although the loads in between had read them as empty.
            WriteFile(path("settings.key"), goodKey);
            Settings restored = load();
            EXPECT_EQ(restored.password, String("pw"));
            EXPECT_EQ(restored.cookie, String("token"));
            EXPECT_EQ(restored.icqPassword, String("icq"));
            EXPECT_EQ(restored.bookmarkedRooms["r@h"].password, String("roompw"));
        }
    }
}

TEST_F(SettingsFileTest, LineBreaksInValuesRoundTrip) {
    Settings s;
    // Contains a CR LF pair, a lone LF and a lone CR, so a reader or writer that folds one form
    // into another is noticed.
    s.autoAwayMessage = "away\r\nback soon\nreally\r";
    RoomBookmark& room = s.bookmarkedRooms["r@h"];
    room.room = "r";
    room.host = "h";
    room.descr = "two\r\nlines";
    ASSERT_TRUE(SaveSettingsTo(folder_, s));
    Settings loaded = load();
    EXPECT_EQ(loaded.autoAwayMessage, s.autoAwayMessage);
    EXPECT_EQ(loaded.bookmarkedRooms["r@h"].descr, String("two\r\nlines"));
    // Written as references, so that any XML reader gets them back...
    EXPECT_NE(settingsFile().find("away&#13;&#10;back soon&#10;really&#13;"), std::string::npos);
    // ...while a file that holds them raw, as earlier versions wrote it,
    // still reads with its line breaks.
    std::string raw = settingsFile();
    // An XML reader turns raw line breaks in an attribute into spaces, which is why they are
    // written as references. The raw form is put in by hand here, since a save no longer produces
    // it.
    const std::string written = "away&#13;&#10;back soon&#10;really&#13;";
    raw.replace(raw.find(written), written.size(), "away\r\nback soon\nreally\r");
    writeSettings(raw);
    EXPECT_EQ(load().autoAwayMessage, s.autoAwayMessage);
}

// Each damage is kept in a copy of its own: a second damage never replaces
// the first copy, which may hold what the later files no longer do. The same
// damage read again (a start whose save failed) makes no new copy, and past
// the last name the last copy holds the latest damage.
TEST_F(SettingsFileTest, DamagedCopiesAreNumberedAndNeverReplaced) {
    // The tag is never closed, which makes the file damaged, but the username is complete and is
    // still read. The number makes each damage different from the others.
    auto damaged = [](int n) { return "<settings  username='user" + std::to_string(n) + "'"; };
    // Returns the name of the copy that the load reports. The checks inside are not fatal, because
    // the lambda returns a value.
    auto loadDamaged = [&](int n) {
        writeSettings(damaged(n));
        Settings s;
        const SettingsDamage damage = LoadSettingsFrom(folder_, s, Now);
        EXPECT_TRUE(damage.file);
        EXPECT_EQ(s.username, String(("user" + std::to_string(n)).c_str()));
        return damage.copy.toUtf8Bytes();
    };
    const int kept = SettingsDamage::kDamagedCopies;
    for (int n = 1; n <= kept; ++n) {
        const std::string name =
            n == 1 ? "settings.txt.damaged" : "settings.txt.damaged." + std::to_string(n);
        EXPECT_EQ(loadDamaged(n), name);
        // The second load finds the same bytes already kept and must name the same copy. Otherwise
        // repeated starts would use up the names.
        EXPECT_EQ(loadDamaged(n), name) << "the same damage again";
    }
    // Read only after all the names are in use, so a copy that a later damage had overwritten
    // would show here.
    for (int n = 1; n <= kept; ++n) {
        const std::string name =
            n == 1 ? "settings.txt.damaged" : "settings.txt.damaged." + std::to_string(n);
        EXPECT_EQ(ReadFile(path(name.c_str())), damaged(n)) << name;
    }
    const std::string last = "settings.txt.damaged." + std::to_string(kept);
    // One damage more than there are names: it takes the last one, where damage number kept stood
    // before. The first copy is still untouched, and no further name appears.
    EXPECT_EQ(loadDamaged(kept + 1), last);
    EXPECT_EQ(ReadFile(path(last.c_str())), damaged(kept + 1));
    EXPECT_EQ(ReadFile(path("settings.txt.damaged")), damaged(1));
    EXPECT_FALSE(std::filesystem::exists(
        path(("settings.txt.damaged." + std::to_string(kept + 1)).c_str())));
}

// A save that dies or fails part way leaves the previous settings.txt whole.
TEST_F(SettingsFileTest, InterruptedSaveKeepsTheOldFile) {
    Settings old;
    old.username = "old";
    ASSERT_TRUE(SaveSettingsTo(folder_, old));
    const std::string oldFile = settingsFile();
    Settings fresh;
    fresh.username = "new";
    // Makes the new file certain to exceed the limit of 1000 bytes, so the write cannot finish.
    fresh.autoAwayMessage = String(std::string(4000, 'x').c_str());

    // The file-size limit stops the write of settings.tmp part way: with the
    // signal the process is killed in the middle of the write, without it the
    // write fails.
    for (bool killed : {true, false}) {
        // 3 means that the save itself returned false and -2 that the process was killed; 0 would
        // be a save that went through in spite of the limit.
        int result = RunWithFileSizeLimit(1000, killed,
                                          [&] { return SaveSettingsTo(folder_, fresh) ? 0 : 3; });
        EXPECT_EQ(result, killed ? -2 : 3);
        EXPECT_EQ(settingsFile(), oldFile);
        EXPECT_EQ(load().username, String("old"));
    }

    // settings.tmp cannot be made: the save fails and changes nothing.
    std::filesystem::remove(path("settings.tmp"));
    std::filesystem::create_directory(path("settings.tmp"));
    // A folder with something in it cannot be removed like a file or an empty folder, so the save
    // has no simple way to clear the name.
    std::filesystem::create_directory(path("settings.tmp/inside"));
    EXPECT_FALSE(SaveSettingsTo(folder_, fresh));
    EXPECT_EQ(settingsFile(), oldFile);
    std::filesystem::remove_all(path("settings.tmp"));

    // A left-over half-written settings.tmp is ignored and replaced.
    WriteFile(path("settings.tmp"), "<settings  username='half");
    // The load must read settings.txt alone; if it looked at settings.tmp, the name would not be
    // "old".
    EXPECT_EQ(load().username, String("old"));
    ASSERT_TRUE(SaveSettingsTo(folder_, fresh));
    EXPECT_EQ(load().username, String("new"));
}

// The process-wide pair works on the global settings in the user folder; a
// missing dateCounter becomes the date and time of the load.
TEST_F(SettingsFileTest, LoadAndSaveTheProcessSettings) {
    // LoadSettings and SaveSettings take no folder, so they have to be pointed at the temporary
    // one before either is called.
    SetUserFolder(folder_);
    writeSettings("<settings  username='me' ></settings>");
    LoadSettings();
    EXPECT_EQ(settings.username, String("me"));
    std::string date = settings.dateCounter.toUtf8Bytes();
    // Fatal because the lines below index into the text. The time comes from the real clock, so
    // only the length and the separators are checked.
    ASSERT_EQ(date.size(), 16u) << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], ' ');
    EXPECT_EQ(date[13], ':');

    settings.username = "changed";
    SaveSettings();
    EXPECT_NE(settingsFile().find("username='changed'"), std::string::npos);
    // The date set by the load is written as it was and not renewed by the save.
    EXPECT_NE(settingsFile().find("dateCounter='" + date + "'"), std::string::npos);
    // The settings and the user folder belong to the whole process, so both are put back for the
    // tests that run after this one.
    settings = Settings();
    SetUserFolder(String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
