#include "screens/RosterListPanel.h"

#include <algorithm>

#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/GuiThread.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/TitledText.h"
#include "screens/RosterRow.h"

namespace {

int KindWeight(int kind) {
    switch (kind) {
        case KindMobile:
            return 90;
        case KindGTalk:
            return 85;
        case KindJabber:
            return 80;
        case KindGizmo:
            return 75;
        case KindIcq:
            return 70;
        case KindMsn:
            return 65;
        case KindYahoo:
            return 60;
        case KindAim:
            return 55;
        case KindConference:
            return 50;
        case KindSip:
            return 45;
        case KindPhone:
            return 40;
        default:
            return 0;
    }
}

int AttentionWeight(const RosterItemInfo& contact) {
    bool unread = contact.unreadMessages > 0 || contact.unreadRoomMessages > 0;
    if (contact.subscriptionRequest) {
        return unread ? 15000 : 10000;
    }
    return unread ? 5000 : 0;
}

const RosterItemInfo* ContactOf(Widget* row) {
    if (row == nullptr || !row->isKindOf(WidgetType::RosterRow)) {
        return nullptr;
    }
    return static_cast<RosterRow*>(row)->getContact();
}

}  // namespace

void RosterListPanel::init(WidgetHost* host, int width, int height, int rowCommand) {
    NoticeListPanel::init(host, width, height);
    rowCommand_ = rowCommand;
    setAlwaysShowSelection(true);
    setWrap(true, true);
    setFont(Font(settings.rosterFont));
    setSelectionColor(SelectionColor);
    setBackgroundColor(0xFFFFFF);
    setSelectedTextColor(0x000000);
    setTextColor(0x000000);
    setNoBackground(true);
}

void RosterListPanel::paint(Canvas& canvas, bool focused) {
    canvas.setColor(static_cast<uint32_t>(getBackgroundColor()));
    canvas.fillRect(0, 0, width_, height_);
    Image* picture = settings.showBackgroundImage ? GetImage(BackgroundImage) : nullptr;
    if (picture != nullptr) {
        canvas.drawImage(picture, width_ / 2, height_ / 2, Anchor::HCenter | Anchor::VCenter);
    }
    NoticeListPanel::paint(canvas, focused);
    if (count() == 0 && !emptyText_.isEmpty()) {
        // In the middle, or under the background picture, clear of it.
        const Font font = getFont();
        const int y = picture != nullptr ? height_ / 2 + picture->height() / 2 + 4
                                         : (height_ - font.height()) / 2;
        canvas.setColor(EmptyTextColor);
        canvas.setFont(font);
        canvas.drawString(emptyText_, width_ / 2, y, Anchor::HCenter | Anchor::Top);
    }
}

RosterRow* RosterListPanel::makeRow(const RosterItemInfo* contact) {
    auto* row = new RosterRow();
    row->init(this, contact, showAvatars_);
    // Sized here, so that a new row needs no layout of the whole list.
    row->setSize(availableWidth(), availableHeight());
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        row->setCommand(event, rowCommand_);
    }
    return row;
}

void RosterListPanel::insertRow(int index, const RosterItemInfo* contact) {
    AssertGuiThread();
    int selected = selectedIndex();
    insert(index, makeRow(contact));
    if (selected >= 0 && selected >= index) {
        select(selected + 1, false);
    }
}

void RosterListPanel::addContact(const RosterItemInfo* contact) {
    insertRow(findInsertPosition(contact), contact);
}

void RosterListPanel::insert(int index, Widget* child) {
    index = std::clamp(index, 0, count());
    const RosterItemInfo* contact = ContactOf(child);
    rowContacts_.insert(rowContacts_.begin() + index, contact);
    ++rowCounts_[contact];
    NoticeListPanel::insert(index, child);
}

void RosterListPanel::remove(int index) {
    if (index >= 0 && index < count()) {
        auto counted = rowCounts_.find(rowContacts_[index]);
        if (--counted->second == 0) {
            rowCounts_.erase(counted);
        }
        rowContacts_.erase(rowContacts_.begin() + index);
    }
    NoticeListPanel::remove(index);
}

void RosterListPanel::clear() {
    rowContacts_.clear();
    rowCounts_.clear();
    NoticeListPanel::clear();
}

int RosterListPanel::indexOf(const RosterItemInfo* contact) const {
    if (rowCounts_.find(contact) == rowCounts_.end()) {
        return -1;
    }
    for (int i = 0; i < count(); ++i) {
        // A notice has no contact here; a row of a null contact has to be
        // asked.
        if (rowContacts_[i] == contact &&
            (contact != nullptr || get(i)->isKindOf(WidgetType::RosterRow))) {
            return i;
        }
    }
    return -1;
}

void RosterListPanel::removeContact(const RosterItemInfo* contact, int index) {
    AssertGuiThread();
    int selected = selectedIndex();
    if (index == -1) {
        index = indexOf(contact);
    }
    // Nothing removed, nothing to move: the selection stays where it is.
    if (index < 0 || index >= count()) {
        return;
    }
    remove(index);
    if (selected >= 1 && selected >= index) {
        select(selected - 1, selected == index);
    }
}

void RosterListPanel::updateContact(const RosterItemInfo* contact, int index) {
    AssertGuiThread();
    const RosterItemInfo* kept = ContactOf(get(selectedIndex()));
    if (index == -1) {
        index = indexOf(contact);
    }
    if (index >= 0) {
        remove(index);
    }
    insert(findInsertPosition(contact), makeRow(contact));
    if (kept != nullptr) {
        select(indexOf(kept), false);
    }
}

const RosterItemInfo* RosterListPanel::selectedContact() {
    return ContactOf(get(selectedIndex()));
}

const RosterItemInfo* RosterListPanel::selectedData() {
    Widget* row = get(selectedIndex());
    if (row != nullptr && row->isKindOf(WidgetType::TitledText)) {
        return static_cast<TitledText*>(row)->getContact();
    }
    return ContactOf(row);
}

int RosterListPanel::sortWeight(const RosterItemInfo* contact) {
    if (!settings.sortStatus || contact == nullptr) {
        return 0;
    }
    return AttentionWeight(*contact) + ShowWeight(contact->show) + KindWeight(contact->kind);
}

int RosterListPanel::compareContacts(const RosterItemInfo* a, const RosterItemInfo* b) {
    int wa = sortWeight(a);
    int wb = sortWeight(b);
    if (wa != wb) {
        return wa > wb ? 1 : -1;
    }
    return a->name.compareLowerCased(b->name) <= 0 ? 1 : -1;
}

int RosterListPanel::findInsertPosition(const RosterItemInfo* contact) const {
    int lo = 0;
    int hi = count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        const RosterItemInfo* other = ContactOf(get(mid));
        if (other != nullptr && compareContacts(contact, other) == 1) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}
