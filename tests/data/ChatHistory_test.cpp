// support: foundation/TempFolder foundation/FileSizeLimit gui/WidgetFixture
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "data/ChatHistory.h"
#include "data/HistoryFolderIndex.h"
#include "data/HistoryPager.h"
#include "data/Settings.h"
#include "data/SmileySet.h"
#include "data/ToolkitSettings.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/LoadMoreRow.h"
#include "gui/RichLabel.h"
#include "tests/foundation/FileSizeLimit_support.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/gui/WidgetFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

DateTime At(int year, int month, int day, int hour = 12, int minute = 0) {
    return DateTime::FromParts(year, month, day, hour, minute, 0);
}

class ChatHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = settings;
        settings.historyEnable = true;
        settings.historyMessages = 20;
        settings.historyWeeks = 4;
        settings.showMessageTime = false;
    }
    void TearDown() override { settings = saved_; }

    void writeHistory(const char* name, const std::string& bytes) {
        std::filesystem::create_directories(HistoryFolder().toUtf8Bytes());
        folder_.write((std::string("history/") + name).c_str(), bytes);
    }
    bool exists(const char* name) const {
        return std::filesystem::exists(folder_.file("history/").toUtf8Bytes() + name);
    }
    static std::vector<std::string> texts(const std::vector<HistoryMessage>& messages) {
        std::vector<std::string> out;
        for (const HistoryMessage& m : messages) {
            out.push_back(m.text.toUtf8Bytes());
        }
        return out;
    }

    TempFolder folder_;
    Settings saved_;
};

TEST_F(ChatHistoryTest, AppendWritesOneLinePerMessageInTheFileOfTheDay) {
    AppendHistoryAt("bob@example.org/phone", "Bob", "hello\nthere\nyou", false,
                    At(2024, 3, 15, 18, 5));
    AppendHistoryAt("bob@example.org/phone", "Me", "hi", true, At(2024, 3, 15, 18, 6));
    AppendHistoryAt("bob@example.org/phone", "Me", "next day", true, At(2024, 3, 16, 9, 0));

    EXPECT_EQ(folder_.read("history/bob@example.org_phone_2024-03-15.txt"),
              "2024-03-15 18:05:00\t<Bob\thello\\nthere\\nyou\r\n"
              "2024-03-15 18:06:00\t>Me\thi\r\n");
    EXPECT_EQ(folder_.read("history/bob@example.org_phone_2024-03-16.txt"),
              "2024-03-16 09:00:00\t>Me\tnext day\r\n");

    std::vector<HistoryMessage> shown =
        ReadHistoryAt("bob@example.org/phone", false, At(2024, 3, 16));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(texts(shown), (std::vector<std::string>{"hello\nthere\nyou", "hi", "next day"}));
    EXPECT_FALSE(shown[0].sent);
    EXPECT_EQ(shown[0].name, String("Bob"));
    EXPECT_TRUE(shown[1].sent);
    EXPECT_EQ(shown[1].name, String("Me"));
}

