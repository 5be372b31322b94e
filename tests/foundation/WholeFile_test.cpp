// support: foundation/FileSizeLimit
#include "foundation/WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "tests/foundation/FileSizeLimit_support.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

int modeOf(const String& path) {
    struct stat st;
    return ::stat(path.toUtf8Bytes().c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::vector<String> namesIn(const TempFolder& dir) {
    std::vector<String> names;
    ListDirectory(dir.path(), names);
    return names;
}

}  // namespace

// Each failure leaves the old file whole, no temporary behind, and names the
// step that failed with the system's reason.
TEST(WholeFile, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    struct Case {
        const char* what;
        const char* target;
        const char* step;
        int error;
    };
    const Case cases[] = {
        {"read-only target", "list.txt", "read-only target", EACCES},
        {"folder missing", "gone/list.txt", "create", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.write("list.txt", "old");
        ASSERT_EQ(::chmod(dir.file("list.txt").toUtf8Bytes().c_str(), 0444), 0);
        WriteResult result = WriteWholeFile(dir.file(c.target), "new");
        EXPECT_FALSE(result.ok());
        EXPECT_STREQ(result.step, c.step);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.reason(), std::string(c.step) + ": " + std::strerror(c.error));
        EXPECT_FALSE(result.report("Test()", dir.file(c.target)));
        EXPECT_EQ(dir.read("list.txt"), "old");
        EXPECT_EQ(namesIn(dir).size(), 1u);
    }
}

// The disk fills up part way: the write fails (or the process dies there)
// and the old file stays as it was.
TEST(WholeFile, AFullDiskKeepsTheOldFile) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "failed");
        TempFolder dir;
        dir.write("ip.txt", "old content");
        int result = RunWithFileSizeLimit(1000, killed, [&] {
            WriteResult r = WriteWholeFile(dir.file("ip.txt"), std::string(5000, 'x'));
            return r.ok() ? 0 : std::string(r.step) == "write" && r.error == EFBIG ? 1 : 2;
        });
        EXPECT_EQ(result, killed ? -2 : 1);
        EXPECT_EQ(dir.read("ip.txt"), "old content");
        if (!killed) {
            EXPECT_EQ(namesIn(dir).size(), 1u) << "the temporary is removed";
        }
    }
}

TEST(WholeFile, ReplacesTheFileWithItsModeThroughTheNamedTemporary) {
    TempFolder dir;
    dir.write("settings.txt", "old");
    dir.write("settings.tmp", "half written by a crashed save");
    WriteResult result =
        WriteWholeFile(dir.file("settings.txt"), "new", 0600, dir.file("settings.tmp"));
    EXPECT_TRUE(result.ok()) << result.reason();
    EXPECT_TRUE(result.reason().empty());
    EXPECT_EQ(dir.read("settings.txt"), "new");
    EXPECT_EQ(modeOf(dir.file("settings.txt")), 0600);
    EXPECT_EQ(namesIn(dir), std::vector<String>{String("settings.txt")});

    // In pieces, and a writer dropped without commit changes nothing.
    {
        WholeFileWriter writer(dir.file("settings.txt"));
        EXPECT_TRUE(writer.write(reinterpret_cast<const uint8_t*>("abc"), 3));
    }
    EXPECT_EQ(dir.read("settings.txt"), "new");
    EXPECT_EQ(namesIn(dir).size(), 1u);
    WholeFileWriter writer(dir.file("settings.txt"));
    writer.write(reinterpret_cast<const uint8_t*>("ab"), 2);
    writer.write(reinterpret_cast<const uint8_t*>("cd"), 2);
    EXPECT_TRUE(writer.commit().ok());
    EXPECT_EQ(dir.read("settings.txt"), "abcd");
    EXPECT_FALSE(writer.commit().ok()) << "a writer puts its file in place once";
}

}  // namespace ZEL_TEST_FILE
}  // namespace
