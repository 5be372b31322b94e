#pragma once

#include <string>

#include "platform/gui/EventQueue.h"
#include "platform/gui/SoftKeyBar.h"
#include "platform/gui/WindowBackend.h"

// A window without a display: the same paint buffer and event queue as the
// real window, filled by tests (keys, typed text, pen strokes) and read back
// as pixels or saved as PNG screenshots. The clipboard lives in memory.
class HeadlessWindow : public WindowBackend {
  public:
    explicit HeadlessWindow(const WindowOptions& options);

    PaintBuffer& buffer() override { return buffer_; }
    void present() override { ++presentCount_; }
    std::optional<GuiEvent> waitEvent(int timeoutMs) override { return queue_.take(timeoutMs); }
    void wake() override { queue_.pushWake(); }
    void requestActivate() override { queue_.push(GuiEvent::of(GuiEvent::Type::Activate)); }
    std::string clipboardText() override { return clipboard_; }
    void setClipboardText(const std::string& text) override { clipboard_ = text; }
    void setSoftKeyLabel(int key, const std::u16string& label) override;
    bool hasSoftKeyBar() const override { return bar_ != nullptr; }
    void setTitle(const std::string& title) override { title_ = title; }
    void bringToFront() override {
        ++frontCount_;
        minimised_ = false;
    }
    void minimise() override { minimised_ = true; }
    void setTextInputArea(int x, int y, int width, int height) override {
        inputAreaX_ = x;
        inputAreaY_ = y;
    }
    int inputAreaX() const { return inputAreaX_; }
    int inputAreaY() const { return inputAreaY_; }

    // Injection; any thread may call these but injectResize.
    void injectKey(int key, bool repeat = false);  // a press and its release
    void injectKeyDown(int key, bool repeat = false) {
        queue_.push(GuiEvent::keyDown(key, repeat));
    }
    void injectKeyUp(int key) { queue_.push(GuiEvent::keyUp(key)); }
    void injectText(const std::u16string& text) { queue_.push(GuiEvent::typed(text)); }
    void injectCompose(const std::u16string& text, int cursor) {
        queue_.push(GuiEvent::compose(text, cursor));
    }
    void injectShiftKey(int key) { queue_.push(GuiEvent::keyDown(key, false, true)); }
    void injectTap(int x, int y);  // pen down and up at one point
    void injectPen(GuiEvent::Type type, int x, int y) { queue_.push(GuiEvent::pen(type, x, y)); }
    // A tap on the soft-key bar's label of key.
    void injectSoftKeyTap(int key) { queue_.push(GuiEvent::keyDown(key)); }
    void injectQuit() { queue_.push(GuiEvent::of(GuiEvent::Type::Quit)); }
    // Resizes the buffer and queues the Resize event, as a real window would;
    // UI thread only.
    void injectResize(int width, int height);

    // What the toolkit did to the window, for tests.
    int presentCount() const { return presentCount_; }
    int frontCount() const { return frontCount_; }
    bool minimised() const { return minimised_; }
    const std::string& title() const { return title_; }
    // The label last set for a soft key; empty without the bar.
    std::u16string softKeyLabel(int key) const;
    // The soft-key bar as drawn with its labels now; null without the bar.
    const PaintBuffer* softKeyBar() const;
    // The whole window (client area and soft-key bar) as a PNG.
    bool screenshot(const std::string& path) const;

  private:
    PaintBuffer buffer_;
    std::unique_ptr<SoftKeyBar> bar_;  // UI thread; null without the bar
    EventQueue queue_;
    std::string title_;       // UI thread
    std::string clipboard_;   // UI thread
    int presentCount_ = 0;    // UI thread
    int frontCount_ = 0;      // UI thread
    bool minimised_ = false;  // UI thread
    int inputAreaX_ = -1;     // UI thread
    int inputAreaY_ = -1;     // UI thread
};
