/*
 * Shows a captioned box with the chosen entry and opens a SelectForm to change it. All lists share
 * one pop-up slot, openPopup with popupOwner, so opening one list releases the pop-up of another.
 * activate fills the pop-up with a list's items; the choice returns through onCommand, which takes
 * the items back, updates the shown text and fires ValueChanged. A pop-up that cannot be deleted
 * yet because it is on screen moves to strayPopups.
 */
#include "gui/ChoiceList.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "gui/Bevel.h"
#include "gui/Canvas.h"
#include "gui/Form.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/SelectForm.h"
#include "gui/TextMetrics.h"
#include "gui/WidgetHost.h"

namespace {

// The one pop-up and the list it reports to. A pop-up whose list went away
// while it was on screen waits, inert, until it is no longer shown.
SelectForm* openPopup = nullptr;
// Set and cleared together with openPopup, so either both are null or neither is.
ChoiceList* popupOwner = nullptr;
std::vector<std::unique_ptr<SelectForm>> strayPopups;

bool onScreen(SelectForm* popup) {
    FormManager* forms = popup->getFormManager();
    return forms != nullptr && forms->current() == popup;
}

// Strays are freed lazily, the next time a pop-up is released.
void dropStrays() {
    std::erase_if(strayPopups,
                  [](const std::unique_ptr<SelectForm>& p) { return !onScreen(p.get()); });
}

// Deletes the pop-up, or, while it is the current screen, cuts it off from
// its list and keeps it until it is replaced on screen.
void releasePopup() {
    dropStrays();
    // Both globals are cleared before the pop-up is touched, so a command arriving meanwhile finds
    // no owner and is ignored by onCommand.
    SelectForm* popup = std::exchange(openPopup, nullptr);
    popupOwner = nullptr;
    if (popup == nullptr) {
        return;
    }
    if (onScreen(popup)) {
        // Both targets point at the list, which may be in the middle of its destruction, so
        // neither may outlive this call in the pop-up.
        popup->setItemCommand(nullptr, 0);
        popup->setCommandListener(nullptr);
        strayPopups.emplace_back(popup);
    } else {
        delete popup;
    }
}

// Searches by label or value, depending on the member given; among duplicates the first wins, and
// no match gives -1.
int indexOf(const std::vector<SelectItem>& items, const String& text, String SelectItem::*field) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].*field == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

SelectForm* OpenChoicePopup() {
    return openPopup;
}

void DropChoicePopupsOf(const FormManager* forms) {
    // Goes by manager, even for a pop-up still on screen: onScreen asks a stray's manager for its
    // current form, so no stray may outlast its manager. The pointer given is only compared.
    std::erase_if(strayPopups, [forms](const std::unique_ptr<SelectForm>& p) {
        return p->getFormManager() == forms;
    });
}

ChoiceList::~ChoiceList() {
    // Without this test, destroying any list would close a pop-up that belongs to another.
    if (popupOwner == this) {
        releasePopup();
    }
}

void ChoiceList::init(WidgetHost* host, const String& caption) {
    attach(host);
    focusFrameColour_ = 0x2255BB;
    focusBackground_ = 0xD6D9E5;
    selectedIndex_ = -1;
    font_ = host->getFont();
    captionFont_ = host->getBoldFont();
    frameColour_ = host->getLineColor();
    textColour_ = host->getTextColor();
    backgroundColour_ = host->getBackgroundColor();
    caption_.initPart(host, caption, captionFont_, Label::AlignLeft, true);
    shownText_ = String();
    arrowImage_ = GetImage(ArrowImageId);
    note_.initPart(host, String(), Font(font_.face(), font_.style(), Font::SizeSmall),
                   Label::AlignLeft, true);
    // Comes after the fonts are set, because setSize computes bottomGap_ from font_.
    setSize(width_, height_);
}

void ChoiceList::setHost(WidgetHost* host) {
    caption_.setHost(host);
    note_.setHost(host);
    Widget::setHost(host);
}

