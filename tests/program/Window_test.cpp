// The program's desktop window as a window manager (openbox) and the
// display see it: the real program on a virtual X display of its own,
// signed in to the demo's server, driven by keys and by what a desktop does
// to a window (activate it, map it, start the program again).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProgramDemo_support.h"
#include "tests/integration/PeerServer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLoginMs = 15000;
constexpr int kWindowMs = 5000;
constexpr int kExitMs = 10000;
constexpr int kAnswerMs = 10000;
const char kContact[] = "Ada";
constexpr long kNormal = 1;
constexpr long kIconic = 3;

// The demo on a display with a window manager, its program not started yet.
DemoSetup OnDesktop() {
    DemoSetup setup;
    setup.windowManager = true;
    setup.started = false;
    return setup;
}

// Starts the program and waits for the contact list; null, with a failure,
// when it does not come.
std::unique_ptr<ProgramRun> StartSignedIn(Demo& demo, const std::vector<std::string>& args = {}) {
    auto program = demo.start(args);
    if (!program->started() ||
        !program->waitFor([&] { return program->shows(kContact); }, kLoginMs)) {
        ADD_FAILURE() << "no contact list within " << kLoginMs << " ms; the program said:\n"
                      << program->log();
        return nullptr;
    }
    return program;
}

