// support: foundation/TempFolder
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/AvatarStore.h"
#include "data/RosterItemInfo.h"
#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "foundation/Folders.h"
#include "gui/Font.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Base64Of(const std::string& bytes) {
    return Base64EncodeText(String(bytes.data(), 0, static_cast<int>(bytes.size())));
}

// A real PNG photo of width x height pixels, as a vCard carries it: Base64.
String PhotoBase64(const TempFolder& folder, int width = 96, int height = 64) {
    std::unique_ptr<Image> picture = Image::blankDib(width, height);
    EXPECT_EQ(Image::save(picture.get(), folder.file("photo.png"), Image::FormatPng), 0);
    return Base64Of(folder.read("photo.png"));
}

class AvatarStoreTest : public ::testing::Test {
  protected:
    AvatarStore make() { return AvatarStore(folder_.path(), AvatarsFolder(), ImageCacheFolder()); }
    std::vector<std::string> files(const String& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.toUtf8Bytes())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder_;
};

TEST_F(AvatarStoreTest, StoresThePhotoUnderItsHashWithAScaledCopy) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    String photo = PhotoBase64(folder_);
    String hash = store.storeAvatar(photo);
    std::string bytes = folder_.read("photo.png");
    EXPECT_EQ(hash, Sha1Hex(String(bytes.data(), 0, static_cast<int>(bytes.size()))));
    EXPECT_EQ(folder_.read(("avatars/" + hash + ".origin").toUtf8Bytes().c_str()), bytes);
    EXPECT_EQ(files(ImageCacheFolder()),
              (std::vector<std::string>{(hash + ".32x32.scale").toUtf8Bytes()}));

    EXPECT_EQ(store.storeAvatar(photo), hash);  // again: same names, no leftovers
    EXPECT_EQ(files(AvatarsFolder()), (std::vector<std::string>{(hash + ".origin").toUtf8Bytes()}));
    EXPECT_EQ(files(ImageCacheFolder()).size(), 1u);

    EXPECT_EQ(store.hasAvatarImage(hash), 1);
    Image* image = store.avatarImage(hash);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 32);
    EXPECT_EQ(image->height(), 21);
    EXPECT_EQ(store.avatarImage(hash), image);
}

TEST_F(AvatarStoreTest, NothingIsStoredForNoBytesOrAPictureThatCannotBeDecoded) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    EXPECT_EQ(store.storeAvatar(""), String(""));
    EXPECT_EQ(store.storeAvatar("===\r\n"), String(""));
    String junk = Base64EncodeText("this is no picture at all");
    EXPECT_EQ(store.storeAvatar(junk), String(""));
    EXPECT_TRUE(files(AvatarsFolder()).empty());
    EXPECT_TRUE(files(ImageCacheFolder()).empty());

    // What the main form then does with the announced hash: it becomes bad,
    // and the same announcement no longer asks for the vCard.
    const String announced = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(store.hasAvatarImage(announced), 0);
    store.setBadAvatar("eve@example.org", announced);
    EXPECT_EQ(store.isBadAvatar("eve@example.org", announced), 1);
}

TEST_F(AvatarStoreTest, APictureOfExtremeShapeIsStoredWithASideOfOnePixel) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    for (auto [width, height] : {std::pair{100, 2}, std::pair{2, 100}, std::pair{4000, 1}}) {
        String hash = store.storeAvatar(PhotoBase64(folder_, width, height));
        ASSERT_FALSE(hash.isEmpty()) << width << "x" << height;
        Image* image = store.avatarImage(hash);
        ASSERT_NE(image, nullptr) << width << "x" << height;
        EXPECT_EQ(std::max(image->width(), image->height()), 32);
        EXPECT_EQ(std::min(image->width(), image->height()), 1);
    }
}

