#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/SoftKeyBar.h"
#include "platform/gui/WindowBackend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// The real window on a desktop display, through SDL2. The paint buffer and
// the soft-key bar under it are streamed into textures and shown at the
// display scale, each toolkit pixel a sharp square; pen positions are scaled
// back. Mouse and touch (which SDL turns into mouse events) are the pen.
class SdlWindow : public WindowBackend {
  public:
    // See WindowBackend::create.
    static std::unique_ptr<SdlWindow> create(const WindowOptions& options, std::string* error,
                                             std::string* notice = nullptr);
    ~SdlWindow() override;

    PaintBuffer& buffer() override { return buffer_; }
    void present() override;
    std::optional<GuiEvent> waitEvent(int timeoutMs) override;
    void wake() override;
    void requestActivate() override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void setTextInputArea(int x, int y, int width, int height) override;
    void setSoftKeyLabel(int key, const std::u16string& label) override;
    bool hasSoftKeyBar() const override { return bar_ != nullptr; }
    void setTitle(const std::string& title) override;
    void bringToFront() override;
    void minimise() override;

  private:
    explicit SdlWindow(const WindowOptions& options);
    bool open(const WindowOptions& options, std::string* error, std::string* notice);
    bool fitScreen(std::string* error, std::string* notice);
    bool makeTextures();
    int barHeight() const { return bar_ != nullptr ? SoftKeyBar::Height : 0; }
    std::optional<GuiEvent> mouse(uint32_t type, int windowX, int windowY);
    std::optional<GuiEvent> translate(const SDL_Event& event);
    std::optional<GuiEvent> resized(int windowWidth, int windowHeight);
    // A pen event at a window position, in client (paint buffer) pixels.
    GuiEvent penEvent(GuiEvent::Type type, int windowX, int windowY) const;

    PaintBuffer buffer_;
    std::unique_ptr<SoftKeyBar> bar_;  // UI thread; null without the bar
    int scale_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* barTexture_ = nullptr;
    bool barUploaded_ = false;  // UI thread
    uint32_t userEvent_ = 0;    // set in open(), read by any thread after
    bool penDown_ = false;      // UI thread
    int barPress_ = 0;          // UI thread: the soft key pressed on the bar, or 0
    std::atomic<bool> wakePending_{false};
};