// Every body and name reads back exactly as it arrived, whatever characters
// it holds; the file holds no raw control character (an ESC sequence would
// run when the file is shown in a terminal) and is private to the user.
TEST_F(ChatHistoryTest, EveryTextReadsBackAsItArrivedAndTheFileIsPrivate) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"backslash and n", "C:\\new\\table"},
        {"escaped line break", "a\\\\nb"},
        {"line breaks", "one\r\ntwo\nthree\r"},
        {"tab", "col1\tcol2"},
        {"terminal command", "\x1b]0;owned\x07\x1b[2J red \x1b[31m"},
        {"C1 control",
         "\xc2\x9b"
         "31m"},
        {"escape look-alike", "\\u001B and \\x1b"},
        {"trailing backslash", "end\\"},
        {"plain", "hello \xf0\x9f\x98\x80"},
    };
    int minute = 0;
    for (const auto& c : cases) {
        AppendHistoryAt("e@x", String::fromUtf8Bytes(std::string("Eve\t") + c.what),
                        String::fromUtf8Bytes(c.text), false, At(2024, 3, 15, 10, minute++));
    }
    const std::string file = folder_.read("history/e@x_2024-03-15.txt");
    for (char byte : file) {
        const auto u = static_cast<unsigned char>(byte);
        EXPECT_FALSE((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7f)
            << static_cast<int>(u);
    }
    EXPECT_EQ(file.find("\xc2\x9b"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(folder_.file("history/e@x_2024-03-15.txt").toUtf8Bytes().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    settings.historyMessages = 50;
    std::vector<HistoryMessage> shown = ReadHistoryAt("e@x", false, At(2024, 3, 15));
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text.toUtf8Bytes(), cases[i].text) << cases[i].what;
        EXPECT_EQ(shown[i].name.toUtf8Bytes(), std::string("Eve\t") + cases[i].what);
    }

    // A file made before by another program keeps its lines but loses the
    // bits of others.
    writeHistory("f@x_2024-03-15.txt", "2024-03-15 10:00:00\t<Fay\thi\r\n");
    chmod(folder_.file("history/f@x_2024-03-15.txt").toUtf8Bytes().c_str(), 0644);
    AppendHistoryAt("f@x", "Me", "yo", true, At(2024, 3, 15, 10, 1));
    ASSERT_EQ(stat(folder_.file("history/f@x_2024-03-15.txt").toUtf8Bytes().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(texts(ReadHistoryAt("f@x", false, At(2024, 3, 15))),
              (std::vector<std::string>{"hi", "yo"}));
}

// The disk fills up in the middle of a line: the append says so and takes
// back its part, so the next line starts on a line of its own.
TEST_F(ChatHistoryTest, AFailedAppendSaysSoAndLeavesNoHalfLine) {
    const std::string first = "2024-03-15 18:05:00\t<Bob\thello\r\n";
    writeHistory("bob@example.org_2024-03-15.txt", first);
    int result = RunWithFileSizeLimit(static_cast<long>(first.size()) + 10, false, [] {
        return AppendHistoryAt("bob@example.org", "Me", "a reply longer than the room left", true,
                               At(2024, 3, 15, 18, 6))
                   ? 1
                   : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(folder_.read("history/bob@example.org_2024-03-15.txt"), first);

    EXPECT_TRUE(AppendHistoryAt("bob@example.org", "Me", "again", true, At(2024, 3, 15, 18, 7)));
    EXPECT_EQ(folder_.read("history/bob@example.org_2024-03-15.txt"),
              first + "2024-03-15 18:07:00\t>Me\tagain\r\n");

    // A history folder that cannot hold files: told as well.
    std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    folder_.write("history", "a file where the folder should be");
    EXPECT_FALSE(AppendHistoryAt("bob@example.org", "Me", "lost", true, At(2024, 3, 15)));
}

TEST_F(ChatHistoryTest, LoadTakesTheNewestLinesAcrossDaysOldestFirst) {
    auto file = [](int day) {
        std::string text;
        for (int i = 0; i < 10; ++i) {
            text += "2024-03-1" + std::to_string(day) + " 10:00:0" + std::to_string(i) + "\t<A\td" +
                    std::to_string(day) + "-" + std::to_string(i) + "\r\n";
            if (i == 4) {
                text += "\r\n";  // empty lines are not messages
            }
        }
        return text;
    };
    writeHistory("a@x_2024-03-11.txt", file(1));
    writeHistory("a@x_2024-03-12.txt", file(2));
    writeHistory("a@x_2024-03-13.txt", file(3));
    // Another contact whose JID begins with this one's.
    writeHistory("a@x.org_2024-03-13.txt", "2024-03-13 11:00:00\t<B\tnot mine\r\n");

    std::vector<HistoryMessage> shown = ReadHistoryAt("a@x", false, At(2024, 3, 13));
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front().text, String("d2-0"));
    EXPECT_EQ(shown.back().text, String("d3-9"));

    settings.historyMessages = 12;
    shown = ReadHistoryAt("a@x", false, At(2024, 3, 13));
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front().text, String("d2-8"));

    shown = ReadHistoryAt("a@x", true, At(2024, 3, 13));
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown.front().text, String("d1-0"));
}

TEST_F(ChatHistoryTest, DamagedLinesAreShownAsWellAsTheyRead) {
    // A line cut short by a crash, one without any TAB, bytes that are not
    // UTF-8 and a direction mark missing: each still becomes one message.
    writeHistory("c@x_2024-03-15.txt",
                 "2024-03-15 10:00:00\t<Carl\tfine\r\n"
                 "2024-03-15 10:01:00\t>Me\r\n"
                 "garbage without tabs\r\n"
                 "2024-03-15 10:02:00\tCarl\t\xff\xfe ok\r\n"
                 "2024-03-15 10:03");
    settings.showMessageTime = true;
    std::vector<HistoryMessage> shown = ReadHistoryAt("c@x", false, At(2024, 3, 15));
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].text, String("fine"));
    EXPECT_EQ(shown[0].timeLabel, String("[10:00]"));
    EXPECT_EQ(shown[1].text, String(">Me"));
    EXPECT_EQ(shown[1].name, String(""));
    EXPECT_EQ(shown[2].text, String("garbage without tabs"));
    EXPECT_EQ(shown[2].timeLabel, String(""));
    EXPECT_FALSE(shown[3].sent);
    EXPECT_EQ(shown[3].name, String("Carl"));
    EXPECT_TRUE(shown[3].text.endsWith(" ok"));
    EXPECT_EQ(shown[4].text, String("2024-03-15 10:03"));
}

