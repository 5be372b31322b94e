/*
 * Checks reading, writing, copying, moving, listing and naming of files against a real file
 * system. Each test that needs files makes its own temporary folder, fills it directly and then
 * compares the return codes and the bytes left on disk. File names are followed in three forms:
 * the system's raw bytes, the String held by the program, and the UTF-8 text that is shown. The
 * first two must convert into each other without loss, while the shown form may differ from the
 * raw bytes.
 */
#include "foundation/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The i / 256 term makes each block of 256 bytes differ from the one before, as i * 7 alone
// repeats: byte 0 is 0 and byte 256 is 1792 + 1, which wraps to 1. Data read from the wrong offset
// therefore does not match.
std::string pattern(int size) {
    std::string bytes(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 256);
    }
    return bytes;
}

// The pointer lasts only as long as s. A literal passed in becomes a temporary that lives to the
// end of the calling expression, which is enough for a single write.
const uint8_t* bytesOf(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Sets access and write time outright, because two files written one after the other may end up
// with the same timestamp. A failed assertion here leaves only this helper, not the calling test.
void setModified(const String& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8Bytes().c_str(), times, 0), 0);
}

}  // namespace

TEST(FileReader, ReadsToTheEndThenZero) {
    TempFolder dir;
    dir.write("f", "hello world");
    FileReader reader;
    uint8_t buffer[16] = {};
    EXPECT_EQ(reader.read(buffer, 0, 4), -1);  // not open yet
    ASSERT_EQ(reader.open(dir.file("f")), 0);
    // The 2 is an offset into the buffer, not into the file: the first five bytes of the file land
    // at buffer + 2.
    EXPECT_EQ(reader.read(buffer, 2, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), 5), "hello");
    InputStream& stream = reader;
    // Reading through the base class goes on from the same position, so the 6 bytes left are "
    // world". Asking for more than remains gives a short count, not an error.
    EXPECT_EQ(stream.Read(buffer, 0, 16), 6);
    EXPECT_EQ(reader.read(buffer, 0, 16), 0);
    reader.close();
    EXPECT_EQ(reader.read(buffer, 0, 16), -1);
}

TEST(FileReader, RefusesMissingFilesAndFolders) {
    TempFolder dir;
    FileReader reader;
    EXPECT_EQ(reader.open(dir.file("missing")), -1);
    // On Linux a plain open for reading succeeds on a folder, so the refusal cannot come from that
    // call alone.
    EXPECT_EQ(reader.open(dir.path()), -1);
    EXPECT_FALSE(reader.isOpen());
}

TEST(FileTailReader, WalksBackwardsWithoutRepeatingBytes) {
    TempFolder dir;
    std::string all = pattern(1500);
    dir.write("f", all);
    FileTailReader tail;
    ASSERT_EQ(tail.open(dir.file("f")), 0);
    std::vector<uint8_t> buffer(1024);
    // The first piece is the last 1024 bytes, 476 to 1499, still in file order. The second is the
    // 476 bytes before them, placed at the front of the buffer.
    ASSERT_EQ(tail.read(buffer.data(), 0, 1024), 1024);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), all.substr(476));
    ASSERT_EQ(tail.read(buffer.data(), 0, 1024), 476);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 476), all.substr(0, 476));
    // The start of the file is reported as -1, unlike FileReader, which returns 0 when its bytes
    // run out.
    EXPECT_EQ(tail.read(buffer.data(), 0, 1024), -1);

    dir.write("empty", "");
    // Opening again on the same reader must drop the old file and its position.
    ASSERT_EQ(tail.open(dir.file("empty")), 0);
    EXPECT_EQ(tail.read(buffer.data(), 0, 1024), -1);
}

TEST(FileWriters, WriterEmptiesAndAppenderKeeps) {
    TempFolder dir;
    std::string ten = pattern(10);
    for (bool append : {false, true}) {
        dir.write("f", pattern(100));
        if (append) {
            FileAppender file;
            ASSERT_EQ(file.open(dir.file("f")), 0);
            EXPECT_EQ(file.write(bytesOf(ten), 0, 10), 10);
        } else {
            FileWriter file;
            ASSERT_EQ(file.open(dir.file("f")), 0);
            EXPECT_EQ(file.write(bytesOf(ten), 0, 10), 10);
        }
        // Both writers have gone out of scope by now, so the content is compared after the file is
        // finished with.
        EXPECT_EQ(dir.read("f"), append ? pattern(100) + ten : ten);
    }

    FileAppender fresh;
    ASSERT_EQ(fresh.open(dir.file("new")), 0);
    // Takes bytes 4 to 9 of the source buffer. The appender also creates a file that is not there
    // yet.
    EXPECT_EQ(fresh.write(bytesOf(ten), 4, 6), 6);
    fresh.close();
    EXPECT_EQ(dir.read("new"), ten.substr(4));
    EXPECT_EQ(fresh.write(bytesOf(ten), 0, 1), -1);
    FileWriter closed;
    EXPECT_EQ(closed.write(bytesOf(ten), 0, 1), -1);
    EXPECT_EQ(closed.open(dir.file("no/such/folder")), -1);
}

