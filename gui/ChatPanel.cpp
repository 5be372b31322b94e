/*
 * Turns each chat message into coloured text runs inside one RichLabel row, and docks an input
 * field and send button below the inherited list. Rows pass from insertMessage into the list,
 * while messageRows_ keeps a parallel set of the parsed ones, so removal has to go through the
 * overrides here. fullHeight_ is the height of the whole panel and height_ only that of the list;
 * setSize derives the second from the first, and painting and pen routing take height_ as the
 * dividing edge. init has to run before the other calls.
 */
#include "gui/ChatPanel.h"

#include "gui/ToolkitShared.h"

#include <algorithm>

#include "foundation/StringUtil.h"
#include "gui/Canvas.h"
#include "gui/EditField.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/LoadMoreRow.h"
#include "gui/RichLabel.h"
#include "gui/RunBuilders.h"
#include "gui/TitledText.h"

namespace {

constexpr int FocusFrame = 0x2255BB;
constexpr int SelectionShade = 0xD6D9E5;
constexpr int MessageGradientStep = 5;

// The characters Unicode counts as white space.
bool IsWhiteSpace(char16_t unit) {
    return (unit >= u'\t' && unit <= u'\r') || unit == u' ' || unit == 0x85 || unit == 0xA0 ||
           unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 ||
           unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

bool isListKey(int key) {
    return key == KeyCode::Up || key == KeyCode::Down || key == KeyCode::Fire;
}

}  // namespace

// Constructor and destructor are defined here because input_ is a unique_ptr to EditField, which
// the header only declares; deleting it needs the full type.
ChatPanel::ChatPanel() = default;
ChatPanel::~ChatPanel() = default;

void ChatPanel::init(WidgetHost* host, int width, int height, bool wordWrap, int linkCommand,
                     int clickCommand, int collapseCommand) {
    NoticeListPanel::init(host, width, height);
    setOwnsChildren(true);
    setAlwaysShowSelection(true);
    setReserveScrollBar(true);
    linkCommand_ = linkCommand;
    clickCommand_ = clickCommand;
    collapseCommand_ = collapseCommand;
    wordWrap_ = wordWrap;
    inputShown_ = false;
    fullHeight_ = height;
    setFont(Font(TheGuiSettings().chatFont));
    headerPicture_.init(this, nullptr, true);
    header_.initPart(this, String(), Font(0, Font::StylePlain, Font::SizeSmall), Label::AlignCentre,
                     true);
    header_.setColor(HeaderColour);
    setBackgroundColor(toolkit::White);
    setSelectionColor(SelectionShade);
    inputHeight_ = 0;
    inputFocused_ = false;
    setWrap(false, true);
    sendButton_.init(this, GetLangString(SendText), nullptr, nullptr, nullptr, false);
    sendButton_.setCentred(false);
    // Comes last because setSize also lays out the send button, the header and the picture, which
    // must be initialised by then.
    setSize(width, height);
}

String ChatPanel::LinkTarget(const String& text) {
    // Any white space around the link goes, line breaks and tabs too: the
    // target reaches the URL opener as it stands.
    int begin = 0;
    int end = text.length();
    while (begin < end && IsWhiteSpace(text.charAt(begin))) {
        ++begin;
    }
    while (end > begin && IsWhiteSpace(text.charAt(end - 1))) {
        --end;
    }
    // At most one full stop or comma is dropped, as the end of a sentence: "x.y.," becomes "x.y.",
    // not "x.y".
    if (end > begin && (text.charAt(end - 1) == u'.' || text.charAt(end - 1) == u',')) {
        --end;
    }
    String target = text.substring(begin, end);
    // Checked before the web schemes, so a room address is never given an http prefix. The match
    // is case-sensitive and may lie anywhere in the target.
    if (target.indexOf(String("@conference.")) >= 0) {
        String room("conference://");
        room += target;
        return room;
    }
    // The lower-case copy serves only the scheme test; the target returned keeps its case, since
    // the path of a URL can depend on it.
    String lower = target.toLowerCase();
    if (!lower.startsWith("http://") && !lower.startsWith("https://")) {
        String web("http://");
        web += target;
        return web;
    }
    return target;
}

String ChatPanel::ShownBody(const String& body) {
    // A body of exactly 4096 units is returned unchanged; one of 4097 is cut and gets the
    // ellipsis.
    if (body.length() <= ShownBodyUnits) {
        return body;
    }
    return CutToUnits(body, ShownBodyUnits) + u'\u2026';
}

void ChatPanel::addMessage(const String& name, const String& nameSuffix, uint32_t nameColour,
                           const Font& nameFont, const String& time, uint32_t timeColour,
                           const Font& timeFont, const String& body, uint32_t bodyColour,
                           const Font& bodyFont, bool select, bool parse) {
    // The count before the insertion is the index the new row will get. Selection comes before
    // trimming, so that dropOldestRows can carry it over to the new numbering.
    const int index = count();
    insertMessage(index, name, nameSuffix, nameColour, nameFont, time, timeColour, timeFont, body,
                  bodyColour, bodyFont, parse);
    if (select) {
        selectAndNotify(index);
    }
    dropOldestRows();
}

// Builds the runs in reading order (time, name, suffix, body) and hands the finished label to the
// list. It does not trim to MaxRows; addMessage and addWidget do that after appending.
void ChatPanel::insertMessage(int index, const String& name, const String& nameSuffix,
                              uint32_t nameColour, const Font& nameFont, const String& time,
                              uint32_t timeColour, const Font& timeFont, const String& body,
                              uint32_t bodyColour, const Font& bodyFont, bool parse) {
    const GuiSettings& settings = TheGuiSettings();
    std::vector<TextRun> runs;
    if (!time.isEmpty()) {
        runs.emplace_back(time, timeFont, timeColour, timeColour);
        runs.emplace_back(" ", timeFont, timeColour, timeColour);
    }
    if (!name.isEmpty()) {
        runs.emplace_back(name, nameFont, nameColour, nameColour);
        if (!nameSuffix.isEmpty()) {
            runs.emplace_back(nameSuffix, nameFont, nameColour, nameColour);
        }
        runs.emplace_back(" ", nameFont, nameColour, nameColour);
    }
    // The body reads in its own direction: a Hebrew reply after a Latin time
    // and name still ends at its left.
    size_t bodyStart = runs.size();
    std::vector<String> links;
    // Shortening comes before the search for links, smileys and markup, so their work is bounded
    // as well.
    TextRun whole(ShownBody(body), bodyFont, bodyColour, bodyColour);
    if (!parse) {
        runs.push_back(whole);
    } else {
        for (TextRun& piece : FindLinks(whole)) {
            if (piece.link) {
                links.push_back(LinkTarget(piece.text));
                piece.colour = LinkColour;
                // The link is already in the vector, so numbering starts at 1: the first link gets
                // 0x010000FF, the second 0x020000FF. The number sits above the 24 colour bits and
                // leaves LinkColour intact.
                piece.selectedColour =
                    static_cast<uint32_t>(links.size()) * 0x1000000u + LinkColour;
                runs.push_back(piece);
                // A link skips the smiley and markup passes, which could otherwise split its text.
                continue;
            }
            std::vector<TextRun> parts;
            if (settings.useSmiles && settings.smileys != nullptr) {
                parts = SplitSmileys(piece, *settings.smileys);
            } else {
                parts.push_back(piece);
            }
            // Smileys were split off first, so markup is parsed only in the text between them; a
            // run that is already a picture passes through unchanged.
            for (const TextRun& part : parts) {
                if (part.hasImage()) {
                    runs.push_back(part);
                    continue;
                }
                for (const TextRun& styled : ParseMarkup(part)) {
                    runs.push_back(styled);
                }
            }
        }
    }

    // The index was noted before the body was split. The check covers a body that yielded no runs,
    // where bodyStart would point past the end.
    if (bodyStart < runs.size()) {
        runs[bodyStart].opensIsolate = true;
    }

    // A message with links gets 0, which also rules out automatic collapsing and the collapse
    // command below: its clicks serve the links.
    int lineLimit = links.empty() ? settings.collapseMessageSize : 0;
    auto* label = new RichLabel();
    label->init(this, TextLayout(runs), wordWrap_, lineLimit, false);
    label->setAlign(settings.chatTextAlignRight ? Label::AlignRight : Label::AlignLeft);
    label->setGradientStep(MessageGradientStep);
    // From here the panel owns the label, as init turned on setOwnsChildren.
    insert(index, label);
    if (parse) {
        messageRows_.insert(label);
    }
    // The limit itself still stays open: with autoCollapseSize 10, a label of 10 lines is left
    // alone and one of 11 is collapsed.
    if (lineLimit > 0 && settings.autoCollapseSize > 0 &&
        label->lineCount() > settings.autoCollapseSize) {
        label->setCollapsed(true);
    }
    if (!links.empty()) {
        label->setLinks(links);
        if (linkCommand_ > 0) {
            label->setCommand(WidgetEvent::LinkActivated, linkCommand_);
        }
        if (clickCommand_ > 0) {
            label->setCommand(WidgetEvent::Fire, clickCommand_);
            label->setCommand(WidgetEvent::AltSelect, clickCommand_);
        }
    } else if (lineLimit > 0 && collapseCommand_ > 0) {
        for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
            label->setCommand(event, collapseCommand_);
        }
    }
    // The hint has to go with the first row, because paint covers the whole list for as long as
    // the header has text.
    updateScroll();
    headerPicture_.setImage(nullptr);
    header_.setText(String());
}