TEST_F(ChatHistoryTest, AVeryLongLineIsReadBackByItsStart) {
    // A 20 MB body in the file: what comes back is its start, still more
    // than a chat view shows of a body, and the lines around it are whole.
    const std::string body(20 << 20, 'w');
    writeHistory("d@x_2024-03-15.txt",
                 "2024-03-15 10:00:00\t<Dan\tbefore\r\n"
                 "2024-03-15 10:01:00\t<Dan\t" +
                     body +
                     "\r\n"
                     "2024-03-15 10:02:00\t<Dan\tafter\r\n");
    std::vector<HistoryMessage> shown = ReadHistoryAt("d@x", false, At(2024, 3, 15));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, String("before"));
    EXPECT_EQ(shown[1].name, String("Dan"));
    EXPECT_GT(shown[1].text.length(), ChatPanel::ShownBodyUnits);
    EXPECT_LE(shown[1].text.length(), 1 << 20);
    EXPECT_EQ(shown[1].text.toUtf8Bytes(), body.substr(0, shown[1].text.length()));
    EXPECT_EQ(shown[2].text, String("after"));
}

TEST_F(ChatHistoryTest, TimeLabelsNameTheDayOnlyBeforeToday) {
    struct Case {
        bool showTime;
        const char* stamp;
        const char* label;
    } cases[] = {
        {true, "2024-03-15 18:05:33", "[18:05]"},
        {true, "2024-03-14 18:05:33", "[14/03 18:05]"},
        {true, "2024-03-14", ""},  // no blank: no clock to show
        {false, "2024-03-15 18:05:33", ""},
    };
    for (const Case& c : cases) {
        HistoryMessage m =
            ParseHistoryLine(String(c.stamp) + "\t<Ann\thi", "2024-03-15", c.showTime);
        EXPECT_EQ(m.timeLabel, String(c.label)) << c.stamp;
    }
}

TEST_F(ChatHistoryTest, PurgeDeletesFilesBeforeTheCutoffDay) {
    writeHistory("a@x_2024-02-15.txt", "x\r\n");
    writeHistory("a@x_2024-02-16.txt", "x\r\n");
    writeHistory("b@y_2023-12-01.txt", "x\r\n");
    writeHistory("notes.txt", "x\r\n");
    writeHistory("a@x_2024-02-1x.txt", "x\r\n");
    PurgeHistoryAt(At(2024, 3, 15));
    EXPECT_FALSE(exists("a@x_2024-02-15.txt"));
    EXPECT_FALSE(exists("b@y_2023-12-01.txt"));
    EXPECT_TRUE(exists("a@x_2024-02-16.txt"));
    EXPECT_TRUE(exists("notes.txt"));
    EXPECT_TRUE(exists("a@x_2024-02-1x.txt"));

    writeHistory("a@x_2024-03-15.txt", "x\r\n");
    settings.historyWeeks = -3;  // never a cutoff after today
    PurgeHistoryAt(At(2024, 3, 15));
    EXPECT_TRUE(exists("a@x_2024-03-15.txt"));
}

TEST_F(ChatHistoryTest, NothingHappensWhileHistoryIsOff) {
    writeHistory("a@x_2024-01-01.txt", "2024-01-01 10:00:00\t<A\told\r\n");
    settings.historyEnable = false;
    AppendHistoryAt("a@x", "A", "new", false, At(2024, 3, 15));
    EXPECT_FALSE(exists("a@x_2024-03-15.txt"));
    EXPECT_TRUE(ReadHistoryAt("a@x", true, At(2024, 3, 15)).empty());
    PurgeHistoryAt(At(2024, 3, 15));
    EXPECT_TRUE(exists("a@x_2024-01-01.txt"));
}

