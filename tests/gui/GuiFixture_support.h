#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "WidgetFixture_support.h"
#include "foundation/EventLoop.h"
#include "foundation/FakeClock.h"
#include "foundation/String.h"
#include "gui/FormManager.h"
#include "gui/MainWindow.h"
#include "gui/Screen.h"
#include "platform/gui/HeadlessWindow.h"
#include "tests/xmpp/XmppTestPrint.h"

// A fresh folder under the system's temporary folder, removed with its files at the end.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }
    String folder() const { return String::fromUtf8Bytes(path_); }

  private:
    std::string path_;  // ends in '/'
};

// Sets $HOME (the user's home folder, where the file browser starts) for a
// test and puts it back.
class HomeAt {
  public:
    explicit HomeAt(const std::string& home);
    ~HomeAt();
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

  private:
    bool had_ = false;
    std::string previous_;
};

// The delivered assets of the source tree.
String SourceAssets();

// Writes bytes to a file; false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A Screen that writes down every call it gets, in order.
class RecordingScreen : public Screen {
  public:
    void keyPressed(int code) override { calls.push_back("pressed " + std::to_string(code)); }
    void keyRepeated(int code) override { calls.push_back("repeated " + std::to_string(code)); }
    void syncFocus() override {
        calls.push_back("sync");
        Screen::syncFocus();
    }
    void penDown(int x, int y) override { pen("down", x, y); }
    void penUp(int x, int y) override { pen("up", x, y); }
    void penMove(int x, int y) override { pen("move", x, y); }
    void refreshSoftKeys() override { calls.push_back("softkeys"); }
    void paint(Canvas& canvas) override;
    NativeEdit* focusedEdit() override { return edit; }

    // The calls so far, and forgets them.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    NativeEdit* edit = nullptr;
    int paints = 0;

  private:
    void pen(const char* what, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// The outer size of a headless window, soft-key bar included.
struct WindowSize {
    int width = 240;
    int height = 320;
};
void PrintTo(const WindowSize& size, std::ostream* out);

// The toolkit on a headless window (240 x 320 unless told) with a clock that
// moves only when told, or on the window given with the real clock: loop,
// window, form manager and the process-wide values, all undone at the end.
// Assets come from the source tree; written files go to a scratch folder.
class GuiFixture {
  public:
    explicit GuiFixture(int platformType = 1, std::unique_ptr<WindowBackend> backend = nullptr);
    explicit GuiFixture(WindowSize size, int platformType = 1);
    ~GuiFixture();

    // Moves the clock and runs one round of the loop without waiting.
    void advance(int ms);
    // Runs one round of the loop without waiting.
    void pump() { window->pump(0); }
    // Runs the loop, waiting for what other threads post, until done() holds;
    // bounded by waitMs of real time (the clock stays). Whether it holds.
    bool pumpUntil(const std::function<bool()>& done, int waitMs);

    ScratchFolder scratch;
    FakeClock clock{1000};
    EventLoop loop;
    HeadlessWindow* headless = nullptr;  // null on a window given
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FormManager> forms;

  private:
    void startHeadless(int platformType, std::unique_ptr<HeadlessWindow> memory);
    void start(int platformType, std::unique_ptr<WindowBackend> backend);
};
