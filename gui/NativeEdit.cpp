/*
 * Wraps a TextEntry and records in one shared pointer which edit is active. Activation hides the
 * previous edit before it shows the new one, and typed characters, editing keys and pen strokes
 * are then passed on to the control. Characters and handled keys end by giving the caret's
 * rectangle to the window backend and asking the main window for a repaint. Settings made before
 * create are kept in fields; of these, create applies the font and the length limit, while its own
 * arguments replace the mode and the line count.
 */
#include "gui/NativeEdit.h"
#include "foundation/GuiThread.h"

#include "gui/Canvas.h"
#include "gui/GuiValues.h"
#include "gui/MainWindow.h"
#include "platform/gui/GuiEvent.h"
#include "platform/gui/TextEntry.h"
#include "platform/gui/WindowBackend.h"

namespace {

// Null while no edit is active. Set and cleared by activate; the destructor clears it too, so that
// it does not outlive the edit.
NativeEdit* activeEdit = nullptr;  // UI thread
int nextControlId = 1;             // UI thread

TextEntry::Filter filterFor(int mode) {
    switch (mode) {
        case InputMode::Digits:
            return TextEntry::Filter::Digits;
        case InputMode::Phone:
            return TextEntry::Filter::Phone;
        // Any, Password and Spell end here and let every character through; masking is set
        // separately in create.
        default:
            return TextEntry::Filter::None;
    }
}

}  // namespace

int NativeEdit::inputMethodHint(int mode) {
    switch (mode) {
        case InputMode::Any:
            return 3;
        case InputMode::Phone:
        case InputMode::Digits:
            return 2;
        case InputMode::Spell:
            return 0;
        default:
            return -1;
    }
}

NativeEdit::NativeEdit() {
    AssertGuiThread();
}

NativeEdit::~NativeEdit() {
    // Another edit may be the active one, and its entry must survive the destruction of this one.
    if (activeEdit == this) {
        activeEdit = nullptr;
    }
}

void NativeEdit::create(int inputMode, int lines) {
    inputMode_ = inputMode;
    lines_ = lines;
    // The control gets a pointer taken from font_, which is declared before window_ and is
    // therefore destroyed after it.
    window_ = std::make_unique<TextEntry>(&font_.textFont());
    // Any count other than 1, 0 included, makes the control multi-line.
    window_->setMultiLine(lines != 1);
    window_->setPassword(inputMode == InputMode::Password);
    // The callback captures this; the class cannot be copied and owns the control, so no copy can
    // end up with another edit's callback.
    window_->onChange = [this] { onTextChanged(); };
    controlId_ = nextControlId++;
    setInputMode(inputMode);
    // A limit set before create was only stored, so it is applied now.
    window_->setMaxLength(maxLength_);
}

void NativeEdit::setMaxLength(int units) {
    maxLength_ = units;
    if (window_) {
        window_->setMaxLength(units);
    }
}

void NativeEdit::setInputMode(int mode) {
    inputMode_ = mode;
    if (window_) {
        // A later mode change switches the filter only; the masking chosen in create stays as it
        // was.
        window_->setFilter(filterFor(mode));
    }
}

void NativeEdit::setText(const String& text) {
    if (window_) {
        window_->setText(text.units());
    }
}

String NativeEdit::getText() {
    return window_ ? String(window_->text().data(), static_cast<int>(window_->text().size()))
                   : String();
}

void NativeEdit::setCaret(int pos) {
    if (window_) {
        window_->setSelection(pos, pos);
    }
}

int NativeEdit::caret() {
    return window_ ? window_->selectionEnd() : 0;
}

int NativeEdit::selectionLength() {
    return window_ ? window_->selectionEnd() - window_->selectionStart() : 0;
}

void NativeEdit::insertText(const String& text, int pos) {
    String now = getText();
    // pos equal to the length is accepted and appends. The whole text is then rebuilt and set
    // again: "X" at 2 in "abcd" gives "abXcd".
    if (pos < 0 || pos > now.length()) {
        return;
    }
    String joined = now.substring(0, pos);
    joined += text;
    joined += now.substring(pos);
    setText(joined);
}

void NativeEdit::activate(bool show) {
    if (!show) {
        if (activeEdit == this) {
            // onHidden still sees this edit as active; activeEdit is cleared before the control
            // itself is hidden.
            onHidden();
            activeEdit = nullptr;
            shown(false);
        }
        return;
    }
    if (activeEdit == this) {
        return;
    }
    if (NativeEdit* previous = activeEdit) {
        // Here the control is hidden before onHidden runs, and activeEdit still names the previous
        // edit during both calls.
        previous->shown(false);
        previous->onHidden();
    }
    // Must come before shown(true): that calls tellInputArea, which returns early for an edit that
    // is not active.
    activeEdit = this;
    if (caretToEndOnShow_) {
        setCaret(getText().length());
    }
    shown(true);
    onShown();
}

bool NativeEdit::isActive() const {
    return activeEdit == this;
}

void NativeEdit::shown(bool visible) {
    if (window_) {
        window_->setVisible(visible);
    }
    if (visible) {
        tellInputArea();
    }
    if (TheMainWindow != nullptr) {
        TheMainWindow->invalidate();
    }
}

