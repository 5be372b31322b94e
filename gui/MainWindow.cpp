#include "gui/MainWindow.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <fstream>

#include "foundation/EventLoop.h"
#include "foundation/GuiThread.h"
#include "gui/Canvas.h"
#include "gui/EventScope.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/NativeEdit.h"
#include "gui/Screen.h"
#include "platform/gui/Painter.h"
#include "platform/gui/WindowBackend.h"

namespace {

constexpr uint32_t Background = 0xFFFFFF;
constexpr char16_t Backspace = 8;

Screen* currentScreen() {
    return TheFormManager != nullptr ? TheFormManager->current() : nullptr;
}

bool isKeypadCharacter(int key) {
    return (key >= '0' && key <= '9') || key == KeyCode::Star || key == KeyCode::Pound;
}

// A key, typed text or the pen: what the user did, not the window.
bool isInput(GuiEvent::Type type) {
    using Type = GuiEvent::Type;
    switch (type) {
        case Type::KeyDown:
        case Type::KeyUp:
        case Type::Text:
        case Type::Compose:
        case Type::PenDown:
        case Type::PenMove:
        case Type::PenUp:
            return true;
        default:
            return false;
    }
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<WindowBackend> backend, EventLoop& loop)
    : backend_(std::move(backend)), loop_(loop) {
    assert(loop_.isLoopThread());
    GuiThread::record();
    std::weak_ptr<WindowBackend> weak = backend_;
    loop_.setWakeHook([weak] {
        if (auto window = weak.lock()) {
            window->wake();
        }
    });
    if (backend_->hasSoftKeyBar()) {
        softKeys_ = std::make_unique<SoftKeys>(*backend_, [this] { invalidate(); });
    }
    TheMainWindow = this;
    MenuBar = softKeys_.get();
}

MainWindow::~MainWindow() {
    GuiThread::forget();
    loop_.setWakeHook(nullptr);
    if (TheMainWindow == this) {
        TheMainWindow = nullptr;
    }
    if (softKeys_ != nullptr && MenuBar == softKeys_.get()) {
        MenuBar = nullptr;
    }
}

int MainWindow::clientWidth() const {
    return backend_->buffer().width();
}

int MainWindow::clientHeight() const {
    return backend_->buffer().height();
}

int MainWindow::run() {
    while (pump(-1)) {
    }
    return 0;
}

void MainWindow::runTimersAndCalls() {
    {
        // A timer or a call may close the form or remove the widget it
        // belongs to: they go when the round ends, before the paint.
        EventScope round;
        loop_.runDueTimers(loop_.clock().nowMs());
        // A posted call carries the result of other work to the screens:
        // what it changed is shown now, whichever screen it changed.
        if (loop_.runPosted() > 0) {
            dirty_ = true;
        }
    }
    if (dirty_ && !closed_) {
        paintNow();
    }
}

bool MainWindow::pump(int maxWaitMs) {
    AssertGuiThread();
    runTimersAndCalls();
    if (closed_) {
        return false;
    }
    int wait = maxWaitMs;
    if (auto due = loop_.nextDueTime()) {
        std::int64_t untilDue = std::max<std::int64_t>(0, *due - loop_.clock().nowMs());
        int capped = static_cast<int>(std::min<std::int64_t>(untilDue, 60000));
        wait = wait < 0 ? capped : std::min(wait, capped);
    }
    auto event = backend_->waitEvent(wait);
    bool input = false;
    backFault_.clear();
    while (event && !closed_) {
        input = input || isInput(event->type);
        dispatch(*event);
        event = backend_->waitEvent(0);
    }
    runTimersAndCalls();
    if (roundWatch_ && !closed_) {
        roundWatch_(input);
    }
    return !closed_;
}

void MainWindow::dispatch(const GuiEvent& event) {
    using Type = GuiEvent::Type;
    // What the event's commands delete goes when the event has been handled.
    EventScope scope;
    switch (event.type) {
        case Type::KeyDown:
            keyDown(event.key, event.repeat, event.shift);
            break;
        case Type::KeyUp:
            if (event.key == KeyCode::End) {
                endKeyTimer_.start(this, EndKeyTimerId, EndKeyDelayMs, 0);
            }
            break;
        case Type::Text:
            typed(event.text);
            break;
        case Type::Compose:
            if (NativeEdit* edit = ActiveNativeEdit()) {
                edit->receiveComposition(event.text, event.x);
            }
            break;
        case Type::PenDown:
        case Type::PenMove:
        case Type::PenUp:
            pen(event.type, event.x, event.y);
            break;
        case Type::Expose:
        case Type::Resize:
            invalidate();
            break;
        case Type::Activate:
            backend_->bringToFront();
            break;
        case Type::Quit:
            close();
            break;
        case Type::Wake:
            break;
    }
}

void MainWindow::sendKey(Screen* screen, int code, bool repeat) {
    if (repeat) {
        screen->keyRepeated(code);
    } else {
        screen->keyPressed(code);
    }
    syncFocus();
}

void MainWindow::syncFocus() {
    // Asked anew: the key or pen event may have closed and deleted the Screen.
    if (Screen* screen = currentScreen()) {
        screen->syncFocus();
    }
}

void MainWindow::keyDown(int key, bool repeat, bool shift) {
    NativeEdit* edit = ActiveNativeEdit();
    if (GuiKey::isEditing(key)) {
        if (edit != nullptr) {
            edit->receiveKey(key, shift);
        }
        return;
    }
    Screen* screen = currentScreen();
    if (key == GuiKey::Back) {
        // An edit with text takes it as a backspace; an empty one lets the
        // Screen leave, as a device's Back key does.
        const bool erases = edit != nullptr && !edit->getText().isEmpty();
        if (!erases && screen != nullptr && screen->backPressed()) {
            syncFocus();
            return;
        }
        // Only the home screen, or a screen before there is one, has
        // nowhere to go back to.
        Screen* home = TheFormManager != nullptr ? TheFormManager->home() : nullptr;
        if (!erases && screen != nullptr && home != nullptr && screen != home) {
            const String caption = screen->caption();
            backFault_ = "Back on \"" +
                         (caption.isEmpty() ? std::string("?") : caption.toUtf8Bytes()) +
                         (edit != nullptr ? "\" left it as it was" : "\" sent the window away");
        }
        if (edit != nullptr) {
            edit->receiveCharacter(Backspace);
        } else {
            backend_->minimise();
        }
        return;
    }
    switch (key) {
        case KeyCode::Up:
        case KeyCode::Left:
        case KeyCode::Right:
        case KeyCode::Down:
        case KeyCode::Fire:
        case GuiKey::AltSelect:
        case GuiKey::Navigation:
        case GuiKey::VolumeUp:
        case GuiKey::VolumeDown:
            break;
        case KeyCode::End:
            backend_->bringToFront();
            break;
        case KeyCode::Talk:
            if (screen != nullptr) {
                screen->keyPressed(KeyCode::Talk);
            }
            return;
        case KeyCode::SoftLeft:
        case KeyCode::SoftRight:
            if (screen != nullptr) {
                sendKey(screen, key, false);
            }
            return;
        default:
            if (!isKeypadCharacter(key) || PlatformType != PlatformSmartPhone) {
                // On a touch device the typed character follows as text.
                return;
            }
            if (edit != nullptr) {
                edit->receiveCharacter(static_cast<char16_t>(key));
                return;
            }
            break;
    }
    if (screen != nullptr) {
        sendKey(screen, key, repeat);
    }
    // The arrows also move the caret of the edit that had the focus.
    bool arrow =
        key == KeyCode::Up || key == KeyCode::Left || key == KeyCode::Right || key == KeyCode::Down;
    if (arrow && edit != nullptr && ActiveNativeEdit() == edit) {
        edit->receiveKey(key, shift);
    }
}

void MainWindow::typed(const std::u16string& text) {
    // Characters typed while an edit holds the focus are its own, on every platform.
    if (NativeEdit* edit = ActiveNativeEdit()) {
        std::u16string units;
        for (char16_t unit : text) {
            // A SmartPhone's keypad characters reached the edit as keys already.
            bool keypad = PlatformType == PlatformSmartPhone && isKeypadCharacter(unit);
            if (unit != 0 && unit != u'\r' && !keypad) {
                units += unit;
            }
        }
        edit->receiveText(units);
        return;
    }
    if (PlatformType != PlatformPocketPC && PlatformType != PlatformSmartPhone) {
        return;
    }
    for (char16_t unit : text) {
        if (unit == 0 || unit == u'\r') {
            continue;
        }
        // A SmartPhone's keypad characters reached the Screen as keys
        // already; a desktop keyboard's letters reach it as on a PocketPC,
        // so that typing in a chat lands in its input line. Control
        // characters (a backspace would be Fire) are no typing there.
        if (PlatformType == PlatformSmartPhone && (isKeypadCharacter(unit) || unit < u' ')) {
            continue;
        }
        if (NativeEdit* edit = ActiveNativeEdit()) {
            edit->receiveCharacter(unit);
            continue;
        }
        Screen* screen = currentScreen();
        if (screen == nullptr) {
            continue;
        }
        sendKey(screen, unit, false);
        // The Screen has just shown an edit: the character belongs there too.
        if (NativeEdit* shown = ActiveNativeEdit()) {
            shown->receiveCharacter(unit);
        }
    }
}

void MainWindow::pen(GuiEvent::Type type, int x, int y) {
    using Type = GuiEvent::Type;
    // A stroke that starts on the shown edit belongs to it, as to a child window.
    NativeEdit* edit = ActiveNativeEdit();
    if (type == Type::PenDown) {
        penInEdit_ = edit != nullptr && edit->holdsPoint(x, y);
    }
    if (penInEdit_) {
        if (edit == nullptr) {
            penInEdit_ = false;
        } else if (type == Type::PenDown) {
            edit->penDown(x, y);
        } else {
            edit->penMove(x, y);
        }
        if (type == Type::PenUp) {
            penInEdit_ = false;
        }
        invalidate();
        return;
    }
    Screen* screen = currentScreen();
    if (screen == nullptr) {
        return;
    }
    if (type == Type::PenDown) {
        screen->penDown(x, y);
    } else if (type == Type::PenUp) {
        screen->penUp(x, y);
    } else {
        screen->penMove(x, y);
    }
    syncFocus();
}

void MainWindow::paintNow() {
    dirty_ = false;
    PaintBuffer& buffer = backend_->buffer();
    buffer.fill(Background);
    int width = clientWidth();
    int height = clientHeight();
    std::vector<String> texts;
    if (!textDump_.empty()) {
        SetDrawnTextRecorder(&texts);
    }
    Screen* screen = currentScreen();
    showCaption(screen != nullptr ? screen->caption() : String());
    if (screen != nullptr) {
        Painter painter(buffer);
        Canvas canvas(painter, 0, 0, width, height, Font());
        screen->paint(canvas);
        painter.translate(-painter.translateX(), -painter.translateY());
        painter.setClip(0, 0, width, height);
        // The shown edit lies over the form, as a child window would.
        if (NativeEdit* edit = ActiveNativeEdit()) {
            edit->paintControl(painter);
        }
    }
    backend_->present();
    ++paints_;
    if (!textDump_.empty()) {
        SetDrawnTextRecorder(nullptr);
        writeTextDump(texts);
    }
}

WindowShellHooks MainWindow::shellHooks() {
    return {[this] { close(); },
            [this](bool topMost) {
                if (topMost) {
                    backend_->bringToFront();
                }
            },
            [this] { backend_->minimise(); },
            [this](const String& text) { backend_->setClipboardText(text.toUtf8Bytes()); }};
}

void MainWindow::showCaption(const String& caption) {
    std::string title = AppTitle;
    if (!caption.isEmpty()) {
        title = caption.toUtf8Bytes() + " - " + title;
    }
    if (title != title_) {
        title_ = title;
        backend_->setTitle(title_);
    }
}

void MainWindow::writeTextDump(const std::vector<String>& texts) {
    std::string dump = std::to_string(paints_) + "\n";
    auto line = [&](const String& text) {
        std::string bytes = text.toUtf8Bytes();
        std::replace(bytes.begin(), bytes.end(), '\n', ' ');
        dump += bytes + "\n";
    };
    for (const String& text : texts) {
        line(text);
    }
    if (softKeys_ != nullptr) {
        line(String("soft-key: ") + softKeys_->label(KeyCode::SoftLeft));
        line(String("soft-key: ") + softKeys_->label(KeyCode::SoftRight));
    }
    // Written whole, then put in place: a reader never sees half a frame.
    const std::string part = textDump_ + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << dump;
    }
    std::error_code error;
    std::filesystem::rename(part, textDump_, error);
}

void MainWindow::onTimer(int baseId, std::int64_t instance) {
    if (baseId == EndKeyTimerId % 10000) {
        keyDown(KeyCode::End, false);
    }
}
