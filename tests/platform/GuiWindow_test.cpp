#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "GuiTest_support.h"
#include "platform/gui/HeadlessWindow.h"
#include "platform/gui/Picture.h"
#include "platform/gui/SdlKeyMap.h"
#include "platform/gui/TextConvert.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Type = GuiEvent::Type;

// Long enough never to run out on a loaded machine; a broken wake fails the
// test when it runs out instead of hanging it.
constexpr int Bounded = 10000;

std::unique_ptr<HeadlessWindow> makeHeadless(bool softKeyBar = true) {
    WindowOptions options;
    options.kind = WindowOptions::Kind::Headless;
    options.softKeyBar = softKeyBar;
    auto backend = WindowBackend::create(options);
    return std::unique_ptr<HeadlessWindow>(static_cast<HeadlessWindow*>(backend.release()));
}

TEST(GuiHeadlessWindow, StartsPortraitAndWhite) {
    auto window = makeHeadless();
    EXPECT_TRUE(window->hasSoftKeyBar());
    EXPECT_EQ(window->buffer().width(), 240);
    EXPECT_EQ(window->buffer().height(), 320 - SoftKeyBar::Height);
    EXPECT_EQ(window->buffer().pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(window->buffer().pixel(239, 293), 0xFFFFFFu);
    EXPECT_EQ(window->title(), "Zelvorant");

    auto bare = makeHeadless(false);
    EXPECT_FALSE(bare->hasSoftKeyBar());
    EXPECT_EQ(bare->buffer().height(), 320);
    bare->setSoftKeyLabel(GuiKey::SoftLeft, u"Menu");
    EXPECT_EQ(bare->softKeyLabel(GuiKey::SoftLeft), u"");
}

TEST(GuiHeadlessWindow, SoftKeyLabelsShowUnderTheClientArea) {
    TempFolder folder;
    auto window = makeHeadless();
    window->setSoftKeyLabel(GuiKey::SoftRight, u"Options");
    window->setSoftKeyLabel(GuiKey::Fire, u"ignored");
    EXPECT_EQ(window->softKeyLabel(GuiKey::SoftRight), u"Options");
    EXPECT_EQ(window->softKeyLabel(GuiKey::SoftLeft), u"");

    ASSERT_TRUE(window->screenshot(folder.file("window.png")));
    auto shot = Picture::load(folder.file("window.png"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 240);
    EXPECT_EQ(shot->height(), 320);
    EXPECT_EQ(shot->pixel(10, 10), 0xFFFFFFFFu);  // the client area
    // Light label pixels on the dark bar: in the right half only.
    auto lightPixels = [&](int from, int to) {
        int count = 0;
        for (int y = 296; y < 320; ++y) {
            for (int x = from; x < to; ++x) {
                count += (shot->pixel(x, y) & 0xFF) > 0xC0 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(lightPixels(0, 118), 0);
    EXPECT_GT(lightPixels(122, 240), 20);

    // Labels changed after the bar was shown show in the next picture.
    window->setSoftKeyLabel(GuiKey::SoftLeft, u"Back");
    window->setSoftKeyLabel(GuiKey::SoftRight, u"");
    ASSERT_TRUE(window->screenshot(folder.file("window.png")));
    shot = Picture::load(folder.file("window.png"));
    ASSERT_TRUE(shot);
    EXPECT_GT(lightPixels(0, 118), 20);
    EXPECT_EQ(lightPixels(122, 240), 0);
    if (const char* keep = std::getenv("ZEL_KEEP_WINDOW_SCREENSHOT")) {
        window->screenshot(keep);
    }

    window->injectSoftKeyTap(GuiKey::SoftRight);
    auto event = window->waitEvent(0);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, GuiEvent::Type::KeyDown);
    EXPECT_EQ(event->key, GuiKey::SoftRight);
}

TEST(GuiHeadlessWindow, InjectedEventsComeOutInOrder) {
    auto window = makeHeadless();
    window->injectKeyDown(GuiKey::Down);
    window->injectKeyDown(GuiKey::Down, true);
    window->injectKeyUp(GuiKey::Down);
    window->injectText(u"\u00e9\U0001F600");
    window->injectPen(Type::PenDown, 10, 20);
    window->injectPen(Type::PenMove, 11, 22);
    window->injectPen(Type::PenUp, 12, 24);
    window->injectQuit();

    struct Expected {
        Type type;
        int key;
        bool repeat;
        std::u16string text;
        int x, y;
    };
    const std::vector<Expected> expected = {
        {Type::KeyDown, GuiKey::Down, false, u"", 0, 0},
        {Type::KeyDown, GuiKey::Down, true, u"", 0, 0},
        {Type::KeyUp, GuiKey::Down, false, u"", 0, 0},
        {Type::Text, 0, false, u"\u00e9\U0001F600", 0, 0},
        {Type::PenDown, 0, false, u"", 10, 20},
        {Type::PenMove, 0, false, u"", 11, 22},
        {Type::PenUp, 0, false, u"", 12, 24},
        {Type::Quit, 0, false, u"", 0, 0},
    };
    for (const Expected& want : expected) {
        auto event = window->waitEvent(0);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->type, want.type);
        EXPECT_EQ(event->key, want.key);
        EXPECT_EQ(event->repeat, want.repeat);
        EXPECT_EQ(event->text, want.text);
        EXPECT_EQ(event->x, want.x);
        EXPECT_EQ(event->y, want.y);
    }
    EXPECT_FALSE(window->waitEvent(0).has_value());
}

TEST(GuiHeadlessWindow, WaitRunsOutWithNothingQueued) {
    auto window = makeHeadless();
    EXPECT_FALSE(window->waitEvent(0).has_value());
    EXPECT_FALSE(window->waitEvent(5).has_value());
}

// A round of the loop looks for events without waiting; were the look a wait
// whose time is up already, each round would give the processor to any other
// process that wants it, on a busy machine for the whole of its turn.
TEST(GuiHeadlessWindow, ALookWithoutWaitKeepsTheProcessor) {
    auto window = makeHeadless();
    auto switches = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    const long before = switches();
    for (int look = 0; look < 1000; ++look) {
        ASSERT_FALSE(window->waitEvent(0).has_value());
    }
    // A page of memory brought in from the disk may take a switch or two.
    EXPECT_LT(switches() - before, 50);
}

TEST(GuiHeadlessWindow, WakeFromAnotherThreadEndsTheWait) {
    auto window = makeHeadless();
    std::thread waker([&] { window->wake(); });
    auto event = window->waitEvent(Bounded);
    waker.join();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, Type::Wake);
}

TEST(GuiHeadlessWindow, InjectionFromAnotherThreadEndsAnUnboundedWait) {
    auto window = makeHeadless();
    std::thread typist([&] { window->injectKey('5'); });
    auto event = window->waitEvent(-1);
    typist.join();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, Type::KeyDown);
    EXPECT_EQ(event->key, '5');
}

TEST(GuiHeadlessWindow, PiledUpWakesArriveAsOne) {
    auto window = makeHeadless();
    window->wake();
    window->injectKey(GuiKey::Fire);
    window->wake();
    window->wake();
    std::vector<Type> types;
    while (auto event = window->waitEvent(0)) {
        types.push_back(event->type);
    }
    EXPECT_EQ(types, (std::vector<Type>{Type::Wake, Type::KeyDown, Type::KeyUp}));
    window->wake();  // once taken, the next wake queues again
    auto event = window->waitEvent(0);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, Type::Wake);
}

