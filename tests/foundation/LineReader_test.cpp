#include "foundation/LineReader.h"
#include "foundation/ReverseLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<std::u16string> readForwards(const String& path, int capacity) {
    LineReader reader(capacity);
    EXPECT_EQ(reader.Open(path), 0);
    std::vector<std::u16string> lines;
    String line("stale");
    while (reader.ReadLine(line)) {
        lines.push_back(line.units());
    }
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(reader.ReadLine(line)) << "stays at the end";
    return lines;
}

}  // namespace

TEST(LineReader, OnlyCrLfEndsALine) {
    std::u16string longLine(3000, u'q');
    std::string crAtBlockEnd = std::string(1023, 'a') + "\r\nb";
    struct Case {
        std::string file;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"a\r\n\r\nb", {u"a", u"", u"b"}},
        {"", {}},
        {"x\ny", {u"x\ny"}},
        {"a\rb\r\n", {u"a\rb"}},
        {"\r\n\r\n", {u"", u""}},
        {"\r\nabc", {u"", u"abc"}},
        // The byte-order mark stays, as U+FEFF.
        {"\xEF\xBB\xBFhi", {u"\uFEFFhi"}},
        {"\xC3\xA9\r\n\xE2\x82\xAC", {u"\u00E9", u"\u20AC"}},
        {"\xF0\x9F\x98\x80", {u"\U0001F600"}},
        {std::string(3000, 'q'), {longLine}},
        // The CR ends one read of the file and the LF starts the next.
        {crAtBlockEnd, {std::u16string(1023, u'a'), u"b"}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        dir.write("file.txt", c.file);
        for (int capacity : {1, 2, 3, 1024}) {
            EXPECT_EQ(readForwards(dir.file("file.txt"), capacity), c.lines)
                << "capacity " << capacity << " file " << c.file.substr(0, 20);
        }
    }
}

namespace {

// Reads a line of a.txt, then opens b.txt and reads it to its end; the reader
// never reads before it is open or after a failed open.
template <typename Reader>
std::vector<std::string> readThroughReopen(const TempFolder& dir) {
    Reader reader(1024);
    String line;
    EXPECT_FALSE(reader.ReadLine(line)) << "not open";
    EXPECT_EQ(reader.Open(dir.file("missing")), -1);
    EXPECT_FALSE(reader.ReadLine(line));

    std::vector<std::string> lines;
    EXPECT_EQ(reader.Open(dir.file("a.txt")), 0);
    EXPECT_TRUE(reader.ReadLine(line));
    lines.push_back(line.toUtf8Bytes());
    EXPECT_EQ(reader.Open(dir.file("b.txt")), 0);
    while (reader.ReadLine(line)) {
        lines.push_back(line.toUtf8Bytes());
    }
    reader.Close();
    EXPECT_FALSE(reader.ReadLine(line));
    return lines;
}

}  // namespace

TEST(LineReaders, OpenAnotherFileStartsAfresh) {
    TempFolder dir;
    dir.write("a.txt", "1\r\n2");
    dir.write("b.txt", "3\r\n4");
    EXPECT_EQ(readThroughReopen<LineReader>(dir), (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_EQ(readThroughReopen<ReverseLineReader>(dir), (std::vector<std::string>{"2", "4", "3"}));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