void ChatPanel::addWidget(Widget* widget) {
    selectAndNotify(add(widget));
    headerPicture_.setImage(nullptr);
    header_.setText(String());
    dropOldestRows();
}

bool ChatPanel::hasHeadRow() {
    // The cast of a null pointer gives null, so a null first row counts as no head row.
    return dynamic_cast<LoadMoreRow*>(get(0)) != nullptr;
}

// Follows the selection by hand through both steps. With row 5 selected, replacing a head row goes
// 5, 4, 5, and adding one where there was none gives 6. A selected head row passes the selection
// to whatever is first afterwards, and -1 stays -1.
void ChatPanel::setHeadRow(Widget* row) {
    int selected = selectedIndex();
    const bool headSelected = hasHeadRow() && selected == 0;
    if (hasHeadRow()) {
        remove(0);
        selected -= selected > 0 ? 1 : 0;
    }
    if (row != nullptr) {
        insert(0, row);
        selected += selected >= 0 && !headSelected ? 1 : 0;
    }
    select(headSelected ? 0 : selected, false);
}

int ChatPanel::messageRowsFrom(int index) const {
    int rows = 0;
    // A negative index counts from the first row; one at or past the end gives 0.
    for (int i = std::max(index, 0); i < count(); ++i) {
        rows += messageRows_.count(get(i)) != 0 ? 1 : 0;
    }
    return rows;
}