TEST(GuiHeadlessWindow, ActivateClipboardAndResize) {
    auto window = makeHeadless();
    window->requestActivate();
    auto event = window->waitEvent(0);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, Type::Activate);
    window->minimise();
    EXPECT_TRUE(window->minimised());
    window->bringToFront();
    EXPECT_FALSE(window->minimised());
    EXPECT_EQ(window->frontCount(), 1);

    EXPECT_EQ(window->clipboardText(), "");
    window->setClipboardText("h\xC3\xA9llo");
    EXPECT_EQ(window->clipboardText(), "h\xC3\xA9llo");

    window->injectResize(320, 240);
    event = window->waitEvent(0);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, Type::Resize);
    EXPECT_EQ(event->width, 320);
    EXPECT_EQ(event->height, 240);
    EXPECT_EQ(window->buffer().width(), 320);
}

// The scale comes down until the window fits the screen; a window larger
// than the screen even unscaled does not fit at all.
TEST(GuiWindowScale, ComesDownUntilTheWindowFits) {
    struct Case {
        int width, height, scale, screenWidth, screenHeight, fitting;
    } cases[] = {
        {480, 640, 2, 1366, 768, 1},  // the run command's own example on a laptop screen
        {480, 640, 2, 640, 800, 1},   {240, 320, 2, 1920, 1080, 2},
        {240, 320, 8, 1920, 1080, 3},  // 960 wide, 960 high; 4 would be 1280 high
        {640, 800, 1, 640, 800, 1},    // exactly the screen
        {320, 240, 3, 960, 719, 2},    // one pixel short in height
        {800, 900, 1, 640, 800, 0},   {800, 900, 4, 640, 800, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FittingScale(c.width, c.height, c.scale, c.screenWidth, c.screenHeight),
                  c.fitting)
            << c.width << "x" << c.height << " at " << c.scale << " on " << c.screenWidth << "x"
            << c.screenHeight;
    }
}