// Any contact can send a photo, and it is decoded on the connection thread:
// one that claims more pixels than its bytes hold, or more than a photo
// needs, is refused before the decoder allocates it, and nothing is kept.
TEST_F(AvatarStoreTest, APhotoThatClaimsTooManyPixelsIsRefused) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    for (const char* name : {"bmp-16776708x3.bmp", "bmp-8192x8192.bmp", "png-8192x8192.png",
                             "jpeg-8192x8192.jpg", "gif-8192x8192.gif"}) {
        std::ifstream in(std::string(ZEL_SOURCE_DIR "/tests/platform/pictures/") + name,
                         std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(store.storeAvatar(Base64Of(bytes)), String("")) << name;
    }
    EXPECT_EQ(store.storeAvatar(PhotoBase64(folder_, 2048, 2049)), String(""));
    EXPECT_TRUE(files(AvatarsFolder()).empty());
    EXPECT_TRUE(files(ImageCacheFolder()).empty());

    EXPECT_FALSE(store.storeAvatar(PhotoBase64(folder_, 2048, 2048)).isEmpty());
}

TEST_F(AvatarStoreTest, AMissingScaledPictureIsRememberedUntilDropped) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    const String hash = "00000000000000000000000000000000000000aa";
    EXPECT_EQ(store.hasAvatarImage(hash), 0);
    EXPECT_EQ(store.avatarImage(hash), nullptr);
    EXPECT_EQ(store.hasAvatarImage(hash), 1);  // cached, if only as missing

    // The file appears, but the cache keeps answering null without looking...
    std::unique_ptr<Image> picture = Image::blankDib(32, 32);
    ASSERT_EQ(Image::save(picture.get(), store.scaledPath(hash), Image::FormatPng), 0);
    EXPECT_EQ(store.avatarImage(hash), nullptr);
    // ...until the empty entry is dropped.
    store.dropEmptyAvatarImage(hash);
    EXPECT_NE(store.avatarImage(hash), nullptr);
}

// The avatars page makes the copies for a new edge from the originals in the
// folder: a missing or empty copy is written, a present one is kept, other
// entries and undecodable originals leave nothing behind.
TEST_F(AvatarStoreTest, ScalesAnOriginalForAnotherEdgeOnlyWhenItsCopyIsMissing) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    String hash = store.storeAvatar(PhotoBase64(folder_));
    ASSERT_FALSE(hash.isEmpty());
    const String entry = hash + ".origin";
    const std::string copy = (ImageCacheFolder() + hash + ".48x48.scale").toUtf8Bytes();

    EXPECT_EQ(store.scaleOriginal(entry, 48), 1);
    std::unique_ptr<Image> scaled = Image::load(String::fromUtf8Bytes(copy));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width(), 48);
    EXPECT_EQ(scaled->height(), 32);
    EXPECT_EQ(store.scaleOriginal(entry, 48), 0);

    std::ofstream(copy, std::ios::trunc).flush();  // an empty copy counts as missing
    EXPECT_EQ(store.scaleOriginal(entry, 48), 1);
    EXPECT_GT(std::filesystem::file_size(copy), 0u);

    EXPECT_EQ(store.scaleOriginal(hash + ".32x32.scale", 20), 0);
    EXPECT_EQ(store.scaleOriginal(entry, 0), 0);
    folder_.write(("avatars/" + hash.substring(1) + ".origin").toUtf8Bytes().c_str(), "junk");
    EXPECT_EQ(store.scaleOriginal(hash.substring(1) + ".origin", 48), -1);
    EXPECT_EQ(files(ImageCacheFolder()),
              (std::vector<std::string>{(hash + ".32x32.scale").toUtf8Bytes(),
                                        copy.substr(copy.rfind('/') + 1)}));
}

TEST_F(AvatarStoreTest, RetiredImagesLeaveTheCacheButStayAliveUntilFreed) {
    AvatarStore store = make();
    store.setAvatarSize(32);
    String hash = store.storeAvatar(PhotoBase64(folder_));
    Image* image = store.avatarImage(hash);
    ASSERT_NE(image, nullptr);
    store.retireImages();
    EXPECT_EQ(store.retiredImageCount(), 1);
    EXPECT_EQ(image->width(), 32);  // a row drawn with it may still read it
    store.setAvatarSize(20);
    Image* again = store.avatarImage(hash);  // loaded anew; the 20-pixel copy is missing
    EXPECT_EQ(again, nullptr);
    store.freeRetiredImages();
    EXPECT_EQ(store.retiredImageCount(), 0);
}