void ChatPanel::dropOldestRows() {
    const int first = hasHeadRow() ? 1 : 0;
    if (count() - first <= MaxRows) {
        return;
    }
    // Trims to 400 rows, not just to the limit, so the next trim is a hundred appends away: 501
    // rows without a head row give 501 - 0 - 400 = 101 dropped.
    const int dropped = count() - first - (MaxRows - DroppedRows);
    const int selected = selectedIndex();
    // The rows left stay where they stood on the screen.
    const int droppedExtent = topOf(first + dropped) - topOf(first);
    const int offset = std::max(getScrollOffset() - droppedExtent, 0);
    // Runs from the last dropped row back to the first, so that a removal doesn't renumber those
    // still to go. With a head row and 101 to drop, it removes 101 down to 1.
    for (int i = 0; i < dropped; ++i) {
        remove(first + dropped - 1 - i);
    }
    setScrollOffset(clampOffset(offset));
    // The row read stays selected; a dropped one passes the selection to the
    // first row left, where the way to the older ones is.
    if (selected >= first + dropped) {
        select(selected - dropped, false);
    } else if (selected >= 0) {
        select(0, false);
    }
    // Called last, when offset and selection fit the shortened list, because the handler may
    // insert a head row and shift every index again.
    if (rowsDropped_) {
        rowsDropped_();
    }
}

void ChatPanel::remove(int index) {
    // Has to precede the base call: afterwards the index names another row, and the removed
    // label's address would stay in the set and could later match a new widget.
    messageRows_.erase(get(index));
    NoticeListPanel::remove(index);
}

