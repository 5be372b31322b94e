// support: foundation/TempFolder
#include <gtest/gtest.h>

#include "data/DestPrefixes.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(DestPrefixTable, LongestKnownPrefixWins) {
    TempFolder folder;
    folder.write("dest.txt",
                 "7\tRussia\r\n"
                 "79\tRussia - Mobile\r\n"
                 "no tab here\r\n"
                 "  \tblank prefix\r\n"
                 "44\t   \r\n"
                 " 1 \t USA\tCanada \r\n"
                 "7\tRussian Federation\r\n");
    DestPrefixTable table;
    table.load(folder.file("dest.txt"));
    EXPECT_EQ(table.size(), 3);
    struct Case {
        const char* number;
        const char* prefix;
    } cases[] = {{"79161234567", "79"}, {"74951234567", "7"}, {"4420", ""}, {"", ""}, {"7", "7"},
                 {"15551234", "1"}};
    for (const Case& c : cases) {
        EXPECT_EQ(table.longestPrefix(c.number), String(c.prefix)) << c.number;
    }
    EXPECT_EQ(table.name("7"), String("Russian Federation"));
    EXPECT_EQ(table.name("1"), String("USA\tCanada"));
    EXPECT_EQ(table.name("44"), String(""));
}

TEST(DestPrefixTable, MissingFileGivesAnEmptyTable) {
    TempFolder folder;
    DestPrefixTable table;
    table.load(folder.file("dest.txt"));
    EXPECT_EQ(table.size(), 0);
    EXPECT_EQ(table.longestPrefix("79161234567"), String(""));
}

// The delivered table places real numbers of many regions.
TEST(DestPrefixes, DeliveredTableKnowsRealNumbers) {
    SetAssetsFolder(ZEL_SOURCE_DIR "/assets/");
    LoadDestPrefixes();
    struct Case {
        const char* number;
        const char* name;
    } cases[] = {
        {"+1 212 555 0100", "USA/Canada"},
        {"+1 876 555 0100", "Jamaica"},
        {"+44 7700 900123", "United Kingdom - Mobile"},
        {"+44 20 7946 0000", "United Kingdom"},
        {"+49 30 123456", "Germany"},
        {"+49 151 2345678", "Germany - Mobile"},
        {"+7 916 123 45 67", "Russia - Mobile"},
        {"+7 727 123 45 67", "Kazakhstan"},
        {"+33 1 23 45 67 89", "France"},
        {"+81 3 1234 5678", "Japan"},
        {"+86 10 1234 5678", "China"},
        {"+86 139 1234 5678", "China - Mobile"},
        {"+91 98 1234 5678", "India"},
        {"+55 11 91234 5678", "Brazil"},
        {"+61 4 1234 5678", "Australia - Mobile"},
        {"+234 803 123 4567", "Nigeria"},
        {"+380 44 123 4567", "Ukraine"},
        {"+971 4 123 4567", "United Arab Emirates"},
        {"+358 9 123 4567", "Finland"},
    };
    for (const Case& c : cases) {
        String prefix = LongestDestPrefix(PhoneDigits(c.number));
        EXPECT_EQ(DestPrefixName(prefix), String(c.name)) << c.number;
    }
    SetAssetsFolder(String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
