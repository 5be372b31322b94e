/*
 * Shows a pixel buffer, with an optional soft-key bar under it, in a scaled SDL window and turns
 * SDL's events into the toolkit's. Buffer, bar and pen positions are counted in toolkit pixels;
 * scale_ converts to and from window pixels wherever SDL is called. Opening settles the scale
 * before it makes the window, the renderer and the textures, in that order. After that a caller
 * draws into the buffer, calls present() to copy it out and waitEvent() to fetch input, and a
 * resize replaces the textures along the way. Wake and activation requests travel through SDL's
 * own queue, so they end a wait like any input does.
 */
#include "platform/gui/SdlWindow.h"

#include <algorithm>
#include <chrono>

#include <SDL.h>

#include "platform/gui/SdlKeyMap.h"
#include "platform/gui/TextConvert.h"
#include "platform/gui/X11WindowTitle.h"

namespace {

// The two codes of our user event.
constexpr int WakeCode = 1;
constexpr int ActivateCode = 2;

// SDL_GetError() is read here, so call this straight after the failure, before another SDL call
// can replace the message.
void setError(std::string* error, const char* what) {
    if (error != nullptr) {
        *error = std::string("SdlWindow::create() ") + what + ": " + SDL_GetError();
    }
}

}  // namespace

// options.height includes the bar, so the buffer gets what is left after SoftKeyBar::Height. No
// SDL call happens here; open() makes those, as they can fail.
SdlWindow::SdlWindow(const WindowOptions& options)
    : buffer_(options.width, options.height - (options.softKeyBar ? SoftKeyBar::Height : 0)),
      scale_(std::max(1, options.scale)) {
    if (options.softKeyBar) {
        bar_ = std::make_unique<SoftKeyBar>(buffer_.width());
    }
}

// When open() fails half-way, the unique_ptr runs the destructor, which releases just the handles
// that were made.
std::unique_ptr<SdlWindow> SdlWindow::create(const WindowOptions& options, std::string* error,
                                             std::string* notice) {
    std::unique_ptr<SdlWindow> window(new SdlWindow(options));
    if (!window->open(options, error, notice)) {
        return nullptr;
    }
    return window;
}

// The order matters: the video subsystem must run before the screen can be measured, and
// fitScreen() may lower scale_, which the window's size is then computed from.
bool SdlWindow::open(const WindowOptions& options, std::string* error, std::string* notice) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, "video");
        return false;
    }
    if (!fitScreen(error, notice)) {
        return false;
    }
    // Reserves one event type at run time; wake() and requestActivate() share it and differ only
    // in the code they put in.
    userEvent_ = SDL_RegisterEvents(1);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, buffer_.width() * scale_,
                               (buffer_.height() + barHeight()) * scale_, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        setError(error, "window");
        return false;
    }
    setTitle(options.title);
    // The toolkit paints every pixel itself; the renderer only copies the
    // frame out. A GPU renderer gains nothing at this size and, without a
    // GPU, loads a software OpenGL (a compiler of its own with it): some
    // 70 MB and seconds before the first frame. The software one first.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        // Without a software renderer, -1 and no flags let SDL take the first driver that works.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ == nullptr || !makeTextures()) {
        setError(error, "renderer");
        return false;
    }
    // Makes SDL send SDL_TEXTINPUT and SDL_TEXTEDITING, from which translate() gets typed
    // characters.
    SDL_StartTextInput();
    return true;
}

// A window larger than the screen would be placed partly off it, out of
// reach; the scale comes down until it fits.
bool SdlWindow::fitScreen(std::string* error, std::string* notice) {
    SDL_Rect screen;
    if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || screen.w <= 0 || screen.h <= 0) {
        return true;  // the screen's size is not known: as asked
    }
    const int width = buffer_.width();
    const int height = buffer_.height() + barHeight();
    const auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    // A result of 0 means that no scale fits, and opening fails; any other result becomes the
    // scale.
    const int fitting = FittingScale(width, height, scale_, screen.w, screen.h);
    if (fitting == 0) {
        if (error != nullptr) {
            *error = "SdlWindow::create() a window of " + size(width, height) +
                     " is larger than the screen's " + size(screen.w, screen.h) +
                     ": choose a smaller --size";
        }
        return false;
    }
    if (fitting != scale_ && notice != nullptr) {
        *notice = "a window of " + size(width, height) + " at scale " + std::to_string(scale_) +
                  " (" + size(width * scale_, height * scale_) + ") is larger than the screen's " +
                  size(screen.w, screen.h) + ": scale " + std::to_string(fitting) + " instead";
    }
    scale_ = fitting;
    return true;
}

