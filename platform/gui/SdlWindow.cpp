#include "platform/gui/SdlWindow.h"

#include <algorithm>
#include <chrono>

#include <SDL.h>

#include "platform/gui/SdlKeyMap.h"
#include "platform/gui/TextConvert.h"

namespace {

// The two codes of our user event.
constexpr int WakeCode = 1;
constexpr int ActivateCode = 2;

void setError(std::string* error, const char* what) {
    if (error != nullptr) {
        *error = std::string("SdlWindow::create() ") + what + ": " + SDL_GetError();
    }
}

}  // namespace

SdlWindow::SdlWindow(const WindowOptions& options)
    : buffer_(options.width, options.height), scale_(std::max(1, options.scale)) {}

std::unique_ptr<SdlWindow> SdlWindow::create(const WindowOptions& options, std::string* error) {
    std::unique_ptr<SdlWindow> window(new SdlWindow(options));
    if (!window->open(options, error)) {
        return nullptr;
    }
    return window;
}

bool SdlWindow::open(const WindowOptions& options, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, "video");
        return false;
    }
    userEvent_ = SDL_RegisterEvents(1);
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         buffer_.width() * scale_, buffer_.height() * scale_, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        setError(error, "window");
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr || !makeTexture()) {
        setError(error, "renderer");
        return false;
    }
    SDL_StartTextInput();
    return true;
}

SdlWindow::~SdlWindow() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::makeTexture() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    // Each toolkit pixel becomes a sharp square at a display scale.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 buffer_.width(), buffer_.height());
    return texture_ != nullptr;
}

void SdlWindow::present() {
    if (texture_ == nullptr) {
        return;
    }
    SDL_UpdateTexture(texture_, nullptr, buffer_.data(), buffer_.stride());
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

std::optional<GuiEvent> SdlWindow::waitEvent(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        SDL_Event event;
        int got;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&event);
        } else {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            got = left.count() <= 0 ? SDL_PollEvent(&event)
                                    : SDL_WaitEventTimeout(&event, static_cast<int>(left.count()));
        }
        if (got == 0 && timeoutMs >= 0) {
            return std::nullopt;
        }
        // Events we do not pass on (and a failed SDL_WaitEvent) go round again
        // until the time is up.
        if (got != 0) {
            if (auto translated = translate(event)) {
                return translated;
            }
        }
    }
}

std::optional<GuiEvent> SdlWindow::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return GuiEvent::of(GuiEvent::Type::Quit);
        case SDL_KEYDOWN: {
            if (event.key.keysym.sym == SDLK_BACKSPACE) {
                // Text input gives no backspace; the toolkit takes it as a typed character.
                return GuiEvent::typed(u"\b");
            }
            int code = SdlKeyMap::keyCode(event.key.keysym.sym, event.key.keysym.mod);
            if (code == 0) {
                return std::nullopt;
            }
            return GuiEvent::keyDown(code, event.key.repeat != 0,
                                     (event.key.keysym.mod & KMOD_SHIFT) != 0);
        }
        case SDL_KEYUP: {
            int code = SdlKeyMap::keyCode(event.key.keysym.sym, event.key.keysym.mod);
            if (code == 0) {
                return std::nullopt;
            }
            return GuiEvent::keyUp(code);
        }
        case SDL_TEXTINPUT: {
            std::u16string text = TextConvert::toUtf16(event.text.text);
            if (text.empty()) {
                return std::nullopt;
            }
            return GuiEvent::typed(std::move(text));
        }
        case SDL_TEXTEDITING:
            return GuiEvent::compose(TextConvert::toUtf16(event.edit.text), event.edit.start);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) {
                return std::nullopt;
            }
            penDown_ = true;
            return penEvent(GuiEvent::Type::PenDown, event.button.x, event.button.y);
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !penDown_) {
                return std::nullopt;
            }
            penDown_ = false;
            return penEvent(GuiEvent::Type::PenUp, event.button.x, event.button.y);
        case SDL_MOUSEMOTION:
            if (!penDown_) {
                return std::nullopt;
            }
            return penEvent(GuiEvent::Type::PenMove, event.motion.x, event.motion.y);
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                    return GuiEvent::of(GuiEvent::Type::Expose);
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    return resized(event.window.data1, event.window.data2);
                default:
                    return std::nullopt;
            }
        default:
            break;
    }
    if (event.type == userEvent_) {
        if (event.user.code == ActivateCode) {
            return GuiEvent::of(GuiEvent::Type::Activate);
        }
        wakePending_ = false;
        return GuiEvent::of(GuiEvent::Type::Wake);
    }
    return std::nullopt;
}

std::optional<GuiEvent> SdlWindow::resized(int windowWidth, int windowHeight) {
    int width = std::max(1, windowWidth / scale_);
    int height = std::max(1, windowHeight / scale_);
    if (width == buffer_.width() && height == buffer_.height()) {
        return GuiEvent::of(GuiEvent::Type::Expose);
    }
    buffer_.resize(width, height);
    makeTexture();
    return GuiEvent::resize(width, height);
}

GuiEvent SdlWindow::penEvent(GuiEvent::Type type, int windowX, int windowY) const {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    auto toClient = [](int at, int windowSize, int clientSize) {
        return windowSize <= 0 ? at : std::clamp(at * clientSize / windowSize, 0, clientSize - 1);
    };
    return GuiEvent::pen(type, toClient(windowX, windowWidth, buffer_.width()),
                         toClient(windowY, windowHeight, buffer_.height()));
}

void SdlWindow::wake() {
    if (wakePending_.exchange(true)) {
        return;
    }
    SDL_Event event{};
    event.type = userEvent_;
    event.user.code = WakeCode;
    if (SDL_PushEvent(&event) != 1) {
        wakePending_ = false;
    }
}

void SdlWindow::requestActivate() {
    SDL_Event event{};
    event.type = userEvent_;
    event.user.code = ActivateCode;
    SDL_PushEvent(&event);
}

std::string SdlWindow::clipboardText() {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string result(text);
    SDL_free(text);
    return result;
}

void SdlWindow::setClipboardText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

void SdlWindow::setTextInputArea(int x, int y, int width, int height) {
    SDL_Rect area{x * scale_, y * scale_, width * scale_, height * scale_};
    SDL_SetTextInputRect(&area);
}

void SdlWindow::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::bringToFront() {
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlWindow::minimise() {
    SDL_MinimizeWindow(window_);
}