TEST(FileFunctions, SizeAndDelete) {
    TempFolder dir;
    dir.write("empty", "");
    dir.write("five", "12345");
    EXPECT_EQ(FileSize(dir.file("missing")), -1);
    // An empty file gives 0, so callers can tell it from a missing file or a folder, which give
    // -1.
    EXPECT_EQ(FileSize(dir.file("empty")), 0);
    EXPECT_EQ(FileSize(dir.file("five")), 5);
    EXPECT_EQ(FileSize(dir.path()), -1);
    EXPECT_EQ(FileDelete(dir.file("five")), 0);
    EXPECT_EQ(FileDelete(dir.file("five")), -1);
}

TEST(FileFunctions, CopyReplacesTheTarget) {
    TempFolder dir;
    dir.write("a", "new content");
    dir.write("b", "old");
    EXPECT_EQ(FileCopy(dir.file("a"), dir.file("b")), 0);
    EXPECT_EQ(dir.read("b"), "new content");
    EXPECT_EQ(dir.read("a"), "new content");
    // A copy that cannot read its source must fail before it touches the target.
    EXPECT_EQ(FileCopy(dir.file("missing"), dir.file("b")), -1);
    EXPECT_EQ(dir.read("b"), "new content");
}

TEST(FileFunctions, MoveReplacesTheTargetAndNeverLosesBoth) {
    TempFolder dir;
    dir.write("settings.tmp", "new");
    dir.write("settings.txt", "old");
    EXPECT_EQ(FileMove(dir.file("settings.tmp"), dir.file("settings.txt")), 0);
    EXPECT_EQ(dir.read("settings.txt"), "new");
    EXPECT_EQ(FileSize(dir.file("settings.tmp")), -1);

    // A missing source leaves the target alone.
    EXPECT_EQ(FileMove(dir.file("settings.tmp"), dir.file("settings.txt")), -1);
    EXPECT_EQ(dir.read("settings.txt"), "new");

    // A read-only target is kept, and so is the source.
    dir.write("src", "source");
    dir.write("ro", "read-only");
    // A rename needs write permission on the folder, not on the target file, so it would replace a
    // read-only file without complaint. Keeping the target therefore takes a check of its own.
    ASSERT_EQ(::chmod(dir.file("ro").toUtf8Bytes().c_str(), 0444), 0);
    EXPECT_EQ(FileMove(dir.file("src"), dir.file("ro")), -1);
    EXPECT_EQ(FileCopy(dir.file("src"), dir.file("ro")), -1);
    EXPECT_EQ(dir.read("src"), "source");
    EXPECT_EQ(dir.read("ro"), "read-only");

    std::vector<String> names;
    ASSERT_EQ(ListDirectory(dir.path(), names), 0);
    // The three are settings.txt, src and ro.
    EXPECT_EQ(names.size(), 3u) << "no temporary file is left behind";
}

TEST(FileFunctions, MoveAcrossFileSystems) {
    // /dev/shm is a separate memory file system on most Linux machines.
    struct stat shm;
    struct stat tmp;
    TempFolder dir;
    // A rename cannot cross file systems, so this case needs two different devices; with only one
    // it would merely repeat the ordinary move.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().toUtf8Bytes().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev) {
        GTEST_SKIP() << "no second file system";
    }
    // The process id keeps test runs going on at the same time from sharing a file in this common
    // folder.
    std::string source = "/dev/shm/zel-move-" + std::to_string(::getpid());
    {
        FileWriter writer;
        ASSERT_EQ(writer.open(String::fromUtf8Bytes(source)), 0);
        ASSERT_EQ(writer.write(bytesOf("moved"), 0, 5), 5);
    }
    dir.write("target", "old");
    EXPECT_EQ(FileMove(String::fromUtf8Bytes(source), dir.file("target")), 0);
    EXPECT_EQ(dir.read("target"), "moved");
    EXPECT_EQ(FileSize(String::fromUtf8Bytes(source)), -1);
}