void ChoiceList::setFont(const Font& font) {
    font_ = font;
    captionFont_ = Font(font.face(), Font::StyleBold, font.size());
    caption_.setFont(captionFont_);
    // Same size, but the gap below depends on the font and has to be computed again.
    setSize(width_, height_);
}

String ChoiceList::selectedValue() const {
    return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(items_.size())
               ? items_[selectedIndex_].value
               : String();
}

void ChoiceList::invalidateHost() {
    if (host_ != nullptr) {
        host_->invalidate();
    }
}

// The text is shown even if no item has that label; the index is then -1 and selectedValue returns
// an empty string.
void ChoiceList::setText(const String& text) {
    shownText_ = text;
    selectedIndex_ = indexOfLabel(text);
    invalidateHost();
}

void ChoiceList::select(const String& value) {
    selectedIndex_ = indexOfValue(value);
    // An unknown value clears the index but leaves the text shown before.
    if (selectedIndex_ >= 0) {
        shownText_ = items_[selectedIndex_].label;
    }
    invalidateHost();
}

void ChoiceList::insertItem(int index, const String& value, const String& label) {
    // Out-of-range positions go to the nearest end: with 3 items, 9 appends and -1 inserts at the
    // front.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(items_.begin() + index, SelectItem(value, label));
}

void ChoiceList::addItem(const String& value, const String& label, void* data) {
    items_.emplace_back(value, label, data);
}

void ChoiceList::addItem(const String& text, void* data) {
    items_.emplace_back(text, data);
}

void ChoiceList::addItem(const String& text) {
    items_.emplace_back(text);
}

int ChoiceList::indexOfLabel(const String& text) const {
    return indexOf(items_, text, &SelectItem::label);
}

int ChoiceList::indexOfValue(const String& text) const {
    return indexOf(items_, text, &SelectItem::value);
}

void ChoiceList::penUp(int x, int y) {
    // Noted before clearPress wipes the press. activate runs last, once the press is cleared, as
    // it may put another screen up.
    bool activated = inside(x, y) && pressed();
    if (activated) {
        fireEvent(WidgetEvent::PenUp);
    }
    clearPress();
    if (activated) {
        activate();
    }
}

void ChoiceList::keyPressed(int key) {
    if (key == KeyCode::Fire || key == KeyCode::AltSelect) {
        activate();
    }
}

void ChoiceList::activate() {
    // A Click command replaces the built-in pop-up: the owner then handles the choice itself.
    if (getCommand(WidgetEvent::Click) != 0) {
        fireEvent(WidgetEvent::Click);
        return;
    }
    if (host_ == nullptr) {
        return;
    }
    // Frees the slot first, whichever list holds it; overwriting openPopup would leak the previous
    // pop-up.
    releasePopup();
    openPopup = makePopup();
    popupOwner = this;
    openPopup->show(host_->getScreen());
}

SelectForm* ChoiceList::makePopup() {
    auto* popup = new SelectForm(host_->getFormManager());
    popup->setItemCommand(this, EntryChosen);
    popup->setCommandListener(this);
    popup->setTitle(caption_.getText(), nullptr);
    for (const SelectItem& item : items_) {
        popup->addItem(item);
    }
    popup->selectContent(selectedIndex_);
    return popup;
}

void ChoiceList::takeItems(SelectForm& popup) {
    // selectedIndex_ counts in the pop-up's items, so taking that list over keeps index and items
    // in step. setNext then leads back to the screen this list is on.
    items_ = popup.items();
    if (host_ != nullptr && host_->getFormManager() != nullptr) {
        host_->getFormManager()->setNext(host_->getScreen());
    }
}

SelectForm* ChoiceList::ownPopup() const {
    return popupOwner == this ? openPopup : nullptr;
}

void ChoiceList::onCommand(int id) {
    SelectForm* popup = ownPopup();
    // A command that comes when this list doesn't own the pop-up is ignored. The pop-up is not
    // deleted here; the next activate or the owner's destructor releases it.
    if (id != EntryChosen || popup == nullptr) {
        return;
    }
    selectedIndex_ = popup->selectedIndex();
    takeItems(*popup);
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(items_.size())) {
        shownText_ = items_[selectedIndex_].label;
    }
    // Fired last, so a handler already sees the new index, items and text.
    fireEvent(WidgetEvent::ValueChanged);
}