// A file per contact and day: with thousands of senders, listing the folder
// at every chat opened made each new chat cost a walk over all of them.
TEST_F(ChatHistoryTest, OpeningAChatListsTheFolderOnlyAfterAChangeFromElsewhere) {
    const DateTime day = At(2024, 3, 15);
    auto jid = [](const char* who, int n) { return String(who) + n + "@example.org"; };
    for (int i = 0; i < 300; ++i) {
        AppendHistoryAt(jid("old", i), "Old", "earlier", false, day);
    }
    const HistoryFolderIndex& index = HistoryFolderIndex::instance();
    ASSERT_EQ(texts(ReadHistoryAt(jid("old", 7), false, day)),
              (std::vector<std::string>{"earlier"}));
    const int listed = index.listings();
    for (int i = 0; i < 300; ++i) {
        AppendHistoryAt(jid("new", i), "New", "hello", false, day);
        ASSERT_EQ(texts(ReadHistoryAt(jid("new", i), false, day)),
                  (std::vector<std::string>{"hello"}));
    }
    AppendHistoryAt(jid("old", 7), "Old", "again", false, At(2024, 3, 16));
    EXPECT_EQ(texts(ReadHistoryAt(jid("old", 7), false, At(2024, 3, 16))),
              (std::vector<std::string>{"earlier", "again"}));
    EXPECT_EQ(index.listings(), listed) << "the files this process wrote are known already";

    // A file from another hand: the folder's stamp moved (set here, so that
    // the change does not fall within the file system's clock step).
    writeHistory("carol@example.org_2024-03-14.txt", "2024-03-14 10:00:00\t<Carol\thi\r\n");
    const std::string folder = HistoryFolder().toUtf8Bytes();
    std::filesystem::last_write_time(
        folder, std::filesystem::last_write_time(folder) + std::chrono::hours(1));
    EXPECT_EQ(texts(ReadHistoryAt("carol@example.org", false, day)),
              (std::vector<std::string>{"hi"}));
    EXPECT_EQ(index.listings(), listed + 1);

    PurgeHistoryAt(At(2024, 5, 1));
    EXPECT_TRUE(ReadHistoryAt(jid("old", 7), false, At(2024, 5, 1)).empty());
    EXPECT_TRUE(ReadHistoryAt("carol@example.org", false, At(2024, 5, 1)).empty());
}

// Deleting one contact's history takes every day of it and no other's, and
// keeps the folder's index: a room's nicks, deleted by the thousand as their
// chats go, list the folder no more than they wrote it.
TEST_F(ChatHistoryTest, DeletingAHistoryTakesEveryDayOfItAlone) {
    const DateTime day = At(2024, 3, 15);
    for (const char* jid : {"room@conf.x/ann", "room@conf.x/bob"}) {
        AppendHistoryAt(jid, "N", "one", false, day);
        AppendHistoryAt(jid, "N", "two", false, At(2024, 3, 16));
    }
    ASSERT_TRUE(exists("room@conf.x_ann_2024-03-15.txt"));
    const HistoryFolderIndex& index = HistoryFolderIndex::instance();
    ASSERT_EQ(ReadHistoryAt("room@conf.x/bob", true, day).size(), 2u);
    const int listed = index.listings();
    for (int i = 0; i < 300; ++i) {
        const String nick = String("room@conf.x/n") + i;
        AppendHistoryAt(nick, "N", "hi", false, day);
        DeleteHistory(nick);
        ASSERT_TRUE(ReadHistoryAt(nick, true, day).empty()) << i;
    }
    DeleteHistory("room@conf.x/ann");
    EXPECT_EQ(index.listings(), listed);
    EXPECT_FALSE(exists("room@conf.x_ann_2024-03-15.txt"));
    EXPECT_FALSE(exists("room@conf.x_ann_2024-03-16.txt"));
    EXPECT_TRUE(ReadHistoryAt("room@conf.x/ann", true, day).empty());
    EXPECT_EQ(texts(ReadHistoryAt("room@conf.x/bob", true, At(2024, 3, 16))),
              (std::vector<std::string>{"one", "two"}));
}

