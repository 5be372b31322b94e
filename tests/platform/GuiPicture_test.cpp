#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "GuiTest_support.h"
#include "platform/gui/Picture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t Opaque = 0xFF000000;

// A one-pixel GIF whose palette entry 0 is pure red.
const unsigned char RedGif[] = {'G', 'I',  'F', '8', '7',  'a',  1,    0,    1,    0, 0x80, 0,
                                0,   0xFF, 0,   0,   0xFF, 0xFF, 0xFF, ',',  0,    0, 0,    0,
                                1,   0,    1,   0,   0,    2,    2,    0x44, 0x01, 0, ';'};

// A 24-bit BMP of two pixels side by side: blue, then green.
std::vector<unsigned char> blueGreenBmp() {
    auto le32 = [](std::vector<unsigned char>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    std::vector<unsigned char> out = {'B', 'M'};
    le32(out, 14 + 40 + 8);  // file size
    le32(out, 0);
    le32(out, 14 + 40);                    // pixel offset
    le32(out, 40);                         // info header size
    le32(out, 2);                          // width
    le32(out, 1);                          // height
    out.insert(out.end(), {1, 0, 24, 0});  // planes, bits per pixel
    le32(out, 0);                          // no compression
    le32(out, 8);
    for (int i = 0; i < 4; ++i) {
        le32(out, 0);
    }
    out.insert(out.end(), {0xFF, 0, 0, 0, 0xFF, 0, 0, 0});  // B G R, B G R, padding
    return out;
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A landscape strip of three 16x16 tiles: red, green, blue.
std::unique_ptr<Picture> strip() {
    auto out = Picture::blank(48, 16, 0xFF0000);
    out->blit(*Picture::blank(16, 16, 0x00FF00), 0, 0, 16, 16, 16, 0);
    out->blit(*Picture::blank(16, 16, 0x0000FF), 0, 0, 16, 16, 32, 0);
    return out;
}

TEST(GuiPicture, PngRoundTripKeepsPixelsAndAlpha) {
    TempFolder folder;
    // Transparent except for a drawn red square: what a cut-out icon looks like.
    auto picture = Picture::blank(8, 6, 0xFFFFFF)->whiteMasked();
    picture->blit(*Picture::blank(3, 3, 0xFF0000), 0, 0, 3, 3, 2, 1);
    ASSERT_TRUE(picture->save(folder.file("p.png"), Picture::Format::Png));

    auto back = Picture::load(folder.file("p.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 8);
    EXPECT_EQ(back->height(), 6);
    EXPECT_EQ(back->pixel(3, 2), Opaque | 0xFF0000);  // opaque where drawn
    EXPECT_EQ(back->pixel(0, 0) >> 24, 0u);           // transparent elsewhere
    EXPECT_EQ(back->pixel(8, 0), 0u);                 // outside

    // The same bytes decode from memory.
    std::vector<unsigned char> bytes = readAll(folder.file("p.png"));
    auto fromBytes = Picture::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->pixel(4, 3), Opaque | 0xFF0000);
}

TEST(GuiPicture, JpegIsOpaqueAndClose) {
    TempFolder folder;
    auto picture = Picture::blank(32, 32, 0x2060C0);
    picture->blit(*Picture::blank(16, 32, 0xFFFFFF)->whiteMasked(), 0, 0, 16, 32, 16, 0);
    ASSERT_TRUE(picture->save(folder.file("p.jpg"), Picture::Format::Jpeg));
    auto back = Picture::load(folder.file("p.jpg"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 32);
    uint32_t left = back->pixel(4, 4);
    uint32_t right = back->pixel(28, 28);  // was transparent: laid over white
    EXPECT_EQ(left >> 24, 0xFFu);
    EXPECT_NEAR(int((left >> 16) & 0xFF), 0x20, 8);
    EXPECT_NEAR(int(left & 0xFF), 0xC0, 8);
    EXPECT_GE(right & 0xFF, 0xF0u);
}

TEST(GuiPicture, DecodesTheFourFormatsAndRefusesTheRest) {
    TempFolder folder;
    auto gif = Picture::decode(RedGif, sizeof RedGif);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width(), 1);
    EXPECT_EQ(gif->pixel(0, 0), Opaque | 0xFF0000);

    std::vector<unsigned char> bmpBytes = blueGreenBmp();
    auto bmp = Picture::decode(bmpBytes.data(), bmpBytes.size());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width(), 2);
    EXPECT_EQ(bmp->pixel(0, 0), Opaque | 0x0000FF);
    EXPECT_EQ(bmp->pixel(1, 0), Opaque | 0x00FF00);

    ASSERT_TRUE(Picture::blank(5, 3, 0x336699)->save(folder.file("p.png"), Picture::Format::Png));
    auto png = Picture::load(folder.file("p.png"));
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->save(folder.file("p.jpg"), Picture::Format::Jpeg));
    EXPECT_TRUE(Picture::load(folder.file("p.jpg")));

    std::vector<unsigned char> pngBytes = readAll(folder.file("p.png"));
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> refused = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"cut PNG", std::vector<unsigned char>(pngBytes.begin(), pngBytes.begin() + 20)},
        {"PNG signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
        {"cut GIF", std::vector<unsigned char>(RedGif, RedGif + 12)},
        {"BMP header only", {'B', 'M', 0, 0}},
        {"XPM", {'/', '*', ' ', 'X', 'P', 'M', ' ', '*', '/'}},
        {"icon", {0, 0, 1, 0, 1, 0, 16, 16}},
    };
    // BMPs whose header offsets point far outside the file: the decoder would
    // size a buffer from them (gigabytes) before it reads the picture size.
    std::vector<unsigned char> farPixels = bmpBytes;
    farPixels[10] = farPixels[11] = farPixels[12] = farPixels[13] = 0xC1;
    std::vector<unsigned char> oddInfo = bmpBytes;
    oddInfo[14] = 0xC1;
    oddInfo[17] = 0x7F;
    for (const auto* bad : {&farPixels, &oddInfo}) {
        std::string error;
        EXPECT_FALSE(Picture::decode(bad->data(), bad->size(), &error));
        EXPECT_FALSE(error.empty());
    }
    for (const Case& c : refused) {
        std::string error;
        EXPECT_FALSE(Picture::decode(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Headers that claim 100000 x 100000 pixels are refused before any decoding.
    std::vector<unsigned char> hugeBmp = bmpBytes;
    for (int offset : {18, 22}) {
        hugeBmp[offset] = 0xA0;
        hugeBmp[offset + 1] = 0x86;
        hugeBmp[offset + 2] = 0x01;
    }
    std::vector<unsigned char> hugePng(pngBytes.begin(), pngBytes.begin() + 33);
    for (int offset : {16, 20}) {  // the IHDR width and height, big-endian
        hugePng[offset + 1] = 0x01;
        hugePng[offset + 2] = 0x86;
        hugePng[offset + 3] = 0xA0;
    }
    uLong crc = crc32(0, hugePng.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        hugePng[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    hugePng.insert(hugePng.end(), pngBytes.begin() + 33, pngBytes.end());
    std::string error;
    for (const auto* huge : {&hugeBmp, &hugePng}) {
        error.clear();
        EXPECT_FALSE(Picture::decode(huge->data(), huge->size(), &error));
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }

    EXPECT_FALSE(Picture::load(folder.file("none.png"), &error));
    EXPECT_NE(error.find("none.png"), std::string::npos);
    writeAll(folder.file("text.png"), {'n', 'o', 't'});
    EXPECT_FALSE(Picture::load(folder.file("text.png")));
}

std::vector<unsigned char> fixture(const std::string& name) {
    return readAll(ZEL_SOURCE_DIR "/tests/platform/pictures/" + name);
}

// Headers written by hand that claim a picture far larger than their few
// bytes: the decoders would allocate the whole claimed picture (hundreds of
// megabytes, and seconds to fill it) and accept it.
TEST(GuiPicture, RefusesAHeaderThatClaimsMorePixelsThanItsBytesHold) {
    const char* const crafted[] = {
        "bmp-16776708x3.bmp",        // 90 bytes, 24 bits a pixel
        "bmp-8192x8192.bmp",         // 90 bytes
        "bmp-rle-8192x8192.bmp",     // run-length coded, ends after its palette
        "png-8192x8192.png",         // one row of pixel data
        "jpeg-8192x8192.jpg",        // tables and 16 bytes of scan
        "gif-8192x8192.gif",         // a few codes of LZW data
        "gif-screen-8192x8192.gif",  // one pixel drawn on a screen of 8192x8192
    };
    for (const char* name : crafted) {
        std::vector<unsigned char> bytes = fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        std::string error;
        EXPECT_FALSE(Picture::decode(bytes.data(), bytes.size(), &error)) << name;
        EXPECT_NE(error.find("bytes can hold"), std::string::npos) << name << ": " << error;
        EXPECT_FALSE(Picture::decode(bytes.data(), bytes.size(), &error, Picture::Source::Peer))
            << name;
    }
}

TEST(GuiPicture, ABmpCutShortIsRefusedOneWithoutItsLastPaddingIsNot) {
    const std::vector<unsigned char> whole = blueGreenBmp();  // one row: 6 bytes and 2 of padding
    struct Case {
        size_t cut;
        bool decodes;
    };
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{8, false}}) {
        std::vector<unsigned char> bytes(whole.begin(), whole.end() - static_cast<long>(c.cut));
        EXPECT_EQ(Picture::decode(bytes.data(), bytes.size()) != nullptr, c.decodes)
            << "cut by " << c.cut;
    }
}

// A run-length coded BMP at its densest: rows of 255-pixel runs.
std::vector<unsigned char> runLengthBmp(int width, int height) {
    auto le = [](std::vector<unsigned char>& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y) {
        for (int left = width; left > 0; left -= 255) {
            pixels.insert(pixels.end(), {static_cast<unsigned char>(std::min(left, 255)), 1});
        }
        pixels.insert(pixels.end(), {0, y + 1 < height ? uint8_t(0) : uint8_t(1)});
    }
    std::vector<unsigned char> out = {'B', 'M'};
    const uint32_t pixelsAt = 14 + 40 + 8;
    le(out, pixelsAt + static_cast<uint32_t>(pixels.size()), 4);
    le(out, 0, 4);
    le(out, pixelsAt, 4);
    le(out, 40, 4);
    le(out, width, 4);
    le(out, height, 4);
    le(out, 1, 2);  // planes
    le(out, 8, 2);  // bits per pixel
    le(out, 1, 4);  // run-length coded, 8 bits
    le(out, static_cast<uint32_t>(pixels.size()), 4);
    le(out, 2835, 4);
    le(out, 2835, 4);
    le(out, 2, 4);  // colours
    le(out, 0, 4);
    out.insert(out.end(), {0, 0, 0, 0, 0xC0, 0x60, 0x20, 0});  // black, then 0x2060C0
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Real pictures in one colour, most as densely coded as their format goes,
// still decode: the check above refuses only what no coder could have made.
TEST(GuiPicture, DecodesDenselyCodedRealPicturesOfEachFormat) {
    TempFolder folder;
    auto flat = Picture::blank(2048, 2048, 0x2060C0);
    ASSERT_TRUE(flat->save(folder.file("flat.png"), Picture::Format::Png));
    ASSERT_TRUE(flat->save(folder.file("flat.jpg"), Picture::Format::Jpeg));
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"flat PNG", readAll(folder.file("flat.png")), 2048, 2048},
        {"one-bit PNG", fixture("png-2048x2048-1bit.png"), 2048, 2048},  // 605 bytes
        {"flat JPEG", readAll(folder.file("flat.jpg")), 2048, 2048},
        // Every LZW code the longest string so far.
        {"flat GIF", fixture("gif-2048x2048-flat.gif"), 2048, 2048},
        {"run-length BMP", runLengthBmp(1020, 40), 1020, 40},
    };
    for (const Case& c : cases) {
        std::string error;
        auto picture =
            Picture::decode(c.bytes.data(), c.bytes.size(), &error, Picture::Source::Peer);
        ASSERT_TRUE(picture) << c.what << ": " << error;
        EXPECT_EQ(picture->width(), c.width) << c.what;
        EXPECT_EQ(picture->height(), c.height) << c.what;
        for (int at : {0, c.width * c.height - 1}) {
            uint32_t pixel = picture->pixel(at % c.width, at / c.width);
            EXPECT_EQ(pixel >> 24, 0xFFu) << c.what << " pixel " << at;
            EXPECT_NEAR(int((pixel >> 16) & 0xFF), 0x20, 4) << c.what << " pixel " << at;
            EXPECT_NEAR(int(pixel & 0xFF), 0xC0, 4) << c.what << " pixel " << at;
        }
    }
}

TEST(GuiPicture, APeersPictureHoldsFarFewerPixelsThanTheProgramsOwn) {
    TempFolder folder;
    ASSERT_TRUE(
        Picture::blank(2048, 2049, 0x808080)->save(folder.file("big.png"), Picture::Format::Png));
    std::string error;
    auto own = Picture::load(folder.file("big.png"), &error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(own->height(), 2049);
    EXPECT_FALSE(Picture::load(folder.file("big.png"), &error, Picture::Source::Peer));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST(GuiPicture, ScaleAndLoadAtSize) {
    TempFolder folder;
    auto photo = Picture::blank(640, 480, 0x808080);
    ASSERT_TRUE(photo->save(folder.file("photo.jpg"), Picture::Format::Jpeg));

    auto scaled = photo->scaled(100, 75);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width(), 100);
    EXPECT_EQ(scaled->height(), 75);
    EXPECT_FALSE(photo->scaled(0, 75));

    auto thumb = Picture::loadAtSize(folder.file("photo.jpg"), 100, 75);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 100);
    EXPECT_EQ(thumb->height(), 75);
}

TEST(GuiPicture, CropCutsTilesAndStopsAtTheEdges) {
    auto tiles = strip();
    struct Case {
        int x, y, w, h;
        int width, height;  // 0: no picture
        uint32_t colour;
    };
    const Case cases[] = {
        {16, 0, 16, 16, 16, 16, 0x00FF00},  // the middle tile
        {32, 0, 16, 16, 16, 16, 0x0000FF},
        {40, 8, 30, 30, 8, 8, 0x0000FF},  // past the bottom-right corner
        {-4, -4, 8, 8, 4, 4, 0xFF0000},   // before the top-left corner
        {48, 0, 4, 4, 0, 0, 0},           // wholly outside
        {0, 0, 0, 16, 0, 0, 0},           // empty
    };
    for (const Case& c : cases) {
        auto part = tiles->crop(c.x, c.y, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        if (c.width == 0) {
            EXPECT_FALSE(part);
            continue;
        }
        ASSERT_TRUE(part);
        EXPECT_EQ(part->width(), c.width);
        EXPECT_EQ(part->height(), c.height);
        EXPECT_EQ(part->pixel(0, 0), Opaque | c.colour);
        EXPECT_EQ(part->pixel(c.width - 1, c.height - 1), Opaque | c.colour);
    }
}

TEST(GuiPicture, StripScaledTileByTileAndReassembled) {
    TempFolder folder;
    auto tiles = strip();
    auto out = Picture::blank(24, 8, 0xFFFFFF);
    for (int i = 0; i < 3; ++i) {
        auto tile = tiles->crop(i * 16, 0, 16, 16)->scaled(8, 8);
        out->blit(*tile, 0, 0, 8, 8, i * 8, 0);
    }
    // A blit reaching past the target is cut, not written out of bounds.
    out->blit(*tiles, 0, 0, 48, 16, 20, 4);
    ASSERT_TRUE(out->save(folder.file("strip.png"), Picture::Format::Png));
    auto back = Picture::load(folder.file("strip.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 24);
    EXPECT_EQ(back->height(), 8);
    EXPECT_EQ(back->pixel(3, 3), Opaque | 0xFF0000);
    EXPECT_EQ(back->pixel(11, 3), Opaque | 0x00FF00);
    EXPECT_EQ(back->pixel(19, 3), Opaque | 0x0000FF);
    EXPECT_EQ(back->pixel(23, 7), Opaque | 0xFF0000);  // from the cut blit
}

TEST(GuiPicture, WhiteMaskMakesOnlyPureWhiteTransparent) {
    auto picture = Picture::blank(3, 1, 0xFFFFFF);
    picture->blit(*Picture::blank(1, 1, 0xFEFFFF), 0, 0, 1, 1, 1, 0);
    picture->blit(*Picture::blank(1, 1, 0xFFFFFF)->whiteMasked(), 0, 0, 1, 1, 2, 0);
    auto masked = picture->whiteMasked();
    EXPECT_EQ(masked->pixel(0, 0) >> 24, 0u);  // white
    EXPECT_EQ(masked->pixel(1, 0), Opaque | 0xFEFFFF);
    EXPECT_EQ(masked->pixel(2, 0) >> 24, 0u);  // transparent: white once laid over white
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
