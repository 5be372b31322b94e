/*
 * Checks how the program's folders are chosen and when they are made. Folders for written files
 * hang below the user folder and are created when asked for, while delivered files are looked up
 * below the assets folder, which is not created. The choice rests on state shared by the whole
 * process: a folder set by call comes first, then environment variables, then a default. Tests
 * therefore clear the set value and change variables only within a scope.
 */
#include "foundation/Folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// False for a missing path as well as for a plain file.
bool isFolder(const String& path) {
    struct stat st;
    return ::stat(path.toUtf8Bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) {
            // Copied at once, because the text getenv points to may change with the next setenv.
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    // Empty when the variable was not set, which the destructor must tell apart from one set to an
    // empty text.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Folders, WrittenFilesLiveInTheUserFolder) {
    TempFolder dir;
    EXPECT_EQ(UserFolder(), dir.path());
    EXPECT_EQ(ProgramFolder(), dir.path());
    EXPECT_EQ(HistoryFolder(), dir.path() + "history/");
    EXPECT_EQ(AvatarsFolder(), dir.path() + "avatars/");
    EXPECT_EQ(ImageCacheFolder(), dir.path() + "image_cache/");
    for (const char* name : {"history/", "avatars/", "image_cache/"}) {
        EXPECT_TRUE(isFolder(dir.file(name))) << name;
    }

    // Given without a closing slash and with parents that do not exist yet; both are made good by
    // the time the history folder is named.
    SetUserFolder(dir.path() + "nested/deeper");
    EXPECT_EQ(HistoryFolder(), dir.path() + "nested/deeper/history/");
    EXPECT_TRUE(isFolder(dir.file("nested/deeper/history/")));
}

// The history folder is named for each line a chat stores: one that is
// there is not made again, one taken away is.
TEST(Folders, AFolderThatIsThereIsNotMadeAgain) {
    TempFolder dir;
    SetUserFolder(dir.path() + "a/b/c");
    ASSERT_TRUE(isFolder(HistoryFolder()));
    // Compared with later values only, since the count may already include folders made earlier.
    const int made = FolderCreations();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(HistoryFolder(), dir.path() + "a/b/c/history/");
    }
    EXPECT_EQ(FolderCreations(), made);
    // Removed behind the program's back, so remembering that the folder was once made is not
    // enough.
    ASSERT_EQ(::rmdir(dir.file("a/b/c/history/").toUtf8Bytes().c_str()), 0);
    EXPECT_TRUE(isFolder(HistoryFolder()));
    EXPECT_GT(FolderCreations(), made);
}

TEST(Folders, UserFolderDefaults) {
    TempFolder dir;
    // An empty path drops the folder that was set, so the environment decides from here on.
    SetUserFolder(String());
    {
        ScopedEnv home("ZELVORANT_HOME", dir.file("home").toUtf8Bytes().c_str());
        EXPECT_EQ(UserFolder(), dir.path() + "home/");
    }
    ScopedEnv noHome("ZELVORANT_HOME", nullptr);
    {
        // The closing slash is already there and must not be doubled when "zelvorant/" is added.
        ScopedEnv xdg("XDG_DATA_HOME", dir.file("xdg/").toUtf8Bytes().c_str());
        EXPECT_EQ(UserFolder(), dir.path() + "xdg/zelvorant/");
        EXPECT_TRUE(isFolder(dir.file("xdg/zelvorant/")));
    }
    // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
    ScopedEnv xdg("XDG_DATA_HOME", "relative");
    ScopedEnv home("HOME", dir.file("user").toUtf8Bytes().c_str());
    EXPECT_EQ(UserFolder(), dir.path() + "user/.local/share/zelvorant/");
}

TEST(Folders, DeliveredFilesComeFromTheAssetsFolder) {
    TempFolder dir;
    {
        ScopedEnv assets("ZELVORANT_ASSETS", "/opt/z/assets");
        EXPECT_EQ(AssetsFolder(), String("/opt/z/assets/"));
        // A folder set by call wins over the variable, and clearing it below brings the variable
        // back.
        SetAssetsFolder("/cmdline/");
        EXPECT_EQ(LangFolder(), String("/cmdline/lang/"));
        EXPECT_EQ(ImagesFolder(), String("/cmdline/images/"));
        EXPECT_EQ(SoundsFolder(), String("/cmdline/sounds/"));
        EXPECT_EQ(SmilesFolder(), String("/cmdline/smiles/"));
        SetAssetsFolder(String());
        EXPECT_EQ(AssetsFolder(), String("/opt/z/assets/"));
    }
    ScopedEnv assets("ZELVORANT_ASSETS", nullptr);
    // Only the ending is checked, as the rest of the default is not fixed by this test.
    EXPECT_TRUE(AssetsFolder().endsWith("/assets/"));
    EXPECT_FALSE(isFolder(dir.file("lang/"))) << "delivered folders are never created";
}

TEST(Folders, PathParts) {
    // The directory keeps its closing slash, and the parent drops one more level: "A/B/c.txt"
    // gives "A/B/" and then "A/". Without a slash all three parts are empty, the name included.
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* parent;
    } cases[] = {
        {"A/B/c.txt", "A/B/", "c.txt", "A/"},
        {"/home/u/f", "/home/u/", "f", "/home/"},
        {"file.txt", "", "", ""},
        {"A/", "A/", "", ""},
        {"/x", "/", "x", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryOfPath(c.path), String(c.directory)) << c.path;
        EXPECT_EQ(FileNameOfPath(c.path), String(c.name)) << c.path;
        EXPECT_EQ(ParentDirectory(c.path), String(c.parent)) << c.path;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
