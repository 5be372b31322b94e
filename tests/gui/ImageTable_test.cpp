#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "GuiFixture_support.h"
#include "foundation/Folders.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "platform/gui/Picture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Ids that no file fills.
const std::set<int> Empty = {24,  35,  39,  46,  47,  48,  53,  54,  56,  57,  58,  59,  60,  61,
                             69,  93,  94,  95,  96,  97,  98,  105, 106, 115, 139, 140, 141, 142,
                             143, 144, 151, 152, 178, 179, 209, 210, 218, 219, 220, 221};

class ImageTableTest : public testing::Test {
  protected:
    void SetUp() override {
        SetAssetsFolder(SourceAssets());
        SetUserFolder(user.folder());
        SetStatusIconSizes(16, 24);
        UnloadImages();
    }
    void TearDown() override {
        UnloadImages();
        SetStatusIconSizes(0, 0);
        SetAssetsFolder(String());
        SetUserFolder(String());
    }
    ScratchFolder user;
};

// Whether every pixel of tile equals the rectangle of whole at (x, y).
bool sameAs(const Image& tile, const Image& whole, int x, int y) {
    for (int ty = 0; ty < tile.height(); ++ty) {
        for (int tx = 0; tx < tile.width(); ++tx) {
            if (tile.picture()->pixel(tx, ty) != whole.picture()->pixel(x + tx, y + ty)) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(ImageTableTest, EverySlotHoldsItsTile) {
    struct Piece {
        int id;
        const char* file;  // null: a status tile, at the size of its column
        int x;
        int y;
        int width;
        int height;
    };
    const Piece pieces[] = {
        {33, "keyboard.png", 0, 0, 16, 16},    {223, "video_big.png", 0, 0, 64, 64},
        {214, "red_star.png", 0, 0, 32, 32},   {217, "yellow_star_small.png", 0, 0, 16, 16},
        {29, "rows.png", 0, 0, 16, 16},        {27, "rows.png", 32, 0, 16, 16},
        {6, "hotkeys.png", 0, 0, 16, 16},      {17, "hotkeys.png", 176, 0, 16, 16},
        {183, "dtmf.png", 0, 0, 48, 40},       {197, "dtmf.png", 48, 0, 48, 40},
        {194, "dtmf.png", 1056, 0, 48, 40},    {208, "dtmf.png", 1104, 0, 48, 40},
        {40, "calling.png", 0, 0, 64, 64},     {43, "calling.png", 0, 192, 64, 64},
        {49, "rockets.png", 0, 0, 64, 64},     {55, "rockets.png", 0, 256, 64, 64},
        {30, "balloons.png", 0, 0, 48, 48},    {44, "balloons.png", 0, 96, 48, 48},
        {211, "file-types.png", 0, 0, 16, 16}, {213, "file-types.png", 0, 32, 16, 16},
        {0, "misc.png", 0, 0, 16, 16},         {66, "misc.png", 0, 80, 16, 16},
        {36, "misc.png", 0, 144, 16, 16},      {116, nullptr, 0, 1, 16, 16},
        {138, nullptr, 0, 27, 16, 16},         {161, nullptr, 0, 55, 16, 16},
        {70, nullptr, 0, 1, 24, 24},           {92, nullptr, 0, 27, 24, 24},
        {180, nullptr, 0, 47, 24, 24},         {5, nullptr, 0, 55, 24, 24},
    };
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.id);
        Image* image = GetImage(piece.id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), piece.width);
        EXPECT_EQ(image->height(), piece.height);
        String file = piece.file != nullptr ? ImagesFolder() + piece.file
                                            : ImageCacheFolder() + StatusCacheName(piece.width);
        auto whole = Image::load(file);
        ASSERT_TRUE(whole);
        int y = piece.file != nullptr ? piece.y : piece.y * piece.width;
        EXPECT_TRUE(sameAs(*image, *whole, piece.x, y));
    }
    int filled = 0;
    for (int id = 0; id < ImageTableSize; ++id) {
        EXPECT_EQ(GetImage(id) == nullptr, Empty.count(id) == 1) << id;
        filled += GetImage(id) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(filled, ImageTableSize - static_cast<int>(Empty.size()));
    EXPECT_EQ(GetImage(ImageTableSize), nullptr);
    EXPECT_EQ(GetImage(-1), nullptr);
}

TEST_F(ImageTableTest, StatusStripsAreScaledOnceIntoTheCache) {
    GetImage(0);
    String small = ImageCacheFolder() + StatusCacheName(16);
    String large = ImageCacheFolder() + StatusCacheName(24);
    EXPECT_EQ(StatusCacheName(16), String("status-16x16.png"));
    ASSERT_TRUE(fs::exists(small.toUtf8Bytes()));
    ASSERT_TRUE(fs::exists(large.toUtf8Bytes()));

    // The next start takes the cache as it is while status.png is not newer.
    auto marker = Picture::blank(24, 24 * 56, 0x00FF00);
    ASSERT_TRUE(marker->save(large.toUtf8Bytes(), Picture::Format::Png));
    fs::last_write_time(large.toUtf8Bytes(),
                        fs::last_write_time((ImagesFolder() + "status.png").toUtf8Bytes()));
    UnloadImages();
    EXPECT_EQ(GetImage(70)->picture()->pixel(3, 3), 0xFF00FF00u);
}

TEST_F(ImageTableTest, WithoutPicturesEverySlotIsEmpty) {
    ScratchFolder nothing;
    SetAssetsFolder(nothing.folder());
    for (int id = 0; id < ImageTableSize; ++id) {
        EXPECT_EQ(GetImage(id), nullptr) << id;
    }
}

TEST_F(ImageTableTest, TonePadTilesShareTheStripWidth) {
    ScratchFolder assets;
    fs::create_directories(assets.file("images"));
    auto dtmf = Picture::blank(240, 12, 0x39414F);
    ASSERT_TRUE(dtmf->save(assets.file("images/dtmf.png"), Picture::Format::Png));
    SetAssetsFolder(assets.folder());
    ASSERT_NE(GetImage(183), nullptr);
    EXPECT_EQ(GetImage(183)->width(), 10);
    EXPECT_EQ(GetImage(208)->width(), 10);
    EXPECT_EQ(GetImage(208)->height(), 12);
    EXPECT_EQ(GetImage(0), nullptr);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
