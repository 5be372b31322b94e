#pragma once

#include "gui/NativeEdit.h"
#include "gui/TextBox.h"
#include "gui/TextLayout.h"
#include "gui/Widget.h"

class EditField;
class Image;

// Told when the native edit of a field is hidden or shown (the chat input
// line switches the main form's soft keys with it).
class ChatInputListener {
  public:
    virtual ~ChatInputListener() = default;
    virtual void onInputHidden(EditField* field) = 0;
    virtual void onInputShown(EditField* field) = 0;
};

// The labelled text-entry field of the forms: a caption, a framed text box
// and a small note line below it, with optional pictures left and right of
// the text. While the field is selected on the current form its native edit
// lies over the box and takes the keys; otherwise the field draws its text
// itself (a password as one '*' per unit). UI thread only.
class EditField : public Widget, public NativeEdit {
  public:
    static constexpr int DefaultFocusFrameColor = 0x2255BB;
    static constexpr int DefaultFocusBackground = 0xD6D9E5;
    static constexpr int NoteErrorColor = 0xFF0000;

    EditField();

    void init(WidgetHost* host, const String& caption, const String& text, int inputMode,
              int lines);

    // Widget.
    using Widget::penDown;
    using Widget::penMove;
    void setHost(WidgetHost* host) override;
    void penUp(int x, int y) override;
    void keyPressed(int key) override;
    void keyRepeated(int key) override {}
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    // Also sizes the native edit to the text area.
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::EditField || Widget::isKindOf(typeId);
    }

    // NativeEdit, as the field changes it.
    void setText(const String& text) override;
    void insertText(const String& text, int pos) override;
    int lines() const override { return lines_; }
    void setFont(const Font& font) override;
    void onTextChanged() override;
    void setLines(int n) override;
    int height() const override;
    void onHidden() override;
    void onShown() override;

    void setCaption(const String& text) { caption_.setText(text); }
    String caption() const { return caption_.getText(); }
    void setNote(const String& text) { note_.setText(text); }
    String note() const { return note_.getText(); }
    void setNoteColor(int colour) { note_.setColor(colour); }
    void setIcon(Image* image);
    void setRightIcon(Image* image);
    void setFocusBackground(int colour) { focusBackground_ = colour; }
    void setFocusFrameColor(int colour) { focusFrameColour_ = colour; }
    void setFrameColor(int colour) { frameColour_ = colour; }
    void setInputListener(ChatInputListener* listener) { inputListener_ = listener; }
    // A read-only field never shows its native edit.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }
    // How many text lines fit the height the field was last given.
    int linesFitting();

  private:
    // The text font's line height as the layouts measure it.
    int fontHeight() const;
    int margin() const;
    int boxHeight() const;
    int textWidth() const;
    // The layout of the native text wrapped to the text width.
    void rebuildLayout();

    ChatInputListener* inputListener_ = nullptr;
    bool readOnly_ = false;
    Image* leftIcon_ = nullptr;   // not owned
    Image* rightIcon_ = nullptr;  // not owned
    TextBox note_;
    TextBox caption_;
    int32_t focusFrameColour_ = DefaultFocusFrameColor;
    int32_t focusBackground_ = DefaultFocusBackground;
    int32_t frameWidth_ = 1;
    int32_t focusFrameWidth_ = 2;
    int32_t frameColour_ = 0;
    int32_t textColour_ = 0;
    int32_t backgroundColour_ = 0xFFFFFF;
    Font font_;
    Font captionFont_;
    int32_t bottomGap_ = 0;
    int32_t lines_ = 1;
    TextLayout layout_;
    String shownText_;
};

// widget's edit when it is a field that takes typed text; null otherwise (no
// widget, another kind, read-only).
NativeEdit* EditableField(Widget* widget);