// Three days of a contact's history (an empty line in the middle, the
// newest file without its last line end) and another contact's file.
class HistoryPagerTest : public ChatHistoryTest {
  protected:
    void SetUp() override {
        ChatHistoryTest::SetUp();
        writeHistory("a@x_2024-03-12.txt", lines(2, 5, true));
        writeHistory("a@x_2024-03-13.txt", lines(3, 3, true) + "\r\n" + lines(3, 4, true, 3));
        writeHistory("a@x_2024-03-14.txt", lines(4, 4, false));
        writeHistory("a@x.org_2024-03-14.txt", "2024-03-14 11:00:00\t<B\tnot mine\r\n");
    }
    // count lines "d<day>-<i>" from i = from; the last one ended or not.
    static std::string lines(int day, int count, bool ended, int from = 0) {
        std::string text;
        for (int i = from; i < from + count; ++i) {
            text += "2024-03-1" + std::to_string(day) + " 10:00:00\t<A\td" + std::to_string(day) +
                    "-" + std::to_string(i);
            text += ended || i + 1 < from + count ? "\r\n" : "";
        }
        return text;
    }
    int64_t totalBytes() const {
        int64_t total = 0;
        for (const char* name :
             {"a@x_2024-03-12.txt", "a@x_2024-03-13.txt", "a@x_2024-03-14.txt"}) {
            total += static_cast<int64_t>(
                std::filesystem::file_size(folder_.file("history/").toUtf8Bytes() + name));
        }
        return total;
    }
    // Every piece back to the start, put together oldest first; the bytes
    // left after each piece in remaining.
    static std::vector<std::string> readBack(HistoryPager& pager, int most, int64_t maxUnits,
                                             std::vector<int64_t>* remaining = nullptr) {
        std::vector<std::string> all;
        std::vector<HistoryMessage> piece;
        while (pager.next(most, maxUnits, piece) && !piece.empty()) {
            std::vector<std::string> older = texts(piece);
            all.insert(all.begin(), older.begin(), older.end());
            if (remaining != nullptr) {
                remaining->push_back(pager.remainingBytes());
            }
        }
        return all;
    }
};

// Read back in pieces of any size, the messages come out exactly as read in
// one go: none lost or twice at the seams between pieces or between files,
// while the bytes left fall to 0.
TEST_F(HistoryPagerTest, PiecesPutTogetherAreTheWholeHistory) {
    const std::vector<std::string> whole = texts(ReadHistoryAt("a@x", true, At(2024, 3, 14)));
    ASSERT_EQ(whole.size(), 16u);
    EXPECT_EQ(whole.front(), "d2-0");
    EXPECT_EQ(whole.back(), "d4-3");
    const struct {
        int most;
        int64_t maxUnits;
        size_t pieces;
    } cases[] = {
        {1, 1000, 16}, {3, 1000, 6},  {4, 1000, 4},    // a piece ends with the newest file
        {7, 1000, 3},  {16, 1000, 1}, {100, 1000, 1},  // and all at once
        {100, 1, 16},                                  // the size bound: one message a piece
        {100, 40, 8},                                  // two of 22 units a piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.most) + " a piece, " + std::to_string(c.maxUnits) + " units");
        HistoryPager pager;
        ASSERT_TRUE(pager.open("a@x", At(2024, 3, 14)));
        EXPECT_EQ(pager.remainingBytes(), totalBytes());
        EXPECT_EQ(pager.oldestDay(), String("2024-03-12"));
        std::vector<int64_t> remaining;
        EXPECT_EQ(readBack(pager, c.most, c.maxUnits, &remaining), whole);
        EXPECT_EQ(remaining.size(), c.pieces);
        EXPECT_TRUE(std::is_sorted(remaining.rbegin(), remaining.rend()));
        EXPECT_EQ(remaining.back(), 0);
        EXPECT_FALSE(pager.failed());
    }
}

// A message stored while the history is read back (the chat goes on) is
// not among the pieces: the view shows it as it comes.
TEST_F(HistoryPagerTest, LinesStoredMeanwhileAreNotGivenAgain) {
    HistoryPager pager;
    ASSERT_TRUE(pager.open("a@x", At(2024, 3, 14)));
    std::vector<HistoryMessage> piece;
    ASSERT_TRUE(pager.next(2, 1000, piece));
    EXPECT_EQ(texts(piece), (std::vector<std::string>{"d4-2", "d4-3"}));
    writeHistory("a@x_2024-03-14.txt", lines(4, 4, true) + lines(4, 1, true, 4));
    std::vector<std::string> rest = readBack(pager, 3, 1000);
    ASSERT_EQ(rest.size(), 14u);
    EXPECT_EQ(rest.back(), "d4-1");
}