int ChoiceList::getHeight() {
    // Caption 20, font 16, note 12 and a gap of 16 / 4 = 4 give 20 + 16 + 6 + 12 + 4 = 58.
    return caption_.getHeight() + TextMetrics::current().height(font_) + 6 + note_.getHeight() +
           bottomGap_;
}

void ChoiceList::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    bottomGap_ = TextMetrics::current().height(font_) / 4;
    caption_.setSize(width, height);
    note_.setSize(width, height);
}

void ChoiceList::paint(Canvas& canvas, bool focused) {
    int fontHeight = TextMetrics::current().height(font_);
    if (focused) {
        FillGradient(canvas, 0, 0, width_, getHeight(), static_cast<uint32_t>(focusBackground_),
                     GradientDelta, 0);
    }
    caption_.paint(canvas, false);
    int c = caption_.getHeight();
    // b is both the inner height of the box and the width of the arrow's cell: a font of 16 gives
    // 18, and an arrow 24 high raises it to 24.
    int b = fontHeight + 2;
    if (arrowImage_ != nullptr && arrowImage_->height() >= b) {
        b = arrowImage_->height();
    }
    canvas.setColor(static_cast<uint32_t>(backgroundColour_));
    canvas.fillRect(2, c + 2, width_ - 4, b);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    if (focused) {
        canvas.setColor(static_cast<uint32_t>(focusFrameColour_));
        // Focus adds an outer outline around the one drawn in either state, so the box doesn't
        // move when focus changes.
        canvas.drawRect(0, c, width_ - 1, b + 3);
        canvas.drawRect(1, c + 1, width_ - 3, b + 1);
        canvas.drawLine(width_ - b - 2, c + 1, width_ - b - 2, c + b + 2);
        canvas.drawLine(width_ - b - 1, c + 1, width_ - b - 1, c + b + 2);
    } else {
        canvas.setColor(static_cast<uint32_t>(frameColour_));
        canvas.drawRect(1, c + 1, width_ - 3, b + 1);
        canvas.drawLine(width_ - b - 2, c + 1, width_ - b - 2, c + b + 2);
    }
    // drawImage ignores a null picture, so a missing arrow needs no test.
    canvas.drawImage(arrowImage_, width_ - b / 2 - 2, c + b / 2 + 2,
                     Anchor::HCenter | Anchor::VCenter);

    // setClip replaces the clip instead of narrowing it, so the overlap with the present one is
    // worked out here. With width 200 and b 18 the right limit is 3 + 200 - 18 - 6 = 179, just
    // short of the separator at 180, and long text never runs into the arrow.
    int clipX = canvas.getClipX();
    int clipY = canvas.getClipY();
    int clipW = canvas.getClipWidth();
    int clipH = canvas.getClipHeight();
    int left = std::max(clipX, 3);
    int top = std::max(clipY, c + 2);
    int right = std::min(clipX + clipW, 3 + width_ - b - 6);
    int bottom = std::min(clipY + clipH, c + 2 + b);
    // Where the two areas don't overlap the differences are negative; 0 makes the clip empty.
    canvas.setClip(left, top, std::max(0, right - left), std::max(0, bottom - top));
    canvas.setColor(static_cast<uint32_t>(textColour_));
    canvas.setFont(font_);
    int d = fontHeight < b ? (b - fontHeight) / 2 : 0;
    canvas.drawString(shownText_, 3, c + 2 + d, Anchor::Left | Anchor::Top);
    // Put back before the origin moves, because the saved values are relative to it.
    canvas.setClip(clipX, clipY, clipW, clipH);

    int noteY = c + fontHeight + 4;
    canvas.translate(0, noteY);
    note_.paint(canvas, false);
    canvas.translate(0, -noteY);
}