void ChatPanel::clear() {
    messageRows_.clear();
    NoticeListPanel::clear();
}

void ChatPanel::setHeaderText(const String& text) {
    header_.setText(text);
    header_.setColor(HeaderColour);
}

EditField* ChatPanel::input() {
    if (!input_) {
        const GuiSettings& settings = TheGuiSettings();
        input_ = std::make_unique<EditField>();
        input_->init(host_, String(), String(), InputMode::Any, settings.numberOfLinesInEdit);
        // Frame and focus colours all equal the background, so the field shows no frame of its
        // own; paint draws the focus frame around it instead.
        int background = getBackgroundColor();
        input_->setFrameColor(background);
        input_->setFocusFrameColor(background);
        input_->setFocusBackground(background);
        input_->setFont(Font(settings.chatFont));
        // The extra pixel is for the dividing line that paint draws above the field.
        inputHeight_ = input_->getHeight() + 1;
        input_->setCaretToEndOnShow(false);
    }
    return input_.get();
}

void ChatPanel::showInput(bool show) {
    EditField* field = input();
    if (!show) {
        inputFocused_ = false;
    }
    // Set before setSize, which reads it to decide whether the list gives up room for the input.
    // fullHeight_ is passed because height_ may already be the reduced list height and would
    // shrink again with each call.
    inputShown_ = show;
    setSize(width_, fullHeight_);
    if (!show) {
        field->setText(String());
    }
    field->fireEvent(show ? WidgetEvent::InputShown : WidgetEvent::InputHidden);
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

// Selection alone is not enough: a long last message scrolled up to its beginning is selected, yet
// its end lies below the view.
bool ChatPanel::isAtEnd() {
    return count() > 0 && selectedIndex() == count() - 1 &&
           getScrollOffset() + height_ >= contentExtent();
}

void ChatPanel::setComposing(bool on, int show, const String& resource) {
    composing_ = on;
    composingShow_ = show;
    composingResource_ = resource;
}

void ChatPanel::getComposing(bool& on, int& show, String& resource) const {
    on = composing_;
    show = composingShow_;
    resource = composingResource_;
}

const RosterItemInfo* ChatPanel::selectedItemData() {
    Widget* selected = get(selectedIndex());
    // The kind test is what makes the static_cast below valid; an ordinary message label ends
    // here.
    if (selected == nullptr || !selected->isKindOf(WidgetType::TitledText)) {
        return nullptr;
    }
    return static_cast<TitledText*>(selected)->getContact();
}

// The order matters: the button's width decides how wide the field is, the field's resulting
// height sets inputHeight_, and the button and the list are then fitted to that. A height of 300
// with an input row of 41 leaves the list 259 while the input is shown.
void ChatPanel::setSize(int width, int height) {
    fullHeight_ = height;
    bool withButton = TheGuiSettings().showSendButton;
    if (withButton) {
        sendButton_.setSize(availableWidth(), availableHeight());
        sendButtonWidth_ = sendButton_.getButtonWidth();
    } else {
        sendButtonWidth_ = 0;
    }
    if (input_) {
        input_->setSize(width - sendButtonWidth_ - 1, availableHeight());
        inputHeight_ = input_->getHeight() + 1;
    }
    if (withButton) {
        sendButton_.setFixedSize(sendButtonWidth_, inputHeight_);
    }
    ListPanel::setSize(width, inputShown_ ? height - inputHeight_ : height);
    header_.setSize(width, height);
    headerPicture_.setSize(width, height);
}

// List keys go to the list unless the input has focus; other keys reach only a focused input and
// are otherwise dropped.
void ChatPanel::key(int type, int key) {
    bool toInput = input_ && inputFocused_;
    if (isListKey(key) && !toInput) {
        bool paging = TheGuiSettings().pageScroll;
        if (type == KeyPressedType) {
            // With pageScroll on, a single press moves without paging, and only holding the key
            // pages.
            if (paging) {
                setPaging(false);
            }
            ListPanel::keyPressed(key);
        } else {
            setPaging(paging);
            ListPanel::keyRepeated(key);
        }
        return;
    }
    if (toInput) {
        type == KeyPressedType ? input_->keyPressed(key) : input_->keyRepeated(key);
    }
}

void ChatPanel::keyPressed(int key) {
    // The parameter hides the member function of the same name, hence the explicit this.
    this->key(KeyPressedType, key);
}

void ChatPanel::keyRepeated(int key) {
    this->key(KeyRepeatedType, key);
}

void ChatPanel::onPen(int type, int x, int y) {
    if (!inputShown_ || !input_) {
        ListPanel::onPen(type, x, y);
        return;
    }
    int listBottom = height_;
    // The edge itself belongs to the list: with a list height of 200 and an input row of 41, the
    // field takes y from 201 to 241. Events over the button change no focus, so tapping it leaves
    // the caret where it was.
    if (y > listBottom) {
        if (y - listBottom <= inputHeight_ && x >= 0 && x < width_ - sendButtonWidth_) {
            inputFocused_ = true;
            input_->pen(type, x, y - listBottom);
        }
    } else {
        inputFocused_ = false;
        ListPanel::onPen(type, x, y);
    }
    if (TheGuiSettings().showSendButton) {
        // The button gets each event that comes here, wherever it lies, in its own coordinates,
        // which may be negative.
        sendButton_.pen(type, x - (width_ - sendButtonWidth_), y - listBottom);
    }
}

void ChatPanel::paint(Canvas& canvas, bool focused) {
    bool withButton = TheGuiSettings().showSendButton;
    // The setting can change while the panel exists; a mismatch with the stored button width
    // triggers a new layout before anything is drawn.
    if (withButton != (sendButtonWidth_ > 0)) {
        setSize(width_, fullHeight_);
    }
    ListPanel::paint(canvas, focused);
    int listBottom = height_;
    if (inputShown_ && input_) {
        canvas.setColor(static_cast<uint32_t>(getBackgroundColor()));
        canvas.fillRect(0, listBottom, width_, inputHeight_);
        canvas.setColor(static_cast<uint32_t>(getLineColor()));
        canvas.drawLine(0, listBottom, width_ - 1, listBottom);
        if (sendButtonWidth_ > 0) {
            int x = width_ - sendButtonWidth_ - 1;
            canvas.drawLine(x, listBottom, x, listBottom + inputHeight_ - 1);
        }
        // With a field of 40 in a row of 41 this gives listBottom + 0 + 1, just below the dividing
        // line.
        int inputY = listBottom + (inputHeight_ - input_->getHeight()) / 2 + 1;
        bool inputFocus = focused && inputFocused_;
        canvas.translate(0, inputY);
        input_->paint(canvas, inputFocus);
        canvas.translate(0, -inputY);
        if (inputFocus) {
            canvas.setColor(FocusFrame);
            // Two nested outlines make a frame two pixels thick. drawRect covers one pixel more
            // than the size given, hence the -1: a width of 240 with a button of 40 passes 199 and
            // covers 200.
            for (int k = 0; k < 2; ++k) {
                canvas.drawRect(k, listBottom + k, width_ - 2 * k - sendButtonWidth_ - 1,
                                inputHeight_ - 2 * k - 1);
            }
        }
        if (sendButtonWidth_ > 0) {
            canvas.translate(width_ - sendButtonWidth_, listBottom + 1);
            sendButton_.paint(canvas, false);
            canvas.translate(-(width_ - sendButtonWidth_), -(listBottom + 1));
        }
    }
    // Drawn after the list, so the white fill hides its rows.
    if (!header_.getText().isEmpty()) {
        canvas.setColor(toolkit::White);
        canvas.fillRect(0, 0, width_, listBottom);
        int pictureHeight = headerPicture_.getHeight();
        int block = pictureHeight + header_.getHeight();
        // Picture and text are centred as one block: 60 + 20 in a list of 200 starts at 60. A
        // block taller than the list starts at 0 so that its top stays visible.
        int top = block < listBottom ? (listBottom - block) / 2 : 0;
        canvas.translate(0, top);
        headerPicture_.paint(canvas, false);
        canvas.translate(0, pictureHeight);
        header_.paint(canvas, false);
        canvas.translate(0, -(top + pictureHeight));
    }
}