void NativeEdit::tellInputArea() {
    // place calls this too, and an edit that is not active must not overwrite the input area of
    // the one in use.
    if (!window_ || TheMainWindow == nullptr || !isActive()) {
        return;
    }
    int x, y, w, h;
    window_->caretRect(x, y, w, h);
    TheMainWindow->backend().setTextInputArea(x, y, w, h);
}

void NativeEdit::place(Canvas& canvas) {
    int x = canvas.getTranslateX();
    int y = canvas.getTranslateY();
    // Skipped only when both coordinates are 0: an origin of (0, 40) still moves the control,
    // which keeps its size.
    if (!window_ || (x == 0 && y == 0)) {
        return;
    }
    window_->setBounds(x, y, window_->width(), window_->height());
    tellInputArea();
}

void NativeEdit::setSize(int width, int height) {
    if (window_) {
        // This also moves the control back to (0, 0), where it stays until place runs with another
        // origin.
        window_->setBounds(0, 0, width, height);
    }
}

void NativeEdit::setFont(const Font& font) {
    // Copied first, so that the pointer given to the control comes from this edit's own font and
    // not from the argument, which may be gone later.
    font_ = font;
    if (window_) {
        window_->setFont(&font_.textFont());
    }
}

void NativeEdit::setLines(int n) {
    if (window_ && n != lines_) {
        window_->setMultiLine(n != 1);
    }
    lines_ = n;
}

bool NativeEdit::caretOnFirstLine() {
    if (!window_) {
        return true;
    }
    int second = window_->lineIndex(1);
    // -1 and 0 both count as having no second line. If the second line begins at 10, a caret at 10
    // still counts as on the first line and one at 11 does not.
    return second == -1 || second == 0 || caret() <= second;
}

void NativeEdit::copy() {
    activate(true);
    if (!window_ || TheMainWindow == nullptr) {
        return;
    }
    std::u16string selected = window_->selectedText();
    // With nothing selected the clipboard keeps what it held.
    if (!selected.empty()) {
        TheMainWindow->backend().setClipboardText(
            String(selected.data(), static_cast<int>(selected.size())).toUtf8Bytes());
    }
}

void NativeEdit::paste() {
    activate(true);
    if (!window_ || TheMainWindow == nullptr) {
        return;
    }
    String text = String::fromUtf8Bytes(TheMainWindow->backend().clipboardText());
    window_->paste(text.units());
    TheMainWindow->invalidate();
}

void NativeEdit::receiveCharacter(char16_t character) {
    if (!window_) {
        return;
    }
    window_->typeCharacter(character);
    tellInputArea();
    if (TheMainWindow != nullptr) {
        TheMainWindow->invalidate();
    }
}

void NativeEdit::receiveText(const std::u16string& text) {
    // Each UTF-16 unit is typed by itself, so a character made of a surrogate pair arrives as two
    // calls.
    for (char16_t unit : text) {
        receiveCharacter(unit);
    }
}

void NativeEdit::receiveKey(int key, bool shift) {
    if (!window_) {
        return;
    }
    using Key = TextEntry::Key;
    switch (key) {
        case GuiKey::Left:
            window_->pressKey(Key::Left, shift);
            break;
        case GuiKey::Right:
            window_->pressKey(Key::Right, shift);
            break;
        case GuiKey::Up:
            window_->pressKey(Key::Up, shift);
            break;
        case GuiKey::Down:
            window_->pressKey(Key::Down, shift);
            break;
        case GuiKey::Home:
            window_->pressKey(Key::Home, shift);
            break;
        case GuiKey::LineEnd:
            window_->pressKey(Key::End, shift);
            break;
        case GuiKey::Delete:
            window_->pressKey(Key::Delete, shift);
            break;
        case GuiKey::SelectAll:
            // Shift is not passed on, as there is no selection to extend when all is selected.
            window_->pressKey(Key::SelectAll, false);
            break;
        case GuiKey::Copy:
            copy();
            break;
        case GuiKey::Cut: {
            copy();
            // The control returns the removed text, which is dropped here because copy has already
            // dealt with the clipboard.
            std::u16string taken;
            window_->cut(taken);
            break;
        }
        case GuiKey::Paste:
            paste();
            break;
        default:
            // A key not listed changes nothing, so it skips the caret report and the repaint
            // below.
            return;
    }
    tellInputArea();
    if (TheMainWindow != nullptr) {
        TheMainWindow->invalidate();
    }
}

void NativeEdit::receiveComposition(const std::u16string& text, int cursor) {
    if (!window_) {
        return;
    }
    window_->compose(text, cursor);
    if (TheMainWindow != nullptr) {
        TheMainWindow->invalidate();
    }
}

bool NativeEdit::holdsPoint(int x, int y) const {
    // A hidden control holds no point, even one inside its bounds.
    return window_ && window_->visible() && window_->contains(x, y);
}

void NativeEdit::penDown(int x, int y) {
    if (window_) {
        window_->penDown(x, y);
        tellInputArea();
    }
}

void NativeEdit::penMove(int x, int y) {
    if (window_) {
        window_->penMove(x, y);
    }
}

void NativeEdit::paintControl(Painter& painter) {
    if (window_) {
        window_->paint(painter);
    }
}

NativeEdit* ActiveNativeEdit() {
    return activeEdit;
}
