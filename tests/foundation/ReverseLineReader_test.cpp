#include "foundation/ReverseLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<std::string> readBackwards(const String& path, int capacity) {
    ReverseLineReader reader(capacity);
    EXPECT_EQ(reader.Open(path), 0);
    std::vector<std::string> lines;
    String line("stale");
    while (reader.ReadLine(line)) {
        lines.push_back(line.toUtf8Bytes());
    }
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(reader.ReadLine(line)) << "stays at the start";
    return lines;
}

}  // namespace

TEST(ReverseLineReader, LinesComeLastFirst) {
    std::string longLine(3000, 'q');
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\nb", {"b", "", "a"}},
        {"", {}},
        {"x\ny", {"x\ny"}},
        {"a\rb\r\n", {"", "a\rb"}},
        {"abc\r\n", {"", "abc"}},
        {"\r\n\r\n", {"", ""}},
        {"\r\nabc", {"abc"}},
        {"\xC3\xA9\r\n\xE2\x82\xAC", {"\xE2\x82\xAC", "\xC3\xA9"}},
        {longLine + "\r\nz", {"z", longLine}},
        {"1\r\n22\r\n333\r\n4444", {"4444", "333", "22", "1"}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        dir.write("history.txt", c.file);
        // Small buffers split CR LF pairs and characters across reads and
        // make the buffer grow.
        for (int capacity : {1, 2, 3, 5, 1024}) {
            EXPECT_EQ(readBackwards(dir.file("history.txt"), capacity), c.lines)
                << "capacity " << capacity << " file " << c.file.substr(0, 20);
        }
    }
}

// With a bound, a long line comes back as its first bytes (never half a
// character) and the lines around it come back whole.
TEST(ReverseLineReader, ALongLineIsCutToItsStart) {
    constexpr int kBound = 8;
    struct Case {
        std::string line;  // between "before" and "after"
        std::string read;
    } cases[] = {
        {"12345678", "12345678"},
        {"123456789", "12345678"},
        {std::string(1 << 20, 'x'), std::string(kBound, 'x')},
        {"1234567\xC3\xA9", "1234567"},    // a two-byte letter across the bound
        {"123456\xE2\x82\xAC", "123456"},  // a three-byte one
        {"12345\xE2\x82\xAC!", "12345\xE2\x82\xAC"},
        {"\r\r\r\r\r\r\r\r\r\r", "\r\r\r\r\r\r\r\r"},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        dir.write("history.txt", "before\r\n" + c.line + "\r\nafter");
        for (int capacity : {1, 3, 1024}) {
            ReverseLineReader reader(capacity, kBound);
            ASSERT_EQ(reader.Open(dir.file("history.txt")), 0);
            std::vector<std::string> lines;
            String line;
            while (reader.ReadLine(line)) {
                lines.push_back(line.toUtf8Bytes());
            }
            std::vector<std::string> expected = {"after", c.read, "before"};
            EXPECT_EQ(lines, expected)
                << "capacity " << capacity << " line " << c.line.substr(0, 12);
        }
        // The first line of the file is cut as well.
        dir.write("history.txt", c.line);
        ReverseLineReader reader(1024, kBound);
        ASSERT_EQ(reader.Open(dir.file("history.txt")), 0);
        String line;
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line.toUtf8Bytes(), c.read);
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