// Releases in reverse order of creation: destroying a renderer also frees its textures, so
// destroying them afterwards would touch freed memory.
SdlWindow::~SdlWindow() {
    for (SDL_Texture* texture : {texture_, barTexture_}) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A texture's size is fixed when it is made, so this runs on opening and again after each change
// of the buffer's size.
bool SdlWindow::makeTextures() {
    for (SDL_Texture** texture : {&texture_, &barTexture_}) {
        if (*texture != nullptr) {
            SDL_DestroyTexture(*texture);
            *texture = nullptr;
        }
    }
    // Each toolkit pixel becomes a sharp square at a display scale.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // SDL's RGB888 takes four bytes a pixel and ignores the top one, so the buffer's rows must be
    // laid out that way and carry no alpha.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 buffer_.width(), buffer_.height());
    if (bar_ != nullptr) {
        barTexture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              bar_->buffer().width(), SoftKeyBar::Height);
        // A new texture holds no picture yet, so the next present() must upload the bar even if
        // its labels did not change.
        barUploaded_ = false;
    }
    return texture_ != nullptr && (bar_ == nullptr || barTexture_ != nullptr);
}

void SdlWindow::present() {
    if (texture_ == nullptr) {
        return;
    }
    SDL_UpdateTexture(texture_, nullptr, buffer_.data(), buffer_.stride());
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The window need not be a multiple of the scale: at scale 2, a width of 485 shows 242 toolkit
    // pixels on 484, and the column left over stays black.
    SDL_RenderClear(renderer_);
    SDL_Rect client = {0, 0, buffer_.width() * scale_, buffer_.height() * scale_};
    SDL_RenderCopy(renderer_, texture_, nullptr, &client);
    if (bar_ != nullptr && barTexture_ != nullptr) {
        // takeChanged() stands first so that it is called on every frame, also when the upload is
        // due anyway.
        if (bar_->takeChanged() || !barUploaded_) {
            SDL_UpdateTexture(barTexture_, nullptr, bar_->buffer().data(), bar_->buffer().stride());
            barUploaded_ = true;
        }
        SDL_Rect bar = {0, client.h, bar_->buffer().width() * scale_, SoftKeyBar::Height * scale_};
        SDL_RenderCopy(renderer_, barTexture_, nullptr, &bar);
    }
    SDL_RenderPresent(renderer_);
}

// A negative timeout waits without limit, and 0 only takes what is already queued.
std::optional<GuiEvent> SdlWindow::waitEvent(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so that events which are not passed on cannot prolong the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        SDL_Event event;
        int got;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&event);
        } else {
            // Rounded up, because 0.4 ms cut down to 0 would end the wait early. Once the time is
            // up, a poll still picks up an event that is already queued.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            got = left.count() <= 0 ? SDL_PollEvent(&event)
                                    : SDL_WaitEventTimeout(&event, static_cast<int>(left.count()));
        }
        if (got == 0) {
            return std::nullopt;  // the time is up, or SDL failed
        }
        // Events we do not pass on go round again until the time is up.
        if (auto translated = translate(event)) {
            return translated;
        }
    }
}

// An empty result makes waitEvent() go on waiting. Some events also change state here: the pen,
// the bar press, the buffer's size and the pending wake.
std::optional<GuiEvent> SdlWindow::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return GuiEvent::of(GuiEvent::Type::Quit);
        case SDL_KEYDOWN: {
            int code = SdlKeyMap::keyCode(event.key.keysym.sym, event.key.keysym.mod);
            if (code == SdlKeyMap::Backspace) {
                // Text input gives no backspace; the toolkit takes it as a typed character.
                return GuiEvent::typed(u"\b");
            }
            // Letters without a shortcut end here; their characters arrive separately as
            // SDL_TEXTINPUT.
            if (code == 0) {
                return std::nullopt;
            }
            return GuiEvent::keyDown(code, event.key.repeat != 0,
                                     (event.key.keysym.mod & KMOD_SHIFT) != 0);
        }
        case SDL_KEYUP: {
            int code = SdlKeyMap::keyCode(event.key.keysym.sym, event.key.keysym.mod);
            // Backspace was passed on as a typed character, so its release has no key press to
            // match.
            if (code == 0 || code == SdlKeyMap::Backspace) {
                return std::nullopt;
            }
            return GuiEvent::keyUp(code);
        }
        case SDL_TEXTINPUT: {
            std::u16string text = TextConvert::fromUtf8Bytes(event.text.text);
            if (text.empty()) {
                return std::nullopt;
            }
            return GuiEvent::typed(std::move(text));
        }
        case SDL_TEXTEDITING:
            // Empty text is passed on here, unlike typed text, since it tells that nothing is
            // being composed any more.
            return GuiEvent::compose(TextConvert::fromUtf8Bytes(event.edit.text), event.edit.start);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT) {
                return std::nullopt;
            }
            return mouse(event.type, event.button.x, event.button.y);
        case SDL_MOUSEMOTION:
            return mouse(event.type, event.motion.x, event.motion.y);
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
    // The type is known only at run time, so it cannot be a case label in the switch.
    if (event.type == userEvent_) {
        if (event.user.code == ActivateCode) {
            return GuiEvent::of(GuiEvent::Type::Activate);
        }
        // Cleared before the event is handed over, so a wake() from now on queues a new one
        // instead of being swallowed.
        wakePending_ = false;
        return GuiEvent::of(GuiEvent::Type::Wake);
    }
    return std::nullopt;
}

