#pragma once

#include <functional>
#include <string>
#include <vector>

class Painter;
class TextFont;
struct _PangoLayout;

// A text-entry control drawn over the window without a frame of its own
// (the widget below it draws one): one or many lines, masked for
// passwords, with optional digit or phone-number filters on typed
// characters, a caret and a selection moved by keys and the stylus,
// scrolling that keeps the caret in view, and the text being composed by an
// input method shown at the caret. Positions are UTF-16 unit indexes, never
// inside a surrogate pair. The control does not reach the clipboard itself:
// it hands over and takes plain text. UI thread only.
class TextEntry {
  public:
    enum class Filter {
        None,
        Digits,  // only '0'-'9' (and control characters) are typed
        Phone,   // '0'-'9', '#', '*', '+', backspace and DEL are typed
    };
    // Keys the control moves its caret by; shift extends the selection.
    enum class Key { Left, Right, Up, Down, Home, End, Delete, SelectAll };

    static constexpr uint32_t TextColor = 0x000000;
    static constexpr uint32_t BackColor = 0xFFFFFF;
    static constexpr uint32_t SelectionColor = 0x99CCFF;
    static constexpr char16_t Mask = u'*';

    // font must outlive the control; the toolkit keeps its fonts for the run.
    explicit TextEntry(const TextFont* font);
    TextEntry(const TextEntry&) = delete;
    TextEntry& operator=(const TextEntry&) = delete;

    void setFont(const TextFont* font) { font_ = font; }
    const TextFont* font() const { return font_; }
    void setMultiLine(bool multiLine) { multiLine_ = multiLine; }
    bool multiLine() const { return multiLine_; }
    void setPassword(bool password) { password_ = password; }
    bool password() const { return password_; }
    void setFilter(Filter filter) { filter_ = filter; }
    Filter filter() const { return filter_; }
    // At most this many units, 0 for no limit: typing stops there, a paste
    // is cut to what is left, and a longer text set is cut; a surrogate
    // pair is never cut in two.
    void setMaxLength(int units);
    int maxLength() const { return maxLength_; }
    // The text and the ground under it (0xRRGGBB), those of the widget below.
    void setColours(uint32_t text, uint32_t back) {
        textColour_ = text;
        backColour_ = back;
    }

    // Client pixels of the window.
    void setBounds(int x, int y, int width, int height);
    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int px, int py) const;
    void setVisible(bool visible) { visible_ = visible; }
    bool visible() const { return visible_; }

    const std::u16string& text() const { return text_; }
    // Replaces the text; the caret goes to the start. Not a user change.
    void setText(const std::u16string& text);
    // anchor..caret, both cut to the text.
    void setSelection(int anchor, int caret);
    int caret() const { return caret_; }
    int selectionStart() const { return std::min(anchor_, caret_); }
    int selectionEnd() const { return std::max(anchor_, caret_); }
    // The unit index where a line starts (counting wrapped lines); -1 when
    // there is no such line.
    int lineIndex(int line);

    // User input. Each returns true when it changed the text, and then the
    // change hook has run.
    bool typeCharacter(char16_t character);
    bool typeText(const std::u16string& text);
    bool pressKey(Key key, bool shift);
    // The selection as plain text; empty for a password.
    std::u16string selectedText() const;
    // Hands the selection over and removes it; nothing for a password.
    bool cut(std::u16string& taken);
    // Inserts text over the selection; a single line takes the text up to
    // its first line break.
    bool paste(const std::u16string& text);
    // The text an input method is composing, shown at the caret until it is
    // committed (typeText) or cleared (empty text).
    void compose(const std::u16string& text, int cursor);
    const std::u16string& composition() const { return composition_; }

    // Stylus in client pixels: down places the caret, move drags the selection.
    void penDown(int px, int py);
    void penMove(int px, int py);

    // The caret's rectangle in client pixels, for an input method's window.
    void caretRect(int& cx, int& cy, int& cw, int& ch);

    // Draws the control at its bounds, cut to them; nothing while hidden.
    void paint(Painter& painter);

    // Runs after every change made by the user.
    std::function<void()> onChange;

  private:
    struct Mapped;
    bool accepts(char16_t character) const;
    bool replaceSelection(const std::u16string& with);
    void changed();
    int stepLeft(int at) const;
    int stepRight(int at) const;
    // Fills the layout of what is shown and the byte offset of each unit.
    _PangoLayout* layout(Mapped& mapped) const;
    int indexAt(int px, int py);
    void scrollToCaret();

    const TextFont* font_;
    bool multiLine_ = false;
    bool password_ = false;
    Filter filter_ = Filter::None;
    int maxLength_ = 0;
    uint32_t textColour_ = TextColor;
    uint32_t backColour_ = BackColor;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = false;
    std::u16string text_;
    int anchor_ = 0;
    int caret_ = 0;
    std::u16string composition_;
    int compositionCursor_ = 0;
    int scrollX_ = 0;
    int scrollY_ = 0;
};
