/*
 * Checks how a smiley set is built from one picture of square tiles and a list of lines, and how a
 * text is searched for its codes. Each line stands for one icon and holds its codes separated by
 * tabs; a leading line with a number gives the tile size instead. Most tests call build with a
 * blank picture made in memory. The last one loads the delivered assets through free functions
 * that keep their set between calls, so loading must come first.
 */
#include <gtest/gtest.h>

#include "data/SmileySet.h"
#include "foundation/Folders.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::vector<String> Lines(std::initializer_list<const char*> texts) {
    std::vector<String> lines;
    for (const char* text : texts) {
        lines.push_back(text);
    }
    return lines;
}

TEST(SmileySet, TileSizeComesFromTheFirstLineOrThePicture) {
    struct Case {
        int width, height;
        std::vector<String> lines;
        int size, count;
        int lastTileY;  // where the last icon's tile starts
    } cases[] = {
        {80, 16, Lines({"16", ":)", ":(", ";)", ":D", ":P"}), 16, 5, 0},
        {32, 48, Lines({"16", ":)", ":(", ";)", ":D", ":P"}), 16, 5, 32},
        // 40 x 20 and eight icons: tiles of 10 give eight; of 20 only two.
        {40, 20, Lines({":)", ":(", ";)", ":D", ":P", ":O", ":|", ":*"}), 10, 8, 10},
        // 7 x 7 with two icons: no divisor of both leaves a grid big enough.
        {7, 7, Lines({":)", ":("}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        // build gets a plain pointer, so the test goes on owning the picture; being declared
        // first, it also outlives the set.
        std::unique_ptr<Image> picture = Image::blankDib(c.width, c.height);
        SmileySet set;
        set.build(c.lines, picture.get());
        EXPECT_EQ(set.size(), c.size) << c.width << "x" << c.height;
        EXPECT_EQ(set.count(), c.count) << c.width << "x" << c.height;
        // An empty set has no last icon, and the index would be -1.
        if (c.count > 0) {
            const Image* last = set.image(c.count - 1);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->width(), c.size);
        }
    }
    // The largest common divisor that still gives enough tiles wins: for 40 x 20, tiles of 10 make
    // 4 * 2 = 8. For 64 x 64, tiles of 32 make just 4, and 16 makes exactly 16.
    EXPECT_EQ(SmileTileSize(40, 20, 8), 10);
    EXPECT_EQ(SmileTileSize(64, 64, 16), 16);
}

TEST(SmileySet, CodesMapToTheirIconAndALaterIconTakesASharedCode) {
    std::unique_ptr<Image> picture = Image::blankDib(48, 16);
    SmileySet set;
    // Blanks around a code and empty pieces between tabs are dropped. The last line holds nothing
    // but blanks and still counts as an icon, which keeps line numbers and tiles in step.
    set.build(Lines({"16", " :) \t:-)\t\t", ":P\t:-P\t:)", "\t  \t"}), picture.get());
    ASSERT_EQ(set.count(), 3);
    EXPECT_EQ(set.code(0), String(":)"));
    EXPECT_EQ(set.code(1), String(":P"));
    EXPECT_EQ(set.code(2), String(""));  // an icon without codes
    EXPECT_EQ(set.code(3), String(""));
    EXPECT_EQ(set.image(-1), nullptr);
    EXPECT_EQ(set.image(3), nullptr);

    int index = 0;
    String code;
    EXPECT_EQ(set.find("a :) b", index, code), 2);
    // code(0) still reports ":)" for icon 0, although a search for it now leads to icon 1.
    EXPECT_EQ(index, 1);  // shared with the later icon
    EXPECT_EQ(code, String(":)"));
}

TEST(SmileySet, FindTakesTheEarliestMatchThenTheLongestCode) {
    std::unique_ptr<Image> picture = Image::blankDib(64, 16);
    SmileySet set;
    set.build(Lines({"16", ":)", ":-)", ":-", "8)\t8-)"}), picture.get());
    // Position decides before length and before the order of icons: in "xx8)  :)" icon 3 wins over
    // icon 0 because it starts at 2. Length matters just for codes starting at the same place.
    struct Case {
        const char* text;
        int position;
        int index;
        const char* code;
    } cases[] = {
        {"well :) or 8)", 5, 0, ":)"},
        {"xx8)  :)", 2, 3, "8)"},
        {"hi :-) you", 3, 1, ":-)"},  // ":-" starts there too, but is shorter
        {"hi :- you", 3, 2, ":-"},
        {"nothing here", -1, -1, ""},
        {"", -1, -1, ""},
    };
    for (const Case& c : cases) {
        // The outputs start with values no case expects, so a find that leaves them untouched on a
        // miss fails: it has to write -1 and an empty code.
        int index = 99;
        String code = "stale";
        EXPECT_EQ(set.find(c.text, index, code), c.position) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
        EXPECT_EQ(code, String(c.code)) << c.text;
    }
}

TEST(SmileySet, MissingFilesGiveAnEmptySet) {
    SmileySet set;
    set.load("/nonexistent-folder/");
    EXPECT_EQ(set.size(), 0);
    EXPECT_EQ(set.count(), 0);
    // A null picture gives an empty set too, even with usable lines.
    std::unique_ptr<Image> none;
    set.build(Lines({"16", ":)"}), none.get());
    EXPECT_EQ(set.count(), 0);
}

TEST(SmileySet, DeliveredSetLoadsWithItsCodes) {
    // LoadSmiles reads from the assets folder, so the folder has to be set before it.
    SetAssetsFolder(ZEL_SOURCE_DIR "/assets/");
    LoadSmiles();
    EXPECT_EQ(GetSmileSize(), 16);
    EXPECT_EQ(GetSmileCount(), 16);
    for (int i = 0; i < GetSmileCount(); ++i) {
        ASSERT_NE(GetSmileImage(i), nullptr) << i;
        EXPECT_FALSE(GetSmileCode(i).isEmpty()) << i;
    }
    int index = -1;
    String code;
    EXPECT_EQ(FindSmile("see you :-) <3", index, code), 8);
    EXPECT_EQ(code, String(":-)"));
    // find reports the code as it stands in the text, while GetSmileCode gives the icon's first
    // one; both belong to the same icon.
    EXPECT_EQ(GetSmileCode(index), String(":)"));
    // The ":p" inside an address must not become an icon.
    EXPECT_EQ(FindSmile("mailto:person@example.org", index, code), -1);
    // The folder is a process-wide setting, so later tests would otherwise inherit the source
    // tree's path.
    SetAssetsFolder(String());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
