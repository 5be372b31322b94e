#include "foundation/ReverseLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/TempFolder_support.h"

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