// A file that cannot be read ends the reading back where it stands: what
// came before it is given, then nothing more, and the whole read in one go
// shows nothing as before.
TEST_F(HistoryPagerTest, AFileThatCannotBeReadEndsThePieces) {
    std::filesystem::remove(folder_.file("history/a@x_2024-03-13.txt").toUtf8Bytes());
    std::filesystem::create_symlink(folder_.file("history/gone").toUtf8Bytes(),
                                    folder_.file("history/a@x_2024-03-13.txt").toUtf8Bytes());
    HistoryPager pager;
    ASSERT_TRUE(pager.open("a@x", At(2024, 3, 14)));
    std::vector<HistoryMessage> piece;
    ASSERT_TRUE(pager.next(3, 1000, piece));
    EXPECT_EQ(piece.size(), 3u);
    ASSERT_TRUE(pager.next(3, 1000, piece));
    EXPECT_EQ(texts(piece), std::vector<std::string>{"d4-0"});
    EXPECT_TRUE(pager.failed());
    EXPECT_FALSE(pager.next(3, 1000, piece));
    EXPECT_TRUE(piece.empty());
    EXPECT_TRUE(ReadHistoryAt("a@x", true, At(2024, 3, 14)).empty());
}

TEST(IsIsoDate, WantsTenUnitsOfDigitsAndDashes) {
    EXPECT_TRUE(IsIsoDate("2024-03-15"));
    EXPECT_TRUE(IsIsoDate("2024-03-15.txt"));
    EXPECT_FALSE(IsIsoDate("2024-03-1"));
    EXPECT_FALSE(IsIsoDate("2024/03/15"));
    EXPECT_FALSE(IsIsoDate("2024-0a-15"));
}

// The delivered English texts, for as long as it lives.
struct English {
    English() {
        SetAssetsFolder(ZEL_SOURCE_DIR "/assets/");
        LoadLanguage("en");
    }
    ~English() {
        UnloadLanguage();
        SetAssetsFolder(String());
    }
};

// A chat view on a fake host, as the main form opens one, and two days of
// history with a damaged line.
class LoadHistoryTest : public ChatHistoryTest {
  protected:
    void SetUp() override {
        ChatHistoryTest::SetUp();
        settings.showMessageTime = true;
        view.init(&host, 200, 300, true, 0, 0, 0);
        writeHistory("a@x_2024-03-14.txt",
                     "2024-03-14 09:00:00\t<Ann\tyesterday one\r\n"
                     "2024-03-14 09:30:00\t>Me\tyesterday two\r\n");
        writeHistory("a@x_2024-03-15.txt",
                     "2024-03-15 10:00:00\t<Ann\tfirst\\nof two lines\r\n"
                     "damaged line\r\n"
                     "2024-03-15 10:05:00\t>Me\treply\r\n");
    }
    void TearDown() override {
        TheGuiSettings() = GuiSettings();
        ChatHistoryTest::TearDown();
    }

    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (int i = 0; i < view.count(); ++i) {
            out.push_back(static_cast<Label*>(view.get(i))->getText().toUtf8Bytes());
        }
        return out;
    }
    // The colours of an entry's fragments, repeats dropped: time, name, text.
    std::vector<uint32_t> colours(int i) {
        std::vector<uint32_t> out;
        for (const TextFragment& f : static_cast<Label*>(view.get(i))->layout().fragments()) {
            if (out.empty() || out.back() != f.colour) {
                out.push_back(f.colour);
            }
        }
        return out;
    }
    void addLive() {
        view.addMessage("Ann", ":", 0, Font(), "", 0, Font(), "live", 0, Font(), true, true);
    }

    FixedWidthMetrics metrics;
    FakeHost host;
    ChatPanel view;
};

TEST_F(LoadHistoryTest, ANewViewShowsTheNewestMessagesOldestFirst) {
    settings.historyMessages = 4;
    LoadHistoryAt("a@x", &view, false, At(2024, 3, 15));
    EXPECT_EQ(shown(), (std::vector<std::string>{"[14/03 09:30] Me: yesterday two",
                                                 "[10:00] Ann: first\nof two lines", "damaged line",
                                                 "[10:05] Me: reply"}));
    EXPECT_EQ(colours(0), (std::vector<uint32_t>{0x999999, 0x080CFF, 0x666666}));
    EXPECT_EQ(colours(1), (std::vector<uint32_t>{0x999999, 0xFF0C08, 0x000000}));
    EXPECT_EQ(colours(2), std::vector<uint32_t>{0x000000});
    EXPECT_EQ(view.selectedIndex(), 3);
}

