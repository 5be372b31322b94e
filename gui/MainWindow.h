#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Device.h"
#include "foundation/String.h"

#include "foundation/Timer.h"
#include "gui/SoftKeys.h"
#include "platform/gui/GuiEvent.h"

class EventLoop;
class Screen;
class WindowBackend;

// The program's one top-level window and its message loop. It takes events
// from the window backend and hands them to the current Screen as key codes
// and pen positions, fires the event loop's timers and runs the calls posted
// to the UI thread, and paints the current Screen through the back buffer
// whenever a repaint was asked for. The soft-key bar under the client area
// belongs to the backend; the window keeps its labels (softKeys).
//
// Keys: the arrows, Fire (Enter), End (F4, and again 200 ms after its
// release, each time bringing the window forward) and the soft keys (F1, F2
// or a tap on their labels) always reach the Screen; Talk (F3) too, without a
// focus sync. On a SmartPhone the digits, '*' and '#' reach the Screen while
// no native edit holds the focus, and go to the edit otherwise; typed
// characters reach the Screen and, when the Screen then shows a native edit,
// go on to it (on a SmartPhone only the printable ones that are not keypad
// characters: those came as keys). Back (Escape) is a backspace in an active native edit
// that holds text; otherwise the Screen takes it (closing a menu, leaving a
// sub-form), and only a Screen with nothing to close or leave sends the
// window to the background (or, with an empty edit, gets the backspace).
class MainWindow final : public TimerTarget {
  public:
    // The window's title: the program's name, after the current Screen's
    // caption when it has one ("Available - Zelvorant").
    static constexpr char AppTitle[] = "Zelvorant";
    static constexpr int EndKeyTimerId = 900126;
    static constexpr int EndKeyDelayMs = 200;

    // Runs on the UI thread, the thread of loop, which must outlive it: the
    // window makes it the GUI thread (GuiThread) for its lifetime. Sets the
    // loop's wake hook to the backend's wake.
    MainWindow(std::unique_ptr<WindowBackend> backend, EventLoop& loop);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    WindowBackend& backend() { return *backend_; }
    // The soft-key labels; null when the window has no soft-key bar.
    SoftKeys* softKeys() { return softKeys_.get(); }
    // The client area that screens paint (the back buffer).
    int clientWidth() const;
    int clientHeight() const;

    // The next round of the loop repaints the window.
    void invalidate() { dirty_ = true; }
    bool needsPaint() const { return dirty_; }
    // Runs rounds until the window is closed; returns the exit code (0).
    int run();
    // One round: fires due timers, runs posted calls, paints when asked,
    // waits at most maxWaitMs (negative: until the next timer or event) for
    // events and handles every event queued, then fires timers, runs calls
    // and paints again. False once the window is closed.
    bool pump(int maxWaitMs);
    // Ends the loop, as closing the window does.
    void close() { closed_ = true; }
    // What the shell functions of foundation/Device.h do to this window:
    // CloseMainWindow closes it; SetTopMost(true) brings it to the front
    // and SetTopMost(false) leaves it where it is (a minimised window stays
    // so); SendToBackground minimises it; CopyToClipboard fills the clipboard.
    WindowShellHooks shellHooks();
    bool isClosed() const { return closed_; }

    // Hands one event to the current Screen; run() and pump() call it.
    void dispatch(const GuiEvent& event);
    // Paints the current Screen (white when there is none) into the back
    // buffer and presents it.
    void paintNow();
    // After each paint, the texts that paint drew (one per line, in drawing
    // order, then the soft-key labels as "soft-key: " lines) replace the
    // file at path, a count of paints on its first line: what the program's
    // own tests read to know what is on screen. Empty: none.
    void setTextDump(const std::string& path) { textDump_ = path; }
    // Called at the end of each round of the loop, once its events, timers
    // and posted calls have been handled and what they changed painted;
    // input says whether a key, typed text or the pen came in that round.
    void setRoundWatch(std::function<void(bool input)> watch) { roundWatch_ = std::move(watch); }
    // What Back did wrong in the round just ended, in words: on a screen
    // other than the home one (FormManager::home) it sent the window away,
    // or neither left the screen nor erased text; empty when nothing.
    const std::string& backFault() const { return backFault_; }

    void onTimer(int baseId, std::int64_t instance) override;

  private:
    void runTimersAndCalls();
    void keyDown(int key, bool repeat, bool shift = false);
    void typed(const std::u16string& text);
    void pen(GuiEvent::Type type, int x, int y);
    void sendKey(Screen* screen, int code, bool repeat);
    void syncFocus();
    void showCaption(const String& caption);

    std::shared_ptr<WindowBackend> backend_;
    EventLoop& loop_;
    std::unique_ptr<SoftKeys> softKeys_;
    Timer endKeyTimer_;
    bool dirty_ = true;
    bool closed_ = false;
    bool penInEdit_ = false;  // the pen went down on the shown edit
    std::string textDump_;
    std::function<void(bool input)> roundWatch_;
    std::string title_ = AppTitle;  // the title last given to the backend
    int paints_ = 0;
    std::string backFault_;  // UI thread
    void writeTextDump(const std::vector<String>& texts);
};