TEST(GuiSdlKeyMap, DesktopKeysGiveTheToolkitCodes) {
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        int code;
    };
    const Case cases[] = {
        {SDLK_UP, 0, 1},
        {SDLK_LEFT, 0, 2},
        {SDLK_RIGHT, 0, 5},
        {SDLK_DOWN, 0, 6},
        {SDLK_RETURN, 0, 8},
        {SDLK_KP_ENTER, 0, 8},
        {SDLK_F1, 0, -6},
        {SDLK_F2, 0, -7},
        {SDLK_F3, 0, -1},
        {SDLK_F4, 0, -2},
        {SDLK_ESCAPE, 0, 27},
        {SDLK_0, 0, '0'},
        {SDLK_9, 0, '9'},
        {SDLK_KP_0, 0, '0'},
        {SDLK_KP_7, 0, '7'},
        {SDLK_ASTERISK, 0, 42},
        {SDLK_KP_MULTIPLY, 0, 42},
        {SDLK_HASH, 0, 35},
        {SDLK_8, KMOD_LSHIFT, 42},
        {SDLK_3, KMOD_RSHIFT, 35},
        {SDLK_5, KMOD_LSHIFT, 0},
        {SDLK_a, 0, 0},
        {SDLK_BACKSPACE, 0, SdlKeyMap::Backspace},
        {SDLK_F5, 0, -13},
        {SDLK_F6, 0, -100103},
        {SDLK_VOLUMEUP, 0, -100102},
        {SDLK_VOLUMEDOWN, 0, -100101},
        {SDLK_F8, 0, -100102},
        {SDLK_F7, 0, -100101},
        {SDLK_F9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlKeyMap::keyCode(c.key, c.mod), c.code) << SDL_GetKeyName(c.key);
    }
}

// The program-level key walk presses the rows of the table: a row that an
// earlier one hides would be walked as the other's key.
TEST(GuiSdlKeyMap, EachRowOfTheTableGivesItsOwnCode) {
    for (const SdlKeyMap::DesktopKey& row : SdlKeyMap::desktopKeys()) {
        const uint16_t held = row.held == SdlKeyMap::Held::Shift  ? KMOD_LSHIFT
                              : row.held == SdlKeyMap::Held::Ctrl ? KMOD_LCTRL
                                                                  : 0;
        EXPECT_EQ(SdlKeyMap::keyCode(row.key, held), row.code) << SDL_GetKeyName(row.key);
    }
}

TEST(GuiTextConvert, RoundTripsAndReplacesBrokenSequences) {
    EXPECT_EQ(TextConvert::fromUtf8Bytes("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(TextConvert::toUtf8Bytes(u"a\u00e9\u20ac\U0001F600"),
              "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case broken[] = {
        {"\xC3", u"\uFFFD"},              // cut short
        {"\xC3(", u"\uFFFD("},            // continuation missing
        {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong lead byte
        {"\xE0\x80\xAF", u"\uFFFD"},      // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
        {"\xFF"
         "a",
         u"\uFFFDa"},
    };
    for (const Case& c : broken) {
        EXPECT_EQ(TextConvert::fromUtf8Bytes(c.utf8), c.utf16);
    }
    EXPECT_EQ(TextConvert::toUtf8Bytes(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");
    EXPECT_EQ(TextConvert::toUtf8Bytes(u"\xDE00x"), "\xEF\xBF\xBDx");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