TEST_F(LoadHistoryTest, TheWholeHistoryReplacesWhatTheViewShowed) {
    addLive();
    settings.historyMessages = 1;
    LoadHistoryAt("a@x", &view, false, At(2024, 3, 15));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Ann: live", "[10:05] Me: reply"}));

    settings.showMessageTime = false;
    LoadHistoryAt("a@x", &view, true, At(2024, 3, 15));
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"Ann: yesterday one", "Me: yesterday two",
                                        "Ann: first\nof two lines", "damaged line", "Me: reply"}));
    EXPECT_EQ(view.selectedIndex(), 4);
}

// A long history shows its newest piece under a row that says how much is
// left and from which day; Fire on the row puts the next piece in above
// what is shown, each message once and in order, below the row, whose text
// follows; what came meanwhile stays at the end.
TEST_F(LoadHistoryTest, TheWholeHistoryComesInPiecesUnderARowSayingWhatIsLeft) {
    const English english;
    settings.showMessageTime = false;
    // Three pieces: the newest 200 messages, 200 more, the last 55.
    constexpr int kOld = 450;
    std::string old;
    int64_t firstBytes = 0;  // of the 255 lines that the first piece leaves
    for (int i = 0; i < kOld; ++i) {
        const std::string line = "2024-03-10 10:00:00\t<A\told-" + std::to_string(i) + "\r\n";
        old += line;
        firstBytes += i < 255 ? static_cast<int64_t>(line.size()) : 0;
    }
    writeHistory("a@x_2024-03-10.txt", old);
    std::vector<std::string> expected;
    for (int i = 0; i < kOld; ++i) {
        expected.push_back("A: old-" + std::to_string(i));
    }
    for (const char* recent : {"Ann: yesterday one", "Me: yesterday two",
                               "Ann: first\nof two lines", "damaged line", "Me: reply"}) {
        expected.push_back(recent);
    }

    LoadHistoryAt("a@x", &view, true, At(2024, 3, 15));
    ASSERT_EQ(view.count(), 201);
    ASSERT_NE(dynamic_cast<LoadMoreRow*>(view.get(0)), nullptr);
    std::vector<std::string> rows = shown();
    EXPECT_EQ(rows.front(), "Earlier messages: " + FormatFileSize(firstBytes).toUtf8Bytes() +
                                " back to 2024-03-10. Select to show more.");
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              std::vector<std::string>(expected.begin() + 255, expected.end()));
    EXPECT_EQ(view.selectedIndex(), 200);

    addLive();
    expected.push_back("Ann: live");
    view.select(0, false);
    view.keyPressed(KeyCode::Fire);
    rows = shown();
    ASSERT_EQ(rows.size(), 402u);
    EXPECT_EQ(rows.front().rfind("Earlier messages: ", 0), 0u) << rows.front();
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()),
              std::vector<std::string>(expected.begin() + 55, expected.end()));
    // The row keeps the selection: the next piece is one Fire away, not a
    // climb over the 200 lines just put in.
    EXPECT_EQ(view.selectedIndex(), 0);
    view.keyPressed(KeyCode::Fire);
    rows = shown();
    ASSERT_EQ(rows.size(), 1 + expected.size());
    EXPECT_EQ(rows.front(), "The start of the history");
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end()), expected);
    EXPECT_EQ(view.selectedIndex(), 0);
    view.keyPressed(KeyCode::Down);
    EXPECT_EQ(view.selectedIndex(), 1) << "the oldest line comes next";

    view.select(0, false);
    view.keyPressed(KeyCode::Fire);
    EXPECT_EQ(shown(), rows);
}

