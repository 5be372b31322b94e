#pragma once

#include <memory>

#include "foundation/String.h"
#include "gui/Font.h"

class Canvas;
class Painter;
class TextEntry;

// The input modes an edit is made with or switched to.
namespace InputMode {
constexpr int Any = 0;
constexpr int Phone = 3;           // digits; typed characters filtered to a phone number's
constexpr int Digits = 5;          // digits only
constexpr int Password = 0x10000;  // masked; at creation only
constexpr int Spell = 0x20000;
}  // namespace InputMode

// A text-entry control laid over a widget of the current form: the one real
// input surface among the drawn widgets, so that typed text, input methods,
// the caret and the clipboard work as users expect. At most one is active
// (shown, with the keyboard focus) at a time; the screen's focus sync shows
// and hides them. Until create makes the control every operation on it does
// nothing. UI thread only.
class NativeEdit {
  public:
    // The hint an input method gets for a mode: 3 text, 2 numbers, 0 spell;
    // -1 for none (a password).
    static int inputMethodHint(int mode);

    NativeEdit();
    virtual ~NativeEdit();
    NativeEdit(const NativeEdit&) = delete;
    NativeEdit& operator=(const NativeEdit&) = delete;

    virtual void setText(const String& text);
    virtual String getText();
    virtual void setCaret(int pos);
    // The end of the selection.
    virtual int caret();
    // Nothing when pos lies outside 0..length.
    virtual void insertText(const String& text, int pos);
    // true: shows this edit with the focus and hides the one active before;
    // false: hides this edit when it is the active one.
    virtual void activate(bool show);
    virtual int lines() const { return lines_; }
    // Makes the control, hidden, at (0, 0) with no size.
    virtual void create(int inputMode, int lines);
    // Moves the control to the canvas origin when that is not (0, 0).
    virtual void place(Canvas& canvas);
    // Sizes the control at the top-left corner of the window.
    virtual void setSize(int width, int height);
    virtual void setFont(const Font& font);
    virtual bool isActive() const;
    // The user changed the text.
    virtual void onTextChanged() {}
    virtual void setLines(int n);
    virtual int lineHeight() const { return font_.height(); }
    virtual int height() const { return lineHeight() * lines_; }
    virtual int inputMode() const { return inputMode_; }
    virtual bool caretOnFirstLine();
    // Copies the selection to the clipboard (never a password's).
    virtual void copy();
    // Replaces the selection by the clipboard text.
    virtual void paste();
    virtual void setCaretToEndOnShow(bool toEnd) { caretToEndOnShow_ = toEnd; }
    virtual int selectionLength();
    virtual void onHidden() {}
    virtual void onShown() {}
    virtual void setInputMode(int mode);
    // At most this many units (0: no limit): typing stops there and a longer
    // text set or pasted is cut.
    void setMaxLength(int units);

    // Input the main window hands to the active edit. A character typed (a
    // backspace as 8); an editing key (arrows, GuiKey editing keys), shift
    // extending the selection; the text an input method is composing.
    virtual void receiveCharacter(char16_t character);
    virtual void receiveText(const std::u16string& text);
    virtual void receiveKey(int key, bool shift);
    virtual void receiveComposition(const std::u16string& text, int cursor);
    // Whether a pen stroke starting at this client point belongs to the control.
    virtual bool holdsPoint(int x, int y) const;
    virtual void penDown(int x, int y);
    virtual void penMove(int x, int y);
    // Draws the control over the form.
    virtual void paintControl(Painter& painter);

    // The control; null before create.
    TextEntry* control() const { return window_.get(); }
    int inputMethodHint() const { return inputMethodHint(inputMode_); }
    // A serial number from 1, given by create; 0 before.
    int controlId() const { return controlId_; }

  protected:
    // The control is shown with the focus (true) or hidden (false).
    virtual void shown(bool visible);

  private:
    void tellInputArea();

    int lines_ = 1;
    Font font_;
    bool caretToEndOnShow_ = true;
    int inputMode_ = InputMode::Any;
    int maxLength_ = 0;
    std::unique_ptr<TextEntry> window_;
    int controlId_ = 0;
};

// The edit that holds the focus; null when the main window holds it.
NativeEdit* ActiveNativeEdit();
