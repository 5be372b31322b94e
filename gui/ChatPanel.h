#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "gui/ImageButton.h"
#include "gui/NoticeListPanel.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"

class EditField;
struct RosterItemInfo;

// The conversation view: a scrolling list of messages (one rich label each,
// plus rows the owner adds), an optional input line with a send button
// docked at the bottom, and a picture with a grey hint shown in the middle
// while it holds no message. It also keeps a few per-conversation values for
// its owner: the peer's typing notice and the resources last used and
// chosen. Reads the chat settings of TheGuiSettings. UI thread only.
class ChatPanel : public NoticeListPanel {
  public:
    static constexpr int SendText = 176;
    static constexpr uint32_t LinkColour = 0x0000FF;
    static constexpr int HeaderColour = 0x999999;
    // A message shows at most this many units of its body, then an
    // ellipsis, so that laying out any body takes a bounded time; the
    // owner keeps the body whole (the history stores it as it came).
    static constexpr int ShownBodyUnits = 4096;
    // A view holds at most MaxRows rows (a head row apart): a row appended
    // past them drops the oldest DroppedRows, so that a storm of messages
    // holds a bounded memory and every new row costs the same.
    static constexpr int MaxRows = 500;
    static constexpr int DroppedRows = 100;

    ChatPanel();
    ~ChatPanel() override;

    void init(WidgetHost* host, int width, int height, bool wordWrap, int linkCommand,
              int clickCommand, int collapseCommand);
    // Appends one message: "time name<suffix> body". With parse the body's
    // links, smileys and markup are found.
    void addMessage(const String& name, const String& nameSuffix, uint32_t nameColour,
                    const Font& nameFont, const String& time, uint32_t timeColour,
                    const Font& timeFont, const String& body, uint32_t bodyColour,
                    const Font& bodyFont, bool select, bool parse);
    // The same message put in at index (an earlier one, above the rows
    // there), unselected.
    void insertMessage(int index, const String& name, const String& nameSuffix, uint32_t nameColour,
                       const Font& nameFont, const String& time, uint32_t timeColour,
                       const Font& timeFont, const String& body, uint32_t bodyColour,
                       const Font& bodyFont, bool parse);
    // Appends any row (owned by the panel) and selects it.
    void addWidget(Widget* widget);
    // Told after rows were dropped, to put a head row in that reaches them.
    void setRowsDropped(std::function<void()> handler) { rowsDropped_ = std::move(handler); }
    // A LoadMoreRow first in the view: it stays first when rows are dropped.
    bool hasHeadRow();
    // Puts row first in place of any head row (null: none), the selected
    // row staying selected.
    void setHeadRow(Widget* row);
    // The message rows from index on: those put in with parse (a message of
    // the conversation, stored or just come), not info lines or notices.
    int messageRowsFrom(int index) const;
    void setPicture(Image* image) { headerPicture_.setImage(image); }
    void setHeaderText(const String& text);
    String getHeaderText() const { return header_.getText(); }
    void showInput(bool show);
    bool isInputShown() const { return inputShown_; }
    // Made on first use.
    EditField* input();
    bool isInputFocused() const { return inputFocused_; }
    void setInputFocused(bool focused) { inputFocused_ = focused; }
    ImageButton& sendButton() { return sendButton_; }
    // The last message is selected and shown to its end.
    bool isAtEnd();
    void setComposing(bool on, int show, const String& resource);
    void getComposing(bool& on, int& show, String& resource) const;
    void setLastResource(const String& resource) { lastResource_ = resource; }
    String getLastResource() const { return lastResource_; }
    void setChosenResource(const String& resource) { chosenResource_ = resource; }
    String getChosenResource() const { return chosenResource_; }
    // The contact of a selected notice row; null otherwise.
    const RosterItemInfo* selectedItemData();
    int listHeight() const { return height_; }
    int getInputHeight() const { return inputHeight_; }

    // The link target for a link's text as the message shows it.
    static String LinkTarget(const String& text);
    // The body as a message shows it: its first ShownBodyUnits units (a
    // surrogate pair kept whole) and an ellipsis when it is longer.
    static String ShownBody(const String& body);

    void keyPressed(int key) override;
    void keyRepeated(int key) override;
    void paint(Canvas& canvas, bool focused) override;
    void setSize(int width, int height) override;
    void onSizeChanged(int width, int height) override { setSize(width, height); }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::ChatPanel || NoticeListPanel::isKindOf(typeId);
    }
    void onPen(int type, int x, int y) override;
    void remove(int index) override;
    void clear() override;

  private:
    void key(int type, int key);
    // Past MaxRows, the oldest rows below any head row go.
    void dropOldestRows();

    bool composing_ = false;
    int composingShow_ = 0;
    String composingResource_;
    int collapseCommand_ = 0;
    TextBox header_;
    PictureWidget headerPicture_;
    bool wordWrap_ = false;
    std::unique_ptr<EditField> input_;
    bool inputShown_ = false;
    int inputHeight_ = 0;
    int fullHeight_ = 0;
    bool inputFocused_ = false;
    int clickCommand_ = 0;
    int linkCommand_ = 0;
    String lastResource_;
    String chosenResource_;
    std::unordered_set<const Widget*> messageRows_;
    std::function<void()> rowsDropped_;
    ImageButton sendButton_;
    int sendButtonWidth_ = 0;
};