// A storm from one contact: the view keeps its newest rows, and the row
// above them brings back the dropped ones from the history, piece by piece,
// each in its place and none missing.
TEST_F(LoadHistoryTest, RowsAStormDroppedAreAStepAwayInTheHistory) {
    const English english;
    settings.showMessageTime = false;
    KeepDroppedRowsReachable("a@x", &view);
    constexpr int kStorm = 651;
    for (int i = 0; i < kStorm; ++i) {
        const String body = String("m-") + i;
        AppendHistoryAt("a@x", "Ann", body, false, At(2024, 3, 15, 11));
        view.addMessage("Ann", ":", 0, Font(), "", 0, Font(), body, 0, Font(), true, true);
    }
    ASSERT_NE(dynamic_cast<LoadMoreRow*>(view.get(0)), nullptr);
    EXPECT_LE(view.count(), 1 + ChatPanel::MaxRows);
    // What follows the head row runs without a gap to the newest message.
    auto consecutive = [&](int& oldest) {
        const std::vector<std::string> rows = shown();
        oldest = std::stoi(rows[1].substr(std::string("Ann: m-").size()));
        for (size_t r = 1; r < rows.size(); ++r) {
            if (rows[r] != "Ann: m-" + std::to_string(oldest + static_cast<int>(r) - 1)) {
                return false;
            }
        }
        return oldest + static_cast<int>(rows.size()) - 2 == kStorm - 1;
    };
    int oldest = 0;
    EXPECT_TRUE(consecutive(oldest));
    EXPECT_GT(oldest, 200);
    EXPECT_EQ(shown().front().substr(0, 18), "Earlier messages: ");

    view.select(0, false);
    view.keyPressed(KeyCode::Fire);
    int older = 0;
    EXPECT_TRUE(consecutive(older));
    EXPECT_EQ(older, oldest - 200) << "a piece of the whole history's size";
    view.select(0, false);
    view.keyPressed(KeyCode::Fire);
    const std::vector<std::string> rows = shown();
    EXPECT_EQ(rows.front(), "The start of the history");
    EXPECT_EQ(rows[1], "Ann: yesterday one");
    EXPECT_EQ(rows[6], "Ann: m-0");
}

// An older file that cannot be read: the whole history shows what came
// after it, under a row that says the rest could not be read, and Fire on
// the row adds nothing.
TEST_F(LoadHistoryTest, AnOlderFileThatCannotBeReadIsToldAboveWhatWasRead) {
    const English english;
    std::filesystem::create_symlink(folder_.file("history/gone").toUtf8Bytes(),
                                    folder_.file("history/a@x_2024-03-13.txt").toUtf8Bytes());
    LoadHistoryAt("a@x", &view, true, At(2024, 3, 15));
    ASSERT_EQ(view.count(), 6);
    const std::vector<std::string> rows = shown();
    EXPECT_EQ(rows.front(), "The earlier history could not be read.");
    EXPECT_EQ(rows.back(), "[10:05] Me: reply");
    view.select(0, false);
    view.keyPressed(KeyCode::Fire);
    EXPECT_EQ(shown(), rows);
}

TEST_F(LoadHistoryTest, AFileThatCannotBeReadLeavesTheViewAsItWas) {
    addLive();
    std::filesystem::create_symlink(folder_.file("history/gone").toUtf8Bytes(),
                                    folder_.file("history/a@x_2024-03-16.txt").toUtf8Bytes());
    LoadHistoryAt("a@x", &view, true, At(2024, 3, 16));
    EXPECT_EQ(shown(), std::vector<std::string>{"Ann: live"});

    settings.historyEnable = false;
    LoadHistoryAt("a@x", &view, true, At(2024, 3, 16));
    EXPECT_EQ(view.count(), 1);
    LoadHistoryAt("a@x", nullptr, true, At(2024, 3, 16));
}

TEST_F(LoadHistoryTest, SmileyCodesShowTheDeliveredPictures) {
    SetAssetsFolder(ZEL_SOURCE_DIR "/assets/");
    LoadSmiles();
    ApplyToolkitSettings(settings);
    writeHistory("a@x_2024-03-16.txt", "2024-03-16 08:00:00\t<Ann\tsee you :-) <3 8-) :)\r\n");
    LoadHistoryAt("a@x", &view, true, At(2024, 3, 16));
    ASSERT_EQ(view.count(), 6);
    // Each code shows the tile of its own line of smiles.txt; a code two
    // lines share shows the same picture.
    std::vector<std::pair<std::string, Image*>> pictures;
    const Label* entry = static_cast<Label*>(view.get(5));
    for (const TextFragment& f : entry->layout().fragments()) {
        if (f.isImage()) {
            String code = entry->layout().textRef().substring(f.start, f.start + f.length);
            pictures.emplace_back(code.toUtf8Bytes(), f.image);
        }
    }
    SmileySet& set = TheSmileySet();
    EXPECT_EQ(pictures, (std::vector<std::pair<std::string, Image*>>{{":-)", set.image(0)},
                                                                     {"<3", set.image(12)},
                                                                     {"8-)", set.image(9)},
                                                                     {":)", set.image(0)}}));
    EXPECT_NE(set.image(0), set.image(9));
    SetAssetsFolder(String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