TEST_F(AvatarStoreTest, HashesFromPeersNeverNameOtherFiles) {
    AvatarStore store = make();
    folder_.write("secret.origin", "x");
    for (const char* hash : {"../secret", "", "ABCDEF", "a/b"}) {
        EXPECT_EQ(store.hasAvatarImage(hash), 0) << hash;
        EXPECT_EQ(store.avatarImage(hash), nullptr) << hash;
    }
}

TEST_F(AvatarStoreTest, ListsAreReadTrimmedAndRewrittenInJidOrder) {
    folder_.write("avatars.txt",
                  "  bob@x  \t  bbbb  \r\n"
                  "no tab line\r\n"
                  "\tonly-hash\r\n"
                  "ann@x\t\r\n"
                  "ann@x\taaaa\r\n");
    folder_.write("badavatars.txt", "bob@x\tdead\r\n");
    AvatarStore store = make();
    store.load(48);
    EXPECT_EQ(store.avatarSize(), 48);
    EXPECT_EQ(store.avatarHashForJid("bob@x"), String("bbbb"));
    EXPECT_EQ(store.avatarHashForJid("ann@x"), String("aaaa"));
    EXPECT_EQ(store.avatarHashForJid("carl@x"), String(""));
    EXPECT_EQ(store.isBadAvatar("bob@x", "dead"), 1);
    EXPECT_EQ(store.isBadAvatar("bob@x", "beef"), 0);

    store.setAvatarHash("carl@x", "cccc");
    EXPECT_EQ(folder_.read("avatars.txt"), "ann@x\taaaa\r\nbob@x\tbbbb\r\ncarl@x\tcccc\r\n");
    store.clearBadAvatar("nobody@x");
    EXPECT_EQ(folder_.read("badavatars.txt"), "bob@x\tdead\r\n");
    store.clearBadAvatar("bob@x");
    EXPECT_EQ(folder_.read("badavatars.txt"), "");
}

TEST_F(AvatarStoreTest, BadListIsNotReadWithoutAnAvatarList) {
    folder_.write("badavatars.txt", "bob@x\tdead\r\n");
    AvatarStore store = make();
    store.load(32);
    EXPECT_EQ(store.isBadAvatar("bob@x", "dead"), 0);
}

TEST_F(AvatarStoreTest, ServiceContactsShowNoAvatar) {
    AvatarStore store = make();
    store.setAvatarSize(16);
    String hash = store.storeAvatar(PhotoBase64(folder_));
    ASSERT_FALSE(hash.isEmpty());
    store.setAvatarlessDomains({"call.example", "gw.example"});
    store.setAvatarHash("123@call.example", hash);
    store.setAvatarHash("ann@x", hash);

    RosterItemInfo service;
    service.jid = "123@call.example";
    service.avatarHash = hash;
    EXPECT_EQ(store.contactAvatar(&service), nullptr);
    RosterItemInfo ann;
    ann.jid = "ann@x";
    EXPECT_NE(store.contactAvatar(&ann), nullptr);  // from the avatar list
    ann.avatarHash = "ffff";                        // announced, not stored yet
    EXPECT_NE(store.contactAvatar(&ann), nullptr);
    EXPECT_EQ(store.contactAvatar(nullptr), nullptr);
}

TEST(AvatarSize, FollowsTheFontOfTheMode) {
    EXPECT_EQ(AvatarSizeForMode(1), 2 * Font(Font::SizeMedium).height());
    EXPECT_EQ(AvatarSizeForMode(2), 2 * Font(Font::SizeLarge).height());
    EXPECT_EQ(AvatarSizeForMode(0), 2 * Font(Font::SizeSmall).height());
    EXPECT_EQ(AvatarSizeForMode(7), 2 * Font(Font::SizeSmall).height());
    EXPECT_GT(AvatarSizeForMode(2), AvatarSizeForMode(0));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
