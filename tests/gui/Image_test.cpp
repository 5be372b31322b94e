#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "GuiFixture_support.h"
#include "gui/Image.h"
#include "platform/gui/Picture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

class ImageFiles : public testing::Test {
  protected:
    // A PNG of width x height in one colour; returns its path.
    String picture(const std::string& name, int width, int height, uint32_t rgb = 0x3B78DC) {
        auto made = Picture::blank(width, height, rgb);
        EXPECT_TRUE(made->save(folder.file(name), Picture::Format::Png));
        return path(name);
    }
    // A horizontal strip of tiles, each a square of side pixels in its own colour.
    String strip(const std::string& name, int width, int side, bool vertical = false) {
        auto made = vertical ? Picture::blank(side, width, 0) : Picture::blank(width, side, 0);
        for (int i = 0; i * side < width; ++i) {
            auto tile = Picture::blank(side, side, colours[i % 3]);
            made->blit(*tile, 0, 0, side, side, vertical ? 0 : i * side, vertical ? i * side : 0);
        }
        EXPECT_TRUE(made->save(folder.file(name), Picture::Format::Png));
        return path(name);
    }
    String path(const std::string& name) const { return String::fromUtf8Bytes(folder.file(name)); }
    static std::pair<int, int> sizeOf(const String& file) {
        auto loaded = Image::loadDib(file);
        return loaded ? std::pair<int, int>{loaded->width(), loaded->height()}
                      : std::pair<int, int>{-1, -1};
    }

    const uint32_t colours[3] = {0xDD3A3A, 0x34B356, 0x3B78DC};
    ScratchFolder folder;
};

TEST_F(ImageFiles, ScaleToFitShrinksButNeverEnlarges) {
    String big = picture("big.png", 640, 480);
    ASSERT_EQ(Image::scaleFileToFit(big, path("fit.png"), 100, 100, Image::FormatPng), 0);
    EXPECT_EQ(sizeOf(path("fit.png")), (std::pair<int, int>{100, 75}));
    ASSERT_EQ(Image::scaleFileToFit(big, path("fit.jpg"), 100, 100, Image::FormatJpeg), 0);
    EXPECT_EQ(ReadFile(folder.file("fit.jpg")).substr(0, 2), "\xFF\xD8");

    // A long thin picture keeps its short side at one pixel.
    for (auto [width, height, fitWidth, fitHeight] :
         {std::array<int, 4>{100, 2, 32, 1}, std::array<int, 4>{2, 100, 1, 32}}) {
        String thin = picture("thin.png", width, height);
        ASSERT_EQ(Image::scaleFileToFit(thin, path("thin-fit.png"), 32, 32, Image::FormatPng), 0)
            << width << "x" << height;
        EXPECT_EQ(sizeOf(path("thin-fit.png")), (std::pair<int, int>{fitWidth, fitHeight}));
    }
    EXPECT_EQ(Image::scaleFileToFit(big, path("x.png"), 0, 100, Image::FormatPng), -1)
        << "nothing to fit into";

    String small = picture("small.png", 50, 40);
    ASSERT_EQ(Image::scaleFileToFit(small, path("copy.png"), 100, 100, Image::FormatJpeg), 0);
    EXPECT_EQ(ReadFile(folder.file("copy.png")), ReadFile(folder.file("small.png")));

    EXPECT_EQ(Image::scaleFileToFit(big, path("x.png"), 100, 100, 3), -1) << "no such format";
    EXPECT_EQ(Image::scaleFileToFit(path("none.png"), path("x.png"), 10, 10, 1), -1);
    WriteFile(folder.file("junk.png"), "not a picture");
    EXPECT_EQ(Image::scaleFileToFit(path("junk.png"), path("x.png"), 10, 10, 1), -1);
}

