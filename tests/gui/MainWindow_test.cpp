/*
 * Feeds key, text, pen and system events into a headless window and checks what the current
 * screen, the focused edit, the timers and the shell hooks make of them. Events are either
 * dispatched straight to the window or injected and then delivered by pump() or advance(). A
 * recording screen logs its calls as strings, and take() returns that log and empties it, so a
 * test usually takes once after setup to drop the calls of the switch itself and again to see what
 * the event did. The painting test reads pixels back from the window's buffer and from a saved
 * screenshot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "GuiFixture_support.h"
#include "foundation/Timer.h"
#include "gui/Canvas.h"
#include "gui/GuiValues.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/NativeEdit.h"
#include "gui/SoftKeys.h"
#include "platform/gui/Picture.h"
#include "platform/gui/SoftKeyBar.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;

// Collects the raw units in place of editing with them, so it works without create() and a
// backspace stays visible in the string as \b instead of erasing the unit before it.
class RecordingEdit : public NativeEdit {
  public:
    void receiveCharacter(char16_t character) override { typed += character; }
    std::u16string typed;
};

// The platform is handed to the fixture: rows with 1 behave as a PocketPC, rows with 2 as a
// SmartPhone, and 0 is neither. An empty call list means that the screen must get nothing at all,
// not even a sync.
struct KeyCase {
    const char* what;
    int platform;
    GuiEvent event;
    Calls calls;  // what the current Screen gets
};

GuiEvent text(const char16_t* units) {
    return GuiEvent::typed(units);
}

TEST(MainWindow, MapsEveryKeyToTheCurrentScreen) {
    // Characters arrive as their character code, '0' as 48 and '*' as 42, while the other keys
    // have small or negative codes of their own. A typed backspace and Fire therefore both arrive
    // as 8 on a PocketPC, and the screen can't tell them apart. Each press is followed by a focus
    // sync, except for Talk.
    const KeyCase cases[] = {
        {"up", 1, GuiEvent::keyDown(GuiKey::Up), {"pressed 1", "sync"}},
        {"left", 1, GuiEvent::keyDown(GuiKey::Left), {"pressed 2", "sync"}},
        {"right", 1, GuiEvent::keyDown(GuiKey::Right), {"pressed 5", "sync"}},
        {"down", 2, GuiEvent::keyDown(GuiKey::Down), {"pressed 6", "sync"}},
        {"held down", 1, GuiEvent::keyDown(GuiKey::Down, true), {"repeated 6", "sync"}},
        {"fire", 2, GuiEvent::keyDown(GuiKey::Fire), {"pressed 8", "sync"}},
        {"left soft key (F1)", 1, GuiEvent::keyDown(GuiKey::SoftLeft), {"pressed -6", "sync"}},
        {"right soft key (F2)", 2, GuiEvent::keyDown(GuiKey::SoftRight), {"pressed -7", "sync"}},
        {"talk: no focus sync", 1, GuiEvent::keyDown(GuiKey::Talk), {"pressed -1"}},
        {"end", 1, GuiEvent::keyDown(GuiKey::End), {"pressed -2", "sync"}},
        {"alternative select (F5)",
         2,
         GuiEvent::keyDown(GuiKey::AltSelect),
         {"pressed -13", "sync"}},
        {"navigation (F6)", 1, GuiEvent::keyDown(GuiKey::Navigation), {"pressed -100103", "sync"}},
        {"volume up", 1, GuiEvent::keyDown(GuiKey::VolumeUp), {"pressed -100102", "sync"}},
        {"volume down", 2, GuiEvent::keyDown(GuiKey::VolumeDown), {"pressed -100101", "sync"}},
        // A SmartPhone's keypad reaches the form as keys, and not again as
        // typed text; a keyboard's letters come as typed text.
        {"SmartPhone digit", 2, GuiEvent::keyDown('0'), {"pressed 48", "sync"}},
        {"SmartPhone held 9", 2, GuiEvent::keyDown('9', true), {"repeated 57", "sync"}},
        {"SmartPhone star", 2, GuiEvent::keyDown(GuiKey::Star), {"pressed 42", "sync"}},
        {"SmartPhone pound", 2, GuiEvent::keyDown(GuiKey::Pound), {"pressed 35", "sync"}},
        {"SmartPhone typed letters",
         2,
         text(u"a\u00e9"),
         {"pressed 97", "sync", "pressed 233", "sync"}},
        {"SmartPhone typed keypad characters", 2, text(u"5*#"), {}},
        {"SmartPhone typed backspace", 2, text(u"\b"), {}},
        // A PocketPC takes characters as typed text; their key presses are passed over.
        {"PocketPC digit key", 1, GuiEvent::keyDown('5'), {}},
        {"PocketPC typed digit", 1, text(u"5"), {"pressed 53", "sync"}},
        {"PocketPC star", 1, text(u"*"), {"pressed 42", "sync"}},
        {"PocketPC pound", 1, text(u"#"), {"pressed 35", "sync"}},
        {"PocketPC letters", 1, text(u"a\u00e9"), {"pressed 97", "sync", "pressed 233", "sync"}},
        {"PocketPC backspace is 8, as fire", 1, text(u"\b"), {"pressed 8", "sync"}},
        {"carriage return dropped", 1, text(u"\r"), {}},
        {"unknown platform takes no text", 0, text(u"a"), {}},
        {"back without an edit", 1, GuiEvent::keyDown(GuiKey::Back), {}},
        {"key release", 1, GuiEvent::keyUp(GuiKey::Up), {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The platform is a constructor argument, so each row builds a fresh window and no focus
        // or key state carries over from the row before.
        GuiFixture gui(c.platform);
        RecordingScreen screen;
        gui.forms->setNext(&screen);
        // Becoming current logs calls of its own, such as "softkeys", which would otherwise head
        // the list compared below.
        screen.take();
        // The event is handled before dispatch() returns. No pump runs, so no "paint" mixes with
        // the expected calls.
        gui.window->dispatch(c.event);
        EXPECT_EQ(screen.take(), c.calls);
    }
}

TEST(MainWindow, EndComesAgainAfterItsReleaseAndBringsTheWindowForward) {
    GuiFixture gui;
    RecordingScreen screen;
    gui.forms->setNext(&screen);
    // Lets the first paint happen now; otherwise it would show up among the calls taken after the
    // key.
    gui.pump();
    screen.take();
    gui.headless->injectKey(GuiKey::End);
    gui.pump();
    EXPECT_EQ(screen.take(), (Calls{"pressed -2", "sync"}));
    EXPECT_EQ(gui.headless->frontCount(), 1);
    // Pins the delay to the millisecond: one short of it nothing has come, and the next
    // millisecond brings the second press together with a second move to the front.
    gui.advance(MainWindow::EndKeyDelayMs - 1);
    EXPECT_EQ(screen.take(), Calls{});
    gui.advance(1);
    EXPECT_EQ(screen.take(), (Calls{"pressed -2", "sync"}));
    EXPECT_EQ(gui.headless->frontCount(), 2);
    // The second press is the last. A timer that went on repeating would show up within this
    // second.
    gui.advance(1000);
    EXPECT_EQ(screen.take(), Calls{});
}

TEST(MainWindow, KeysAndEditsShareTheFocus) {
    GuiFixture smartPhone(2);
    RecordingScreen screen;
    RecordingEdit edit;
    // Has to be set before the switch: the assertion below expects the edit to be active as soon
    // as the screen is current, without a pump.
    screen.edit = &edit;
    smartPhone.forms->setNext(&screen);
    ASSERT_TRUE(edit.isActive());
    screen.take();
    // A digit goes to the focused edit only; Enter always to the form; Back
    // is the edit's backspace.
    smartPhone.window->dispatch(GuiEvent::keyDown('0'));
    smartPhone.window->dispatch(GuiEvent::keyDown(GuiKey::Fire));
    smartPhone.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
    // Only Fire is logged for the form. The digit and the backspace went to the edit, which holds
    // them as the two units 0 and \b.
    EXPECT_EQ(screen.take(), (Calls{"pressed 8", "sync"}));
    EXPECT_EQ(edit.typed, u"0\b");
    EXPECT_FALSE(smartPhone.headless->minimised());
    smartPhone.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
    edit.activate(false);
    // With no edit active there is no text to correct, and Back leaves the window minimised. The
    // screen isn't told of this key in either case.
    smartPhone.window->dispatch(GuiEvent::keyDown(GuiKey::Back));
    EXPECT_TRUE(smartPhone.headless->minimised());
}

// As a chat does: the first letter typed shows the input line, and that
// letter and every one after it land there, with or without a touch screen.
TEST(MainWindow, TypedCharacterGoesOnToTheEditTheScreenShows) {
    // Both platforms must agree here, although they treat digits and keypad characters
    // differently; letters come as typed text on either.
    for (int platform : {1, 2}) {
        SCOPED_TRACE(platform);
        GuiFixture gui(platform);
        // A screen whose edit appears once the user starts typing.
        struct TypingScreen : RecordingScreen {
            // The press is logged first and the edit is offered afterwards, so the sync that
            // follows the press finds it and gives it the focus. The same 'a' is then passed on to
            // the edit. For 'b' the edit is already active, and this method isn't called again.
            void keyPressed(int code) override {
                RecordingScreen::keyPressed(code);
                edit = &field;
            }
            RecordingEdit field;
        } screen;
        gui.forms->setNext(&screen);
        screen.take();
        gui.window->dispatch(text(u"ab"));
        // 'a' reached the form, which then showed its edit; 'b' went to the edit only.
        EXPECT_EQ(screen.take(), (Calls{"pressed 97", "sync"}));
        EXPECT_EQ(screen.field.typed, u"ab");
    }
}

TEST(MainWindow, PenEventsAndSoftKeyTaps) {
    GuiFixture gui;
    RecordingScreen screen;
    gui.forms->setNext(&screen);
    // The client area is what the soft-key bar leaves of the 320 pixels, and the global screen
    // size must agree with it, since screens lay themselves out by that.
    ASSERT_EQ(gui.window->clientHeight(), 320 - SoftKeyBar::Height);
    EXPECT_EQ(ScreenWidth(), 240);
    EXPECT_EQ(ScreenHeight(), 320 - SoftKeyBar::Height);
    gui.pump();
    screen.take();
    // The events queue up and a single pump delivers them in the order injected. Each pen call
    // gets its own sync, just as a key press does.
    gui.headless->injectPen(GuiEvent::Type::PenDown, 10, 20);
    gui.headless->injectPen(GuiEvent::Type::PenMove, 12, 25);
    gui.headless->injectPen(GuiEvent::Type::PenUp, 12, 25);
    // A tap on a soft key reaches the screen as that key's code, -6 or -7, with no pen call beside
    // it.
    gui.headless->injectSoftKeyTap(GuiKey::SoftLeft);
    gui.headless->injectSoftKeyTap(GuiKey::SoftRight);
    gui.pump();
    EXPECT_EQ(screen.take(), (Calls{"down 10,20", "sync", "move 12,25", "sync", "up 12,25", "sync",
                                    "pressed -6", "sync", "pressed -7", "sync"}));
}

// Without the bar the global MenuBar is null, so code that sets labels has to check for it, and
// the client area keeps the full 320 pixels.
TEST(MainWindow, WithoutASoftKeyBarScreensHaveTheWholeWindow) {
    WindowOptions options;
    options.kind = WindowOptions::Kind::Headless;
    options.softKeyBar = false;
    GuiFixture gui(1, std::make_unique<HeadlessWindow>(options));
    EXPECT_EQ(MenuBar, nullptr);
    EXPECT_EQ(ScreenHeight(), 320);
}

// The screen that gets the input may be gone when its handler returns. The window must then carry
// on with the form manager's current screen and not with the pointer it called.
TEST(MainWindow, AScreenMayCloseItselfOnInput) {
    GuiFixture gui;
    RecordingScreen underneath;
    gui.forms->setNext(&underneath);
    // A dialog that goes back to the screen underneath and deletes itself.
    struct Dialog : Screen {
        explicit Dialog(Screen* back) : back(back) {}
        void keyPressed(int) override { close(); }
        void penUp(int, int) override { close(); }
        // The order matters: the manager moves to the other screen while this one still exists,
        // and nothing of the dialog is touched after the delete. The dialog must therefore be
        // created with new.
        void close() {
            TheFormManager->setNext(back);
            delete this;
        }
        Screen* back;
    };
    gui.forms->setNext(new Dialog(&underneath));
    gui.headless->injectKey(GuiKey::Fire);
    gui.pump();
    EXPECT_EQ(gui.forms->current(), &underneath);
    gui.forms->setNext(new Dialog(&underneath));
    gui.headless->injectTap(3, 3);
    gui.pump();
    EXPECT_EQ(gui.forms->current(), &underneath);
    Calls calls = underneath.take();
    // One sync comes from the key and one from the tap. Pen down leaves the dialog open, so its
    // sync isn't logged here; pen up closes it, and the sync after that falls to the screen
    // underneath.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync"), 2);
}

// The round watch hears the end of each round, once the screen has had the
// round's key or pen, and whether the user's input came in that round or
// only the window's own events.
TEST(MainWindow, TheRoundWatchHearsEachRoundAfterItsInput) {
    GuiFixture gui;
    RecordingScreen screen;
    gui.forms->setNext(&screen);
    gui.pump();
    std::string heard;
    // Taking the screen's log inside the watch shows that the input was delivered before the watch
    // ran; a watch called too early would find it empty. Each call overwrites what was heard, so
    // the last round counts.
    gui.window->setRoundWatch([&](bool input) {
        const Calls calls = screen.take();
        // Only the first call is kept, so Fire gives "input, pressed 8" and the sync behind it is
        // left out.
        heard = std::string(input ? "input" : "none") + (calls.empty() ? "" : ", " + calls[0]);
    });
    screen.take();
    // A wake and a call to come forward do start a round but aren't the user's input, so the watch
    // must get false for them, as it does when nothing happened.
    const struct Case {
        const char* what;
        std::function<void()> inject;
        const char* heard;
    } cases[] = {
        {"nothing", [] {}, "none"},
        {"a key", [&] { gui.headless->injectKey(GuiKey::Fire); }, "input, pressed 8"},
        {"a typed character", [&] { gui.headless->injectText(u"a"); }, "input, pressed 97"},
        {"a tap", [&] { gui.headless->injectTap(5, 6); }, "input, down 5,6"},
        {"a wake", [&] { gui.headless->wake(); }, "none"},
        {"a call to come forward", [&] { gui.headless->requestActivate(); }, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.inject();
        gui.pump();
        EXPECT_EQ(heard, c.heard);
    }
}

// Input may arrive before any screen has been set. It must be dropped without a crash, and the
// client area is still painted and presented.
TEST(MainWindow, NoScreenDropsInputAndPaintsWhite) {
    GuiFixture gui;
    gui.headless->injectKey(GuiKey::Up);
    gui.headless->injectText(u"a");
    gui.headless->injectTap(5, 5);
    gui.pump();
    EXPECT_EQ(gui.headless->buffer().pixel(120, 100), 0xFFFFFFu);
    EXPECT_GE(gui.headless->presentCount(), 1);
}

// The desktop window's title follows the caption of the screen shown, as
// the screen repaints; without a caption it is the program's name.
TEST(MainWindow, TitleFollowsTheCaption) {
    GuiFixture gui;
    // The caption can be changed from outside between repaints, which lets one screen go through
    // all the steps.
    struct CaptionedScreen : RecordingScreen {
        String caption() const override { return text; }
        String text;
    } screen;
    gui.pump();
    EXPECT_EQ(gui.headless->title(), "Zelvorant");
    // The title is the caption, " - " and the program's name. The second caption has a dash and an
    // accented letter of its own, and both must come through unchanged as UTF-8. The empty one
    // must leave no dangling separator.
    const struct {
        String caption;
        const char* title;
    } steps[] = {
        {String("Available"), "Available - Zelvorant"},
        {String::fromUtf8Bytes("Caf\xC3\xA9 - Away"), "Caf\xC3\xA9 - Away - Zelvorant"},
        {String(), "Zelvorant"},
    };
    gui.forms->setNext(&screen);
    for (const auto& step : steps) {
        screen.text = step.caption;
        // The title is brought up to date on a repaint, so a new caption alone changes nothing
        // until something asks for one.
        gui.window->invalidate();
        gui.pump();
        EXPECT_EQ(gui.headless->title(), step.title);
    }
}

// The shell functions act on the window. A call screen's leaving the
// topmost band (as every call's end does) leaves a window the user sent to
// the background there; a call coming in brings it forward.
TEST(MainWindow, ShellHooksActOnTheWindow) {
    GuiFixture gui;
    WindowShellHooks hooks = gui.window->shellHooks();
    hooks.sendToBackground();
    EXPECT_TRUE(gui.headless->minimised());
    // Leaving the topmost band must neither restore the window nor count as bringing it to the
    // front; the count stays at 0 until the call with true.
    hooks.setTopMost(false);
    EXPECT_TRUE(gui.headless->minimised());
    EXPECT_EQ(gui.headless->frontCount(), 0);
    hooks.setTopMost(true);
    EXPECT_FALSE(gui.headless->minimised());
    EXPECT_EQ(gui.headless->frontCount(), 1);
    // The clipboard is read back as UTF-8 bytes, so the accented letter must come out as the same
    // two bytes that went in.
    hooks.copyToClipboard(String::fromUtf8Bytes("caf\xC3\xA9"));
    EXPECT_EQ(gui.headless->clipboardText(), "caf\xC3\xA9");
    hooks.closeMainWindow();
    EXPECT_TRUE(gui.window->isClosed());
}

TEST(MainWindow, ActivateQuitAndSoftKeyLabels) {
    GuiFixture gui;
    RecordingScreen screen;
    gui.forms->setNext(&screen);
    gui.pump();
    // Takes the number of paints so far as a baseline, because the checks below care about how
    // many more follow.
    int paints = screen.paints;
    gui.pump();
    EXPECT_EQ(screen.paints, paints) << "nothing asked for a repaint";
    ASSERT_NE(MenuBar, nullptr);
    ASSERT_EQ(MenuBar, gui.window->softKeys());
    // A changed label asks for one repaint, and the text reaches the native bar as well as the bar
    // object that screens read.
    MenuBar->setLabel(KeyCode::SoftLeft, String("Menu"));
    gui.pump();
    EXPECT_EQ(screen.paints, paints + 1);
    EXPECT_EQ(gui.headless->softKeyLabel(GuiKey::SoftLeft), u"Menu");
    EXPECT_EQ(MenuBar->label(KeyCode::SoftLeft), String("Menu"));
    // Neither call may cause a repaint: the first sets the label already there, the second names a
    // key that has no label.
    MenuBar->setLabel(KeyCode::SoftLeft, String("Menu"));
    MenuBar->setLabel(KeyCode::Fire, String("Not a soft key"));
    gui.pump();
    EXPECT_EQ(screen.paints, paints + 1) << "no change, no repaint";
    gui.headless->requestActivate();
    gui.pump();
    EXPECT_EQ(gui.headless->frontCount(), 1);
    gui.headless->injectQuit();
    // After a quit, pump() returns false, which is how a loop around it learns to stop, and the
    // window counts as closed.
    EXPECT_FALSE(gui.window->pump(0));
    EXPECT_TRUE(gui.window->isClosed());
}

// Keeps the ticks in the order they come, since the order between two timers due at the same
// moment is part of what is checked.
class TickRecorder : public TimerTarget {
  public:
    void onTimer(int baseId, std::int64_t instance) override {
        ticks.push_back({baseId, instance});
    }
    std::vector<std::pair<int, std::int64_t>> ticks;
};

TEST(MainWindow, FiresTimersAndRunsPostedCalls) {
    GuiFixture gui;
    TickRecorder target;
    Timer once;
    Timer often;
    // The last two arguments are the first delay and the period: this one fires once after 300 ms,
    // the next one every 100 ms.
    once.start(&target, 971, 300, 0);
    often.start(&target, 55, 0, 100);
    // The steps match the period, so one periodic tick falls due in each. In the third step the
    // one-shot is due as well.
    gui.advance(100);
    gui.advance(100);
    gui.advance(100);
    // Ticks due together come in id order; the one-shot's serial is the older.
    using Tick = std::pair<int, std::int64_t>;
    // A timer's id is its base id plus its instance number, so subtracting the base gives back the
    // instance that onTimer() was told.
    Tick periodic{55, often.id() - 55};
    EXPECT_EQ(target.ticks,
              (std::vector<Tick>{periodic, periodic, {971, once.id() - 971}, periodic}));
    EXPECT_FALSE(once.isRunning());

    bool ran = false;
    // The join makes sure that the call is queued before the pump that has to run it.
    std::thread worker([&] { gui.loop.post([&] { ran = true; }); });
    worker.join();
    gui.pump();
    EXPECT_TRUE(ran);
}

TEST(MainWindow, SwitchesScreensFromTheUiThreadAndFromOthers) {
    GuiFixture gui;
    RecordingScreen first;
    RecordingScreen second;
    gui.forms->setNext(&first);
    // On the UI thread the switch completes inside setNext(), soft keys included; only the paint
    // waits for the pump.
    EXPECT_EQ(first.take(), Calls{"softkeys"});
    gui.pump();
    EXPECT_EQ(first.take(), Calls{"paint"});

    // From another thread only the current screen changes at once. The rest of the switch is left
    // to the UI thread.
    std::thread worker([&] { gui.forms->setNext(&second); });
    worker.join();
    // Input and paints go to the new screen before the switch completes.
    EXPECT_EQ(gui.forms->current(), &second);
    gui.headless->injectKey(GuiKey::Up);
    gui.pump();
    EXPECT_EQ(second.take(), (Calls{"pressed 1", "sync"}));
    // The form manager's tick completes the switch: only now does the new screen set its soft keys
    // and paint. The old screen hears nothing more.
    gui.advance(FormManager::TickMs);
    EXPECT_EQ(second.take(), (Calls{"softkeys", "paint"}));
    EXPECT_EQ(first.take(), Calls{});
}

// Draws texts in the three sizes and both directions and pictures of the image table.
class ShowcaseScreen : public Screen {
  public:
    void paint(Canvas& canvas) override {
        canvas.setColor(0x203080);
        canvas.fillRect(0, 0, ScreenWidth(), 22);
        canvas.setColor(0xFFFFFF);
        canvas.setFont(Font(0, Font::StyleBold, Font::SizeLarge));
        canvas.drawString(String("Zelvorant"), 6, 2, Anchor::Left | Anchor::Top);
        const int sizes[] = {Font::SizeSmall, Font::SizeMedium, Font::SizeLarge};
        // Starts 6 pixels below the title bar, which ends at 22; each row then moves down by its
        // own font's height plus 4.
        int y = 28;
        for (int size : sizes) {
            canvas.setFont(Font(size));
            canvas.setColor(0x000000);
            canvas.setTextDirection(Canvas::LeftToRight);
            canvas.drawString(String("Hello, world"), 4, y, Anchor::Left | Anchor::Top);
            canvas.setColor(0x981E1E);
            canvas.setTextDirection(Canvas::RightToLeft);
            canvas.drawString(String::fromUtf8Bytes("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), 236, y,
                              Anchor::Right | Anchor::Top);
            // Every paint appends its three rows and nothing clears them, so the test's check for
            // exactly three also proves that the screen was painted once.
            rows.push_back(y);
            y += Font(size).height() + 4;
        }
        canvas.setTextDirection(Canvas::LeftToRight);
        int x = 4;
        for (int id : icons) {
            Image* image = GetImage(id);
            canvas.drawImage(image, x, 110, Anchor::Left | Anchor::Top);
            // An image that isn't found counts as having no width, so the next icon moves on by
            // the gap of 4 alone.
            x += (image != nullptr ? image->width() : 0) + 4;
        }
        canvas.drawImage(GetImage(183), 4, 150, Anchor::Left | Anchor::Top);
        canvas.drawImage(GetImage(197), 56, 150, Anchor::Left | Anchor::Top);
        canvas.drawImage(GetImage(40), 176, 150, Anchor::HCenter | Anchor::Top);
        canvas.drawImage(GetImage(49), 120, 260, Anchor::HCenter | Anchor::VCenter);
    }
    // Presence, status icons at both sizes, key hint, stars.
    const std::vector<int> icons{1, 2, 120, 74, 6, 216, 214};
    std::vector<int> rows;
};

// True if a pixel in the rectangle differs from the background, be it darker or lighter. Right and
// bottom edges are exclusive, so an empty rectangle gives false.
bool darkPixelIn(const PaintBuffer& buffer, int left, int top, int width, int height,
                 uint32_t background) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (buffer.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

TEST(MainWindow, PaintsTextAndPicturesIntoAScreenshot) {
    GuiFixture gui;
    ShowcaseScreen screen;
    gui.forms->setNext(&screen);
    // Both labels are set before the first pump, so their repaint requests fall together with the
    // screen's first paint.
    MenuBar->setLabel(KeyCode::SoftLeft, String("Options"));
    MenuBar->setLabel(KeyCode::SoftRight, String("Exit"));
    gui.pump();
    const PaintBuffer& buffer = gui.headless->buffer();
    ASSERT_EQ(screen.rows.size(), 3u);
    for (int row : screen.rows) {
        EXPECT_TRUE(darkPixelIn(buffer, 4, row, 40, 12, 0xFFFFFF)) << "left-to-right row " << row;
        EXPECT_TRUE(darkPixelIn(buffer, 200, row, 36, 12, 0xFFFFFF)) << "right-to-left row " << row;
        // The middle stays blank only if one text starts at the left edge and the other ends at
        // the right one.
        EXPECT_FALSE(darkPixelIn(buffer, 120, row, 40, 10, 0xFFFFFF)) << "gap in row " << row;
    }
    // Every picture drawn where it was asked for; white around it stays white.
    EXPECT_TRUE(darkPixelIn(buffer, 4, 110, 16, 16, 0xFFFFFF));
    EXPECT_TRUE(darkPixelIn(buffer, 4, 150, 48, 40, 0xFFFFFF));
    // This picture is centred on x 176, so a width of 64 puts it at 144 to 207.
    EXPECT_TRUE(darkPixelIn(buffer, 144, 150, 64, 64, 0xFFFFFF));
    EXPECT_EQ(buffer.pixel(2, 240), 0xFFFFFFu);
    EXPECT_EQ(buffer.pixel(230, 20), 0x203080u) << "the title bar";

    std::string path = gui.scratch.file("screen.png");
    ASSERT_TRUE(gui.headless->screenshot(path));
    auto saved = Picture::load(path);
    ASSERT_TRUE(saved);
    // The screenshot covers the whole window with the soft-key bar, while the buffer holds the
    // client area only. The comparison below therefore stops at the buffer's height.
    ASSERT_EQ(saved->width(), 240);
    ASSERT_EQ(saved->height(), 320);
    for (int y = 0; y < buffer.height(); y += 7) {
        for (int x = 0; x < 240; x += 5) {
            // The buffer has no alpha, the loaded picture is opaque: 0x203080 in the one is
            // 0xFF203080 in the other.
            ASSERT_EQ(saved->pixel(x, y), 0xFF000000u | buffer.pixel(x, y)) << x << "," << y;
        }
    }
    // Under the client area, the soft-key bar with both labels.
    uint32_t bar = saved->pixel(120, 318);
    // Looks for a pixel that differs from the bar's own colour, sampled above at x 120, between
    // the two halves searched below.
    auto labelIn = [&](int left, int right) {
        for (int y = buffer.height() + 4; y < 318; ++y) {
            for (int x = left; x < right; ++x) {
                if (saved->pixel(x, y) != bar) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(labelIn(4, 116));
    EXPECT_TRUE(labelIn(124, 236));
    // Set the variable to a path to keep a copy for viewing. It has no effect on the test's
    // result.
    if (const char* keep = std::getenv("ZEL_KEEP_SCREENSHOT")) {
        gui.headless->screenshot(keep);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
