// The main window on the real SDL backend under an X display. Without DISPLAY
// the test starts its own virtual display (Xvfb) and stops it at the end, so
// it needs nothing else from CI.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "gui/GuiValues.h"
#include "gui/StartupController.h"
#include "platform/gui/SoftKeyBar.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int ReadyTimeoutMs = 10000;

// An Xvfb of our own on a display number it picks itself (-displayfd): it
// writes the number to the pipe once it accepts clients.
class VirtualDisplay {
  public:
    ~VirtualDisplay() { stop(); }

    bool start(std::string* why) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            *why = "no pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ready[1], 3);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            *why = "cannot fork";
            return false;
        }
        std::string number;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadyTimeoutMs);
        while (number.empty() || number.back() != '\n') {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{ready[0], POLLIN, 0};
            char chunk[16];
            ssize_t got = 0;
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 ||
                (got = read(ready[0], chunk, sizeof chunk)) <= 0) {
                break;
            }
            number.append(chunk, static_cast<size_t>(got));
        }
        close(ready[0]);
        if (number.empty() || number.back() != '\n') {
            *why = "Xvfb did not come up (is the xvfb package installed?)";
            stop();
            return false;
        }
        number.pop_back();
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

class SdlMainWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            xvfb = new VirtualDisplay;
            if (!xvfb->start(&skipReason)) {
                delete xvfb;
                xvfb = nullptr;
            }
        }
    }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }

    void SetUp() override {
        if (!skipReason.empty()) {
            GTEST_SKIP() << "no X display: " << skipReason;
        }
        WindowOptions options;
        options.scale = 2;
        std::string error;
        auto backend = WindowBackend::create(options, &error);
        ASSERT_TRUE(backend) << error;
        gui = std::make_unique<GuiFixture>(PlatformPocketPC, std::move(backend));
        window = gui->window.get();
        forms = gui->forms.get();
    }

    // Runs the loop until done() holds, for at most ReadyTimeoutMs.
    template <typename Done>
    bool pumpUntil(Done done) {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadyTimeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !window->pump(20)) {
                return done();
            }
        }
        return true;
    }

    // Queues an event as the display would deliver it.
    static void push(const SDL_Event& event) {
        SDL_Event copy = event;
        ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    }

    static void press(SDL_Keycode sym) {
        SDL_Event down{};
        down.key = {SDL_KEYDOWN, 0, 0, SDL_PRESSED, 0, 0, 0, {SDL_SCANCODE_UNKNOWN, sym, 0, 0}};
        push(down);
    }

    // A left click at (x, y) in window pixels.
    static void click(int x, int y) {
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.button = {type, 0, 0, 0, SDL_BUTTON_LEFT, 0, 1, 0, x, y};
            push(event);
        }
    }

    static VirtualDisplay* xvfb;
    static std::string skipReason;
    std::unique_ptr<GuiFixture> gui;
    MainWindow* window = nullptr;
    FormManager* forms = nullptr;
};

VirtualDisplay* SdlMainWindow::xvfb = nullptr;
std::string SdlMainWindow::skipReason;

TEST_F(SdlMainWindow, StartsWithTheSplashAndTakesInput) {
    StartupController controller(forms);
    ASSERT_TRUE(pumpUntil([&] { return controller.initialised(); }));
    PaintBuffer& buffer = window->backend().buffer();
    EXPECT_EQ(buffer.width(), 240);
    EXPECT_EQ(buffer.height(), 320 - SoftKeyBar::Height);
    // The splash picture sits in the middle of a white client area.
    EXPECT_EQ(buffer.pixel(2, 2), 0xFFFFFFu);
    bool drawn = false;
    for (int x = 0; x < 240 && !drawn; ++x) {
        drawn = buffer.pixel(x, ScreenHeight() / 2) != 0xFFFFFF;
    }
    EXPECT_TRUE(drawn);
    if (const char* keep = std::getenv("ZEL_KEEP_SCREENSHOT")) {
        buffer.savePng(keep);
    }

    RecordingScreen screen;
    forms->setNext(&screen);
    screen.take();
    press(SDLK_F1);
    press(SDLK_DOWN);
    press(SDLK_F3);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a");
    push(text);
    // A tap on the right half of the soft-key bar, in window pixels at scale 2.
    click(400, 630);
    std::vector<std::string> expected{"pressed -6", "sync", "pressed 6",  "sync", "pressed -1",
                                      "pressed 97", "sync", "pressed -7", "sync"};
    ASSERT_TRUE(pumpUntil([&] {
        std::erase(screen.calls, "paint");
        return screen.calls.size() >= expected.size();
    }));
    EXPECT_EQ(screen.calls, expected);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_TRUE(pumpUntil([&] { return window->isClosed(); }));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