// Waits until the window of the program is in the state asked for: shown
// (normal and mapped, with the keyboard's focus, which the window manager
// may give a moment after it maps the window) or iconified (iconic and
// unmapped).
testing::AssertionResult Reaches(Demo& demo, ProgramRun& program, bool shown) {
    XServer::ClientWindow window;
    const long state = shown ? kNormal : kIconic;
    if (program.waitFor(
            [&] {
                window = demo.x.clientWindow(program.pid());
                return window.found && window.state == state && window.viewable == shown &&
                       (!shown || window.focused);
            },
            kWindowMs)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the window was not " << (shown ? "shown" : "iconified") << " within " << kWindowMs
           << " ms: found " << window.found << ", WM_STATE " << window.state << ", viewable "
           << window.viewable << ", focused " << window.focused;
}

// Waits until the window's title (WM_NAME) follows the caption painted.
testing::AssertionResult TitleFollowsCaption(Demo& demo, ProgramRun& program) {
    std::string title;
    std::string caption;
    if (program.waitFor(
            [&] {
                caption = program.title();
                title = demo.x.clientWindow(program.pid()).title;
                return !caption.empty() && title == caption + " - Zelvorant";
            },
            kWindowMs)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the window's title is \"" << title << "\" under the caption \"" << caption << "\"";
}

}  // namespace

// The window's title follows the caption. Back on the main screen sends the
// window to the background as an iconified window, never a withdrawn one;
// each thing a desktop does to bring a window back brings it back, again and
// again; a second start brings the running copy forward and ends, and a new
// start after the last copy shows its window.
TEST(Window, BackIconifiesAndEveryWayBringsTheWindowBack) {
    Demo demo("PocketPC", OnDesktop());
    ASSERT_EQ(demo.problem(), "");
    auto program = StartSignedIn(demo);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(Reaches(demo, *program, true));
    EXPECT_TRUE(TitleFollowsCaption(demo, *program));

    const std::map<std::string, std::function<void()>> ways = {
        {"the window manager's activate", [&] { demo.x.activate(program->pid()); }},
        {"a map of the window", [&] { demo.x.map(program->pid()); }},
        {"a second start",
         [&] {
             auto second = demo.start();
             EXPECT_EQ(second->waitExit(kExitMs), 0) << "the second start did not end by itself";
         }},
        {"a second start of the run command",
         [&] {
             std::string output;
             EXPECT_EQ(RunProgram({"/usr/bin/env", "DISPLAY=" + demo.x.name(),
                                   "XDG_RUNTIME_DIR=" + demo.env.at("XDG_RUNTIME_DIR"), "bash",
                                   ZEL_SOURCE_DIR "/tools/run-client.sh", "--client", ZEL_PROGRAM},
                                  output, kExitMs / 1000),
                       0)
                 << output;
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [way, restore] : ways) {
            SCOPED_TRACE(way + ", round " + std::to_string(round + 1));
            demo.x.key("Escape");
            ASSERT_TRUE(Reaches(demo, *program, false));
            restore();
            ASSERT_TRUE(Reaches(demo, *program, true));
            // The window that came back still takes keys and paints.
            ASSERT_TRUE(program->caughtUp(kCaughtUpMs));
            demo.x.key("F1");
            EXPECT_TRUE(program->waitFor([&] { return program->shows("Presence"); }, kWindowMs))
                << "the menu did not open";
            demo.x.key("Escape");
            ASSERT_TRUE(program->caughtUp(kCaughtUpMs));
        }
    }

    // The program ends while its window is iconified: the next start shows its window.
    demo.x.key("Escape");
    ASSERT_TRUE(Reaches(demo, *program, false));
    program.reset();
    auto next = StartSignedIn(demo);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Reaches(demo, *next, true));
}

// A window larger than the screen comes at the largest scale that fits,
// whole on the screen, and the program says so; one that does not fit even
// unscaled is refused with the reason.
TEST(Window, FitsTheScreenOrIsRefused) {
    Demo demo("PocketPC", OnDesktop());
    ASSERT_EQ(demo.problem(), "");
    struct Case {
        std::vector<std::string> args;
        int width, height;  // the window's client area; 0: refused
        const char* said;
    } cases[] = {
        {{"--size", "480x640", "--scale", "2"},
         480,
         640,
         "a window of 480x640 at scale 2 (960x1280) is larger than the screen's 640x800: "
         "scale 1 instead"},
        {{"--size", "200x250", "--scale", "4"}, 600, 750, "scale 3 instead"},
        {{"--size", "800x900"}, 0, 0, "a window of 800x900 is larger than the screen's 640x800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        auto program = demo.start(c.args);
        if (c.width == 0) {
            EXPECT_EQ(program->waitExit(kExitMs), 1);
            EXPECT_NE(program->log().find(c.said), std::string::npos) << program->log();
            continue;
        }
        XServer::ClientWindow window;
        ASSERT_TRUE(program->waitFor(
            [&] {
                window = demo.x.clientWindow(program->pid());
                return window.viewable;
            },
            kWindowMs))
            << "no window; the program said:\n"
            << program->log();
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
        EXPECT_TRUE(window.x >= 0 && window.y >= 0 &&
                    window.x + window.width <= demo.x.screenWidth() &&
                    window.y + window.height <= demo.x.screenHeight())
            << "the window lies at " << window.x << "," << window.y;
        // The window shows as it is made; the program says why after that.
        EXPECT_TRUE(program->waitFor(
            [&] { return program->log().find(c.said) != std::string::npos; }, kWindowMs))
            << program->log();
    }
}

// A desktop keyboard's letters typed in an open chat land in its input line
// at once on a SmartPhone too, where the keys have not moved into it yet:
// Fire then sends them, and the contact answers what it got. The window's
// title follows the chat's caption.
TEST(Window, TypedLettersLandInTheOpenChatOnSmartPhone) {
    Demo demo("SmartPhone");
    ASSERT_EQ(demo.problem(), "");
    ASSERT_TRUE(demo.program->waitFor([&] { return demo.program->shows(kContact); }, kLoginMs))
        << demo.program->log();
    ProgramRun* program = demo.program.get();
    ASSERT_TRUE(program->caughtUp(kCaughtUpMs));
    // Ada's chat, from her row of the contact list.
    demo.x.key("Down");
    demo.x.key("Return");
    ASSERT_TRUE(program->waitFor([&] { return program->title().find(kContact) == 0; }, kWindowMs))
        << "no chat with " << kContact << ": " << program->title();
    EXPECT_TRUE(TitleFollowsCaption(demo, *program));
    // Shifted characters too: '@', '#' and '*' are Shift on a desktop's keys.
    const std::string text = "Hi there, #1 @Ada *-";
    ASSERT_TRUE(demo.x.type(text));
    demo.x.key("Return");
    EXPECT_TRUE(program->waitFor([&] { return program->shows("You wrote: " + text); }, kAnswerMs))
        << "the contact did not answer the typed text:" << Joined(program->texts());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