// Whole toolkit pixels only: 485x651 at scale 2 without a bar gives 242x325. The lower limit of 1
// keeps the buffer from becoming empty in a tiny window.
std::optional<GuiEvent> SdlWindow::resized(int windowWidth, int windowHeight) {
    int width = std::max(1, windowWidth / scale_);
    int height = std::max(1, windowHeight / scale_ - barHeight());
    if (width == buffer_.width() && height == buffer_.height()) {
        // The window changed by less than a toolkit pixel; the buffer stays, but the frame must be
        // shown again.
        return GuiEvent::of(GuiEvent::Type::Expose);
    }
    buffer_.resize(width, height);
    if (bar_ != nullptr) {
        bar_->resize(width);
    }
    // Comes after both resizes, because it reads the new sizes from the buffer and the bar.
    makeTextures();
    return GuiEvent::resize(width, height);
}

// The pen (mouse button or finger) in the client area gives pen events; a
// press and release on the same label of the soft-key bar gives that key.
std::optional<GuiEvent> SdlWindow::mouse(uint32_t type, int windowX, int windowY) {
    // The bar starts on the row after the buffer's last: with 300 rows at scale 2, window row 599
    // is still client area and 600 is the bar.
    bool onBar = bar_ != nullptr && windowY / scale_ >= buffer_.height();
    switch (type) {
        case SDL_MOUSEBUTTONDOWN:
            if (onBar) {
                barPress_ = bar_->keyAt(windowX / scale_);
                return std::nullopt;
            }
            penDown_ = true;
            return penEvent(GuiEvent::Type::PenDown, windowX, windowY);
        case SDL_MOUSEBUTTONUP:
            // A press that began on a label ends here wherever it is released, so it never turns
            // into a pen event.
            if (barPress_ != 0) {
                int pressed = barPress_;
                barPress_ = 0;
                if (onBar && bar_->keyAt(windowX / scale_) == pressed) {
                    return GuiEvent::keyDown(pressed);
                }
                return std::nullopt;
            }
            // Drops a release whose press did not start in the client area, so each PenUp follows
            // a PenDown.
            if (!penDown_) {
                return std::nullopt;
            }
            penDown_ = false;
            return penEvent(GuiEvent::Type::PenUp, windowX, windowY);
        default:
            if (!penDown_) {
                return std::nullopt;
            }
            return penEvent(GuiEvent::Type::PenMove, windowX, windowY);
    }
}

// A drag may leave the client area, so positions are held at its edge: with a width of 240 at
// scale 2, window column 500 becomes 250 and then 239.
GuiEvent SdlWindow::penEvent(GuiEvent::Type type, int windowX, int windowY) const {
    return GuiEvent::pen(type, std::clamp(windowX / scale_, 0, buffer_.width() - 1),
                         std::clamp(windowY / scale_, 0, buffer_.height() - 1));
}

void SdlWindow::wake() {
    // The exchange lets one caller through until the event is translated, so many wakes in a row
    // cost one queue entry.
    if (wakePending_.exchange(true)) {
        return;
    }
    SDL_Event event{};
    event.type = userEvent_;
    event.user.code = WakeCode;
    // Without this reset, a failed push would leave the flag set and every later wake() would
    // return early.
    if (SDL_PushEvent(&event) != 1) {
        wakePending_ = false;
    }
}

// Not merged as wakes are: each call queues its own event.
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
    // SDL allocated the text, so it is copied and then given back with SDL_free().
    std::string result(text);
    SDL_free(text);
    return result;
}

void SdlWindow::setClipboardText(const std::string& text) {
    SDL_SetClipboardText(text.c_str());
}

// Takes toolkit pixels and tells SDL, in window pixels, where text is being entered, so an input
// method can place its list there.
void SdlWindow::setTextInputArea(int x, int y, int width, int height) {
    SDL_Rect area{x * scale_, y * scale_, width * scale_, height * scale_};
    SDL_SetTextInputRect(&area);
}

void SdlWindow::setSoftKeyLabel(int key, const std::u16string& label) {
    if (bar_ != nullptr) {
        bar_->setLabel(key, label);
    }
}

// Needs window_, so open() calls it only once the window exists.
void SdlWindow::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
    X11WindowTitle::set(window_, title);
}

void SdlWindow::bringToFront() {
    // Restored first, since raising alone does not bring back a minimised window.
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlWindow::minimise() {
    SDL_MinimizeWindow(window_);
}
