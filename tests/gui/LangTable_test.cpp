/*
 * Checks the language table from two sides. The fixture tests write small language files into a
 * scratch assets folder and look texts up by id, covering escapes, ids out of range, reloading and
 * the list of languages. The table and the assets folder outlive a single test, so the fixture
 * resets both before and after each one. The last test uses the delivered English file instead: it
 * splits it into lines, collects the ids found in the sources by pattern and requires a real text
 * for each.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "GuiFixture_support.h"
#include "foundation/Folders.h"
#include "gui/LangTable.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

class LangTableTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(assets.file("lang"));
        SetAssetsFolder(assets.folder());
        UnloadLanguage();
    }
    void TearDown() override {
        UnloadLanguage();
        SetAssetsFolder(String());
    }
    // A language file of count lines "<prefix><id>", with extra lines given.
    void language(const std::string& name, int count, const std::string& prefix,
                  const std::string& extra = {}) {
        // The extra lines come first and take the ids from 0, so extra has to end in CR LF or the
        // first generated line would join its last one.
        std::string text = extra;
        int lines = 0;
        // Counts only CR LF pairs, since a lone LF stays inside a text. Four pairs in extra make
        // the first generated line "<prefix>4", which keeps the number in each text equal to its
        // id.
        for (size_t at = 0; (at = extra.find("\r\n", at)) != std::string::npos; at += 2) {
            ++lines;
        }
        for (int id = lines; id < count; ++id) {
            text += prefix + std::to_string(id) + "\r\n";
        }
        ASSERT_TRUE(WriteFile(assets.file("lang/" + name + ".txt"), text));
    }
    ScratchFolder assets;
};

TEST_F(LangTableTest, TextsByIdFromTheLanguageFile) {
    EXPECT_EQ(GetLangString(5), String(UndefinedString)) << "no file read yet";
    // Seven lines more than there are ids, so the lookup of last + 1 below is refused although the
    // file has a line for it.
    language("xx", LangStringCount + 7, "text ",
             "\r\nTwo\\nlines\r\n\\n\r\nends with a lone LF\nstill the same line\r\n");
    LoadLanguage(String("xx"));
    EXPECT_EQ(CurrentLanguage(), String("xx"));
    EXPECT_EQ(GetLangString(0), String()) << "an empty line is an empty text";
    // The file holds a backslash and an n here; the lookup gives a real line feed.
    EXPECT_EQ(GetLangString(1), String("Two\nlines"));
    EXPECT_EQ(GetLangString(2), String("\n"));
    EXPECT_EQ(GetLangString(3), String("ends with a lone LF\nstill the same line"));
    const int last = LangStringCount - 1;
    EXPECT_EQ(GetLangString(last), String("text ") + last);
    EXPECT_EQ(GetLangString(last + 1), String(UndefinedString)) << "lines past the last id";
    EXPECT_EQ(GetLangString(-1), String(UndefinedString));

    // A shorter file leaves the last texts of the language before.
    language("yy", 600, "other ");
    LoadLanguage(String("yy"));
    EXPECT_EQ(GetLangString(599), String("other 599"));
    // The file has lines for ids 0 to 599 only, so 600 is the first id to keep its "xx" text.
    EXPECT_EQ(GetLangString(600), String("text 600"));
    // A missing file changes nothing.
    LoadLanguage(String("zz"));
    EXPECT_EQ(GetLangString(599), String("other 599"));
}

TEST_F(LangTableTest, TheFirstLookupLoadsTheCurrentLanguage) {
    language("xx", 3, "x ");
    LoadLanguage(String("xx"));
    UnloadLanguage();
    EXPECT_EQ(GetLangString(1), String(UndefinedString)) << "no current language any more";
    // The literal is split because a hex escape takes every hex digit that follows: the e would
    // otherwise become part of \x9F.
    std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e\r\n";
    ASSERT_TRUE(WriteFile(assets.file("lang/.txt"), utf8));
    // Drops the state left by the failed lookup above, so that the next lookup reads the file just
    // written.
    UnloadLanguage();
    EXPECT_EQ(GetLangString(0), String::fromUtf8Bytes("Gr\xC3\xBC\xC3\x9F"
                                                      "e"));
}

TEST_F(LangTableTest, LanguageListTakesTrimmedPairsWithATab) {
    ASSERT_TRUE(WriteFile(assets.file("lang.txt"),
                          "en\tEnglish\r\n  de \t Deutsch  \r\nno tab here\r\n\tno code\r\n"
                          "fr\t\r\nde\tGerman\r\n"));
    std::map<String, String> list = GetLanguageList();
    // The second de line replaces Deutsch, and the lines without a tab, a code or a name are left
    // out.
    EXPECT_EQ(list, (std::map<String, String>{{String("de"), String("German")},
                                              {String("en"), String("English")}}));
    // Later reads add to the list.
    ASSERT_TRUE(WriteFile(assets.file("lang.txt"), "sv\tSvenska\r\n"));
    LoadLanguage(String("en"));
    // The rewritten file names only sv; de and en remain from the first read.
    EXPECT_EQ(GetLanguageList().size(), 3u);
}

TEST_F(LangTableTest, MissingListGivesAnEmptyList) {
    // Holds only if the fixture's reset also drops the entries an earlier test in the same process
    // has read.
    EXPECT_TRUE(GetLanguageList().empty());
}

// The delivered English file: one line per id, CR LF, and a text for every id
// that code asks for by number.
TEST(DeliveredTexts, EveryIdUsedInCodeHasAnEnglishText) {
    std::string english = ReadFile(ZEL_SOURCE_DIR "/assets/lang/en.txt");
    ASSERT_FALSE(english.empty());
    // The loop below takes only lines closed by CR LF, so an unfinished last line would go
    // unnoticed.
    ASSERT_EQ(english.substr(english.size() - 2), "\r\n");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = english.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(english.substr(start, end - start));
    }
    // Line index and id are the same from here on, and any id below LangStringCount can index
    // lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(LangStringCount));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a lone LF in: " << line;
    }

    // Texts are asked for as GetLangString(<id>) or through a named id in a
    // LangIds.h table ("Name = <id>").
    const std::regex lookup(R"(GetLangString\(\s*(\d+)\s*\))");
    // The comma or semicolon must follow the digits directly, so a value that is an expression,
    // such as "Name = 5 + 1,", does not match.
    const std::regex named(R"(^\s*(?:constexpr\s+int\s+)?[A-Z]\w*\s*=\s*(\d+)\s*[,;])");
    std::set<int> used;
    for (const char* folder : {"gui", "screens", "app", "settings_ui", "data", "calls"}) {
        fs::path root = fs::path(ZEL_SOURCE_DIR) / folder;
        if (!fs::exists(root)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() ||
                (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")) {
                continue;
            }
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::smatch match;
                // One line may hold several lookups, so every match is taken.
                for (auto it = std::sregex_iterator(line.begin(), line.end(), lookup);
                     it != std::sregex_iterator(); ++it) {
                    used.insert(std::stoi((*it)[1]));
                }
                if (name == "LangIds.h" && std::regex_search(line, match, named)) {
                    used.insert(std::stoi(match[1]));
                }
            }
        }
    }
    for (int id : used) {
        // Stops the test before an id past the end could index lines; the patterns match digits
        // only, so no id is negative.
        ASSERT_LT(id, LangStringCount);
        if (id == 0) {
            continue;  // the empty text of a soft key without a label
        }
        EXPECT_FALSE(lines[id].empty()) << "id " << id;
        EXPECT_NE(lines[id], UndefinedString) << "id " << id;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
