#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/gui/GuiEvent.h"
#include "platform/gui/PaintBuffer.h"

// How the one top-level window is made.
struct WindowOptions {
    enum class Kind { Sdl, Headless };

    Kind kind = Kind::Sdl;
    std::string title = "Zelvorant";
    // Window size in the toolkit's pixels (a handheld's portrait screen); the
    // client area (the paint buffer) is this less the soft-key bar.
    int width = 240;
    int height = 320;
    // A bar under the client area showing the soft-key labels (SoftKeyBar).
    bool softKeyBar = true;
    // Desktop magnification: every toolkit pixel is shown as scale x scale
    // screen pixels; pen positions are given back in toolkit pixels.
    int scale = 1;
};

// The largest display scale, at most scale, at which a window of width x
// height toolkit pixels fits a screen area of screenWidth x screenHeight; 0
// when it does not fit even unscaled.
int FittingScale(int width, int height, int scale, int screenWidth, int screenHeight);

// The program's one top-level window as the GUI toolkit sees it: a paint
// buffer presented in one block, an event queue with a bounded wait, the
// clipboard, the soft-key labels and the window-placement hooks. Every operation belongs to the UI
// thread except wake() and requestActivate(), which any thread may call.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;

    // Makes the window of options.kind; null with *error set when it cannot
    // (no display, no video driver, a window larger than the screen even
    // unscaled). A window that fits the screen only at a smaller scale gets
    // that scale, and *notice says so.
    static std::unique_ptr<WindowBackend> create(const WindowOptions& options,
                                                 std::string* error = nullptr,
                                                 std::string* notice = nullptr);

    // The back buffer; its size is the client size and follows Resize events.
    virtual PaintBuffer& buffer() = 0;
    // Shows the whole buffer in the window.
    virtual void present() = 0;

    // The next event; waits at most timeoutMs (0: only look, negative: no
    // limit) and gives nothing when the time ran out (or, without a limit,
    // when the window system failed).
    virtual std::optional<GuiEvent> waitEvent(int timeoutMs) = 0;
    // Makes a waiting (or the next) waitEvent return a Wake event. Wakes that
    // pile up before the loop takes one arrive as one event.
    virtual void wake() = 0;
    // Queues an Activate event; the loop answers it with bringToFront().
    virtual void requestActivate() = 0;

    // Clipboard text, UTF-8; empty when there is none.
    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    // Where text is being entered, in client pixels, so that an input
    // method puts its window beside it.
    virtual void setTextInputArea(int x, int y, int width, int height) {}

    // The label shown for a soft key (GuiKey::SoftLeft or GuiKey::SoftRight);
    // a tap on it arrives as a KeyDown of that key. Nothing without the bar.
    virtual void setSoftKeyLabel(int key, const std::u16string& label) = 0;
    virtual bool hasSoftKeyBar() const = 0;

    virtual void setTitle(const std::string& title) = 0;
    virtual void bringToFront() = 0;
    virtual void minimise() = 0;
};