TEST(FileFunctions, IsNewerComparesWriteTimes) {
    TempFolder dir;
    dir.write("old", "1");
    dir.write("new", "2");
    setModified(dir.file("old"), 1000000);
    setModified(dir.file("new"), 2000000);
    EXPECT_EQ(FileIsNewer(dir.file("new"), dir.file("old")), 1);
    EXPECT_EQ(FileIsNewer(dir.file("old"), dir.file("new")), 0);
    // Equal times do not count as newer. That leaves 0 for "not newer" and -1 for a file that is
    // missing on either side.
    EXPECT_EQ(FileIsNewer(dir.file("old"), dir.file("old")), 0);
    EXPECT_EQ(FileIsNewer(dir.file("missing"), dir.file("old")), -1);
    EXPECT_EQ(FileIsNewer(dir.file("old"), dir.file("missing")), -1);
}

String Units(std::initializer_list<char16_t> units) {
    return String(units.begin(), static_cast<int>(units.size()));
}

TEST(FileFunctions, SafeFileName) {
    // Each refused character becomes one underscore, so the length is kept. Dots are replaced only
    // at the front: "...x.y" becomes "___x.y". An empty text still gives a usable name, "_".
    struct Case {
        String text;
        String expected;
    } cases[] = {
        {"user@example.com/Home Phone", "user@example.com_Home_Phone"},
        {"a-b.c_d@e", "a-b.c_d@e"},
        {"\"*/:<>?\\|", "_________"},
        // Names that would reach outside the folder or hide the file.
        {"..", "__"},
        {".", "_"},
        {"...x.y", "___x.y"},
        {"a\tb\x7F", "a_b_"},
        {String(u"a\u0000b", 3), "a_b"},
        // A lone surrogate would name the byte it stands for.
        {Units({u'a', 0xDCFF, u'b'}), "a_b"},
        {Units({0xD83D, 0xDE00}), Units({0xD83D, 0xDE00})},
        {"", "_"},
        {String::fromUtf8Bytes("caf\xC3\xA9"), String::fromUtf8Bytes("caf\xC3\xA9")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.text).toUtf8Bytes(), c.expected.toUtf8Bytes())
            << c.text.toUtf8Bytes();
    }
}

TEST(FileFunctions, ListDirectoryFoldersFirstInStringOrder) {
    TempFolder dir;
    dir.write("b.txt", "");
    dir.write("A.txt", "");
    ASSERT_EQ(::mkdir(dir.file("z").toUtf8Bytes().c_str(), 0700), 0);
    // The old entry shows that listing replaces the vector's content instead of adding to it.
    std::vector<String> names{"stale"};
    ASSERT_EQ(ListDirectory(dir.path(), names), 0);
    ASSERT_EQ(names.size(), 3u);
    // Folders carry a trailing slash and come first even when their name sorts last. Among the
    // files upper case precedes lower case, as "A" is 0x41 and "b" is 0x62.
    EXPECT_EQ(names[0], String("z/"));
    EXPECT_EQ(names[1], String("A.txt"));
    EXPECT_EQ(names[2], String("b.txt"));

    // ListDirectory answers -1 for an empty folder as well as for a missing one.
    EXPECT_EQ(ListDirectory(dir.file("z/"), names), -1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ListDirectory(dir.file("missing/"), names), -1);
    // ListFolder tells the empty folder from the one it cannot read.
    names = {"stale"};
    EXPECT_EQ(ListFolder(dir.file("z/"), names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ListFolder(dir.file("missing/"), names), -1);
    EXPECT_EQ(ListFolder(dir.path(), names), 0);
    EXPECT_EQ(names.size(), 3u);
}

// A name whose bytes are not UTF-8 is listed too, shown with the
// replacement character, and every name listed opens its own file: read
// leniently, "rep<FF>ort.txt" would have named "report.txt".
TEST(FileFunctions, ListFolderKeepsNamesThatAreNotUtf8) {
    TempFolder dir;
    const std::string raw = dir.path().toUtf8Bytes();
    for (auto [name, bytes] :
         {std::pair{"report.txt", "the report"}, std::pair{"rep\xffort.txt", "another file"},
          std::pair{"caf\xc3\xa9.txt", "coffee"}}) {
        std::ofstream(raw + name, std::ios::binary) << bytes;
    }
    // 0xC3 opens a two-byte sequence, but "(" cannot continue it, so the folder's name is not
    // valid UTF-8.
    ASSERT_EQ(::mkdir((raw + "bad\xc3(").c_str(), 0700), 0);
    std::ofstream(raw + "bad\xc3(/inside", std::ios::binary) << "in the folder";
    std::vector<String> names;
    ASSERT_EQ(ListFolder(dir.path(), names), 0);
    std::vector<std::string> shown;
    for (const String& name : names) {
        shown.push_back(ShownFileName(name).toUtf8Bytes());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"bad\xef\xbf\xbd(/", "caf\xc3\xa9.txt", "report.txt",
                                               "rep\xef\xbf\xbdort.txt"}));
    ASSERT_EQ(names.size(), 4u);
    // The three files differ in length (6, 10 and 12 bytes), so the size proves that each listed
    // name opened its own file.
    EXPECT_EQ(FileSize(dir.path() + names[1]), 6);
    EXPECT_EQ(FileSize(dir.path() + names[2]), 10);
    EXPECT_EQ(FileSize(dir.path() + names[3]), 12);
    std::vector<String> inside;
    ASSERT_EQ(ListFolder(dir.path() + names[0], inside), 0);
    EXPECT_EQ(inside, std::vector<String>{String("inside")});
    // Joining a folder's name and an entry's name must still give the raw bytes of the path.
    EXPECT_EQ(FileSize(dir.path() + names[0] + "inside"), 13);
}