TEST_F(ImageFiles, TiledScalingScalesEveryTile) {
    struct Case {
        const char* what;
        int length;
        bool vertical;
        int size;
        std::pair<int, int> result;
    };
    const Case cases[] = {
        {"three tiles", 48, false, 8, {24, 8}},
        {"a remainder shorter than a tile is dropped", 50, false, 8, {24, 8}},
        {"a vertical strip", 48, true, 8, {8, 24}},
        {"not below the tile size: unscaled", 48, false, 16, {48, 16}},
        {"no size: unscaled", 48, false, 0, {48, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String source = strip("strip.png", c.length, 16, c.vertical);
        ASSERT_EQ(Image::scaleFile(source, path("out.png"), c.size, c.size, true, 1), 0);
        auto out = Image::loadDib(path("out.png"));
        ASSERT_TRUE(out);
        EXPECT_EQ((std::pair<int, int>{out->width(), out->height()}), c.result);
        int tile = std::min(out->width(), out->height());
        for (int i = 0; i < 3; ++i) {
            int x = c.vertical ? tile / 2 : i * tile + tile / 2;
            int y = c.vertical ? i * tile + tile / 2 : tile / 2;
            EXPECT_EQ(out->picture()->pixel(x, y), 0xFF000000u | colours[i]) << "tile " << i;
        }
    }
    EXPECT_EQ(Image::scaleFile(path("none.png"), path("never.png"), 8, 8, true, 1), -1);
    EXPECT_FALSE(fs::exists(folder.file("never.png")));
}

TEST_F(ImageFiles, SavedPicturesStayOpaqueWhereDrawn) {
    auto source = Picture::blank(4, 4, 0xFFFFFF);
    auto dot = Picture::blank(2, 2, 0x123456);
    source->blit(*dot, 0, 0, 2, 2, 1, 1);
    ASSERT_TRUE(source->save(folder.file("dot.png"), Picture::Format::Png));

    auto working = Image::loadDib(path("dot.png"));
    ASSERT_EQ(Image::save(working.get(), path("saved.png"), Image::FormatPng), 0);
    auto saved = Picture::load(folder.file("saved.png"));
    EXPECT_EQ(saved->pixel(0, 0), 0xFFFFFFFFu) << "white stays visible in a saved file";
    EXPECT_EQ(saved->pixel(1, 1), 0xFF123456u);

    // A display image drawn over something shows only its coloured pixels.
    auto display = Image::load(path("dot.png"));
    EXPECT_EQ(display->picture()->pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(display->picture()->pixel(2, 2), 0xFF123456u);
    EXPECT_EQ(Image::save(nullptr, path("none.png"), 1), -1);
    EXPECT_EQ(Image::save(working.get(), path("no/such/folder.png"), 1), -1);
}

TEST_F(ImageFiles, ThumbnailsAreCutFromTheMiddle) {
    String wide = picture("wide.png", 800, 400);
    ASSERT_EQ(Image::thumbnailFile(wide, path("thumb.png"), 96, 96, 1), 0);
    EXPECT_EQ(sizeOf(path("thumb.png")), (std::pair<int, int>{96, 96}));
    // A ratio that is no whole number still fills the square.
    String photo = picture("photo.png", 192, 160);
    ASSERT_EQ(Image::thumbnailFile(photo, path("square.png"), 96, 96, 1), 0);
    EXPECT_EQ(sizeOf(path("square.png")), (std::pair<int, int>{96, 96}));

    String small = picture("small.png", 50, 40);
    ASSERT_EQ(Image::thumbnailFile(small, path("same.png"), 96, 96, 1), 0);
    EXPECT_EQ(ReadFile(folder.file("same.png")), ReadFile(folder.file("small.png")));
    EXPECT_EQ(Image::thumbnailFile(path("none.png"), path("t.png"), 96, 96, 1), -1);

    auto strip = Picture::blank(10, 6, 0);
    strip->blit(*Picture::blank(4, 4, 0xFF0000), 0, 0, 4, 4, 3, 1);
    Image image(std::move(strip));
    auto middle = Image::cropCentre(&image, 4, 4);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->width(), 4);
    EXPECT_EQ(middle->picture()->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(middle->picture()->pixel(3, 3), 0xFFFF0000u);
    auto whole = Image::cropCentre(&image, 20, 20);
    EXPECT_EQ(whole->width(), 10);
    EXPECT_EQ(whole->height(), 6);
    EXPECT_FALSE(Image::cropCentre(nullptr, 4, 4));
}

TEST_F(ImageFiles, ScaledCopyIsKeptUntilTheSourceChanges) {
    String source = picture("status.png", 32, 96);
    String cache = path("status-16x16.png");
    auto first = Image::loadScaledCached(source, cache, 16, true, Image::FormatPng);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->height(), 48);

    // A cache file at least as new as the source is taken as it is.
    picture("status-16x16.png", 5, 5);
    auto now = fs::last_write_time(folder.file("status.png"));
    fs::last_write_time(folder.file("status-16x16.png"), now);
    EXPECT_EQ(Image::loadScaledCached(source, cache, 16, true, 1)->width(), 5);
    fs::last_write_time(folder.file("status.png"), now + std::chrono::seconds(5));
    EXPECT_EQ(Image::loadScaledCached(source, cache, 16, true, 1)->width(), 16);
    EXPECT_FALSE(Image::loadScaledCached(path("none.png"), path("n.png"), 16, true, 1));
}

String respondWith;

String fakeGet(const String& url) {
    return url == String("http://127.0.0.1/captcha") ? respondWith : String();
}

TEST_F(ImageFiles, PicturesFromBytesAndFromTheWeb) {
    picture("p.png", 7, 3);
    std::string png = ReadFile(folder.file("p.png"));
    auto decoded = Image::fromBytes(reinterpret_cast<const uint8_t*>(png.data()), 0,
                                    static_cast<int>(png.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 7);
    EXPECT_FALSE(Image::fromBytes(reinterpret_cast<const uint8_t*>("GIF89a"), 0, 6));
    // Bytes come from peers: a picture the program could show from its own
    // files is refused when a peer sends it.
    picture("big.png", 2048, 2049);
    std::string big = ReadFile(folder.file("big.png"));
    EXPECT_TRUE(Image::load(path("big.png")));
    EXPECT_FALSE(Image::fromBytes(reinterpret_cast<const uint8_t*>(big.data()), 0,
                                  static_cast<int>(big.size())));
    EXPECT_FALSE(Image::fromBytes(nullptr, 0, 10));

    EXPECT_FALSE(HttpGetImage(String("http://127.0.0.1/captcha"))) << "no HTTP client yet";
    SetHttpGetFunction(&fakeGet);
    respondWith = String();
    EXPECT_FALSE(HttpGetImage(String("http://127.0.0.1/captcha"))) << "empty response";
    respondWith = String(png.data(), 0, static_cast<int>(png.size()));
    auto fetched = HttpGetImage(String("http://127.0.0.1/captcha"));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->height(), 3);
    respondWith = String("<html>busy</html>");
    EXPECT_FALSE(HttpGetImage(String("http://127.0.0.1/captcha")));
    SetHttpGetFunction(nullptr);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
