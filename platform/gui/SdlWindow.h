#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/gui/WindowBackend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// The real window on a desktop display, through SDL2. The paint buffer is
// streamed into a texture and stretched over the window, so a display scale
// magnifies the toolkit's pixels; pen positions are scaled back.
class SdlWindow : public WindowBackend {
  public:
    static std::unique_ptr<SdlWindow> create(const WindowOptions& options, std::string* error);
    ~SdlWindow() override;

    PaintBuffer& buffer() override { return buffer_; }
    void present() override;
    std::optional<GuiEvent> waitEvent(int timeoutMs) override;
    void wake() override;
    void requestActivate() override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void setTextInputArea(int x, int y, int width, int height) override;
    void setTitle(const std::string& title) override;
    void bringToFront() override;
    void minimise() override;

  private:
    explicit SdlWindow(const WindowOptions& options);
    bool open(const WindowOptions& options, std::string* error);
    bool makeTexture();
    std::optional<GuiEvent> translate(const SDL_Event& event);
    std::optional<GuiEvent> resized(int windowWidth, int windowHeight);
    // A pen event at a window position, in client (paint buffer) pixels.
    GuiEvent penEvent(GuiEvent::Type type, int windowX, int windowY) const;

    PaintBuffer buffer_;
    int scale_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t userEvent_ = 0;  // set in open(), read by any thread after
    bool penDown_ = false;    // UI thread
    std::atomic<bool> wakePending_{false};
};