// A name read from the system goes back to it byte for byte, whatever its
// bytes; valid UTF-8 reads as it always did.
TEST(FileFunctions, NamesFromTheSystemGoBackByteForByte) {
    const std::string cases[] = {
        "plain",
        "caf\xc3\xa9",
        "\xf0\x9f\x98\x80 smile",
        "\xff",
        "\xc3(",
        "\xc0\xaf",          // overlong "/"
        "\xed\xb2\x80",      // a surrogate written out
        "\xf0\x9f\x98",      // cut short
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xe9t\xe9",         // Latin-1
    };
    for (const std::string& bytes : cases) {
        const String name = FileNameFromSystem(bytes);
        EXPECT_EQ(SystemPath(name), bytes);
        const String lenient = String::fromUtf8Bytes(bytes);
        // Lenient reading alters broken bytes, so coming back unchanged marks valid UTF-8. ED B2
        // 80 is ruled out by hand: it spells the lone surrogate U+DC80, which UTF-8 does not
        // allow.
        const bool valid = lenient.toUtf8Bytes() == bytes && bytes != "\xed\xb2\x80";
        if (valid) {
            EXPECT_EQ(name, lenient) << bytes;
        }
        // What is shown, and what leaves the device, is UTF-8.
        const std::string shown = ShownFileName(name).toUtf8Bytes();
        EXPECT_EQ(FileNameFromSystem(shown), String::fromUtf8Bytes(shown)) << bytes;
        // A valid name is shown as it is; an invalid one must look different, as its broken bytes
        // cannot appear in UTF-8.
        EXPECT_EQ(shown == bytes, valid) << bytes;
    }
}

// Names too long for the disk lose the end of their stem, never their
// extension nor half a character.
TEST(FileFunctions, FitFileName) {
    const std::string a300(300, 'a');
    std::string accents;
    std::string smiles;
    // Gives 400 bytes of two-byte characters and 800 of four-byte ones, both well over the limit
    // of 255.
    for (int i = 0; i < 200; ++i) {
        accents += "\xc3\xa9";
        smiles += "\xf0\x9f\x98\x80";
    }
    // The limit counts bytes and covers stem, mark and extension: with ".pdf" the stem gets 255 -
    // 4 = 251, and with "_12" as well 248. Whole characters must fit, so 251 bytes hold 125
    // two-byte characters (250) or 62 four-byte ones (248). The mark goes before the whole of
    // ".tar.gz".
    struct Case {
        std::string name;
        const char* mark;
        std::string expected;
    } cases[] = {
        {"photo.jpg", "", "photo.jpg"},
        {"arch.tar.gz", "_2", "arch_2.tar.gz"},
        {a300 + ".pdf", "", std::string(251, 'a') + ".pdf"},
        {a300 + ".pdf", "_12", std::string(248, 'a') + "_12.pdf"},
        {a300, "", std::string(255, 'a')},
        {accents + ".txt", "", accents.substr(0, 250) + ".txt"},
        {smiles + ".txt", "", smiles.substr(0, 248) + ".txt"},
        // No extension of a reasonable length: the name is cut at its end.
        {"a." + a300, "", "a." + std::string(253, 'a')},
    };
    for (const Case& c : cases) {
        const String fitted = FitFileName(String::fromUtf8Bytes(c.name), 255, c.mark);
        EXPECT_EQ(fitted.toUtf8Bytes(), c.expected) << c.name.substr(0, 20);
        EXPECT_LE(SystemPath(fitted).size(), 255u);
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
