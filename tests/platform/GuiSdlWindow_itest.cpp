// The real SDL window on an X display. Run under a virtual one large enough
// for its window at scale 2 (480x640; on a smaller screen the scale comes down):
//   xvfb-run -a -s '-screen 0 1024x768x24' build/release/tests/itests_platform
//   --gtest_filter='GuiSdlWindow*'
// Without DISPLAY every test here is skipped.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <SDL.h>
#include <gtest/gtest.h>

#include "GuiTest_support.h"
#include "X11TitleReader_support.h"
#include "platform/gui/Painter.h"
#include "platform/gui/SoftKeyBar.h"
#include "platform/gui/TextFont.h"
#include "platform/gui/WindowBackend.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Type = GuiEvent::Type;

constexpr int Bounded = 10000;

class GuiSdlWindow : public testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no DISPLAY; run under xvfb-run";
        }
        WindowOptions options;
        options.scale = 2;
        std::string error;
        window = WindowBackend::create(options, &error);
        ASSERT_TRUE(window) << error;
        // Let the window come up: take what the window manager sends first.
        while (window->waitEvent(50)) {
        }
    }

    // The next event we pushed; events of the display server in between are passed over.
    GuiEvent next(Type type) {
        for (;;) {
            auto event = window->waitEvent(Bounded);
            if (!event) {
                ADD_FAILURE() << "no event";
                return {};
            }
            if (event->type == type) {
                return *event;
            }
        }
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static SDL_Event key(uint32_t type, SDL_Keycode sym, uint8_t repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = sym;
        return event;
    }

    static SDL_Event button(uint32_t type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    std::unique_ptr<WindowBackend> window;
};

TEST_F(GuiSdlWindow, KeysTextAndPenArriveTranslated) {
    EXPECT_EQ(window->buffer().width(), 240);
    EXPECT_EQ(window->buffer().height(), 320 - SoftKeyBar::Height);

    push(key(SDL_KEYDOWN, SDLK_F1));
    GuiEvent soft = next(Type::KeyDown);
    EXPECT_EQ(soft.key, GuiKey::SoftLeft);
    EXPECT_FALSE(soft.repeat);
    push(key(SDL_KEYDOWN, SDLK_DOWN, 1));
    GuiEvent held = next(Type::KeyDown);
    EXPECT_EQ(held.key, GuiKey::Down);
    EXPECT_TRUE(held.repeat);
    push(key(SDL_KEYUP, SDLK_F4));
    EXPECT_EQ(next(Type::KeyUp).key, GuiKey::End);

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xC3\xA9\xF0\x9F\x98\x80");
    push(text);
    EXPECT_EQ(next(Type::Text).text, u"\u00e9\U0001F600");
    push(key(SDL_KEYDOWN, SDLK_BACKSPACE));
    EXPECT_EQ(next(Type::Text).text, u"\b");

    // Window pixels at scale 2 come back as toolkit pixels.
    push(button(SDL_MOUSEBUTTONDOWN, 20, 40));
    GuiEvent down = next(Type::PenDown);
    EXPECT_EQ(down.x, 10);
    EXPECT_EQ(down.y, 20);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 60;
    push(motion);
    GuiEvent move = next(Type::PenMove);
    EXPECT_EQ(move.x, 15);
    EXPECT_EQ(move.y, 30);
    push(button(SDL_MOUSEBUTTONUP, 30, 60));
    EXPECT_EQ(next(Type::PenUp).x, 15);

    // A click on the soft-key bar (below 294 toolkit pixels) is the soft key under it.
    window->setSoftKeyLabel(GuiKey::SoftLeft, u"Menu");
    push(button(SDL_MOUSEBUTTONDOWN, 40, 620));
    push(button(SDL_MOUSEBUTTONUP, 42, 622));
    EXPECT_EQ(next(Type::KeyDown).key, GuiKey::SoftLeft);
    // Pressed on one label and let go over the other: nothing.
    push(button(SDL_MOUSEBUTTONDOWN, 40, 620));
    push(button(SDL_MOUSEBUTTONUP, 400, 620));
    push(key(SDL_KEYDOWN, SDLK_UP));
    EXPECT_EQ(next(Type::KeyDown).key, GuiKey::Up);

    // A resize keeps the bar's height: the client area gets the rest.
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = 480;
    resize.window.data2 = 640;
    push(resize);
    next(Type::Expose);
    resize.window.data1 = 400;
    resize.window.data2 = 700;
    push(resize);
    GuiEvent resized = next(Type::Resize);
    EXPECT_EQ(resized.width, 200);
    EXPECT_EQ(resized.height, 350 - SoftKeyBar::Height);
    EXPECT_EQ(window->buffer().height(), 350 - SoftKeyBar::Height);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    next(Type::Quit);
}

TEST_F(GuiSdlWindow, WakeAndActivateFromAnotherThread) {
    std::thread other([&] {
        window->wake();
        window->wake();
        window->requestActivate();
    });
    other.join();
    EXPECT_EQ(next(Type::Wake).type, Type::Wake);
    EXPECT_EQ(next(Type::Activate).type, Type::Activate);
    window->bringToFront();
    // Both wakes came before one was taken: there is no second.
    while (auto event = window->waitEvent(0)) {
        EXPECT_NE(event->type, Type::Wake);
    }
    std::thread late([&] { window->wake(); });
    EXPECT_EQ(next(Type::Wake).type, Type::Wake);
    late.join();
}

TEST_F(GuiSdlWindow, PaintsPresentsAndSharesTheClipboard) {
    PaintBuffer& buffer = window->buffer();
    {
        Painter painter(buffer);
        painter.setColor(0x203080);
        painter.fillRect(0, 0, 240, 24);
        painter.setColor(0xFFFFFF);
        TextFont font(FontRequest{16, true});
        painter.drawText(font, u"Zelvorant", 6, 4);
        painter.setColor(0xC00000);
        painter.drawRect(10, 40, 100, 50);
    }
    window->present();
    EXPECT_EQ(buffer.pixel(10, 40), 0xC00000u);
    EXPECT_EQ(buffer.pixel(5, 30), 0xFFFFFFu);
    TempFolder folder;
    EXPECT_TRUE(buffer.savePng(folder.file("sdl.png")));
    if (const char* keep = std::getenv("ZEL_KEEP_SCREENSHOT")) {
        buffer.savePng(keep);
    }

    window->setClipboardText("caf\xC3\xA9");
    EXPECT_EQ(window->clipboardText(), "caf\xC3\xA9");
    window->setSoftKeyLabel(GuiKey::SoftLeft, u"Menu");
    window->setSoftKeyLabel(GuiKey::SoftRight, u"Exit");
    window->present();
    window->setTitle("Zelvorant test");
    window->minimise();
    window->bringToFront();
    window->present();
}

// Sets a locale for the test's life: the environment (which SDL reads to
// convert a title) and, when asked, the C library's too (which Xlib reads).
class LocaleInPlace {
  public:
    LocaleInPlace(const char* name, bool library) {
        if (const char* old = std::getenv("LC_ALL")) {
            saved_ = old;
        }
        setenv("LC_ALL", name, 1);
        std::setlocale(LC_ALL, library ? "" : "C");
    }
    ~LocaleInPlace() {
        if (saved_) {
            setenv("LC_ALL", saved_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        std::setlocale(LC_ALL, "C");
    }
    LocaleInPlace(const LocaleInPlace&) = delete;
    LocaleInPlace& operator=(const LocaleInPlace&) = delete;

  private:
    std::optional<std::string> saved_;
};

// Every caption reaches both title properties, in a UTF-8 locale and in the
// C one: _NET_WM_NAME as its UTF-8 bytes, WM_NAME as ISO 8859-1 when the
// caption fits it, else as compound text that decodes to the caption.
TEST_F(GuiSdlWindow, TheTitleFollowsEveryCaptionInEveryLocale) {
    X11TitleReader reader;
    ASSERT_TRUE(reader.findOurs()) << "no window with our _NET_WM_PID";
    const struct {
        const char* name;
        bool library;  // the program itself never sets its C library's locale
    } locales[] = {{"C.UTF-8", false}, {"C.UTF-8", true}, {"C", false}};
    const struct {
        const char* caption;
        const char* latin1;  // WM_NAME as STRING; null: as COMPOUND_TEXT
    } captions[] = {
        {"Contacts - Zelvorant", "Contacts - Zelvorant"},
        {"Caf\xC3\xA9 - Zelvorant", "Caf\xE9 - Zelvorant"},
        {"a \xE2\x80\x94 b - Zelvorant", nullptr},
        {"\xD0\x92 \xD0\xBE\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA\xD0\xB5 \xE2\x80\x94 "
         "back on Monday - Zelvorant",
         nullptr},
        {"\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", nullptr},
    };
    for (const auto& locale : locales) {
        LocaleInPlace inPlace(locale.name, locale.library);
        for (const auto& c : captions) {
            SCOPED_TRACE(std::string(locale.name) + (locale.library ? " (set) " : " ") + c.caption);
            window->setTitle(c.caption);
            const X11TitleReader::Property net = reader.property("_NET_WM_NAME");
            EXPECT_EQ(net.type, "UTF8_STRING");
            EXPECT_EQ(net.bytes, c.caption);
            const X11TitleReader::Property legacy = reader.property("WM_NAME");
            if (c.latin1 != nullptr) {
                EXPECT_EQ(legacy.type, "STRING");
                EXPECT_EQ(legacy.bytes, c.latin1);
            } else {
                EXPECT_EQ(legacy.type, "COMPOUND_TEXT");
                EXPECT_EQ(reader.decodeCompound(legacy), std::optional<std::string>(c.caption));
            }
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
