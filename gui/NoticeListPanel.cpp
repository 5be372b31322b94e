#include "gui/NoticeListPanel.h"

#include <algorithm>

#include "gui/GuiSettings.h"
#include "gui/TitledText.h"

void NoticeListPanel::init(WidgetHost* host, int width, int height) {
    ListPanel::init(host, width, height, 0);
    setOwnsChildren(true);
}

void NoticeListPanel::addNotice(const String& text, int command, const RosterItemInfo* contact,
                                int serial, bool separator) {
    removeNoticesUpTo(serial - 2);
    const int selected = selectedIndex();
    const int i = std::max(selected, 0);
    auto* notice = new TitledText();
    notice->init(this, contact, ContactName(contact), text, serial, separator);
    notice->setCommand(WidgetEvent::Click, command);
    notice->setCommand(WidgetEvent::Fire, command);
    insert(i, notice);
    // The row the user chose stays chosen, the notice just above it: a key
    // pressed as the notice comes still acts on that row.
    select(selected >= 0 ? i + 1 : i, true);
}

void NoticeListPanel::insert(int index, Widget* child) {
    index = std::clamp(index, 0, count());
    for (int32_t& at : noticeAt_) {
        at += at >= index ? 1 : 0;
    }
    if (child->isKindOf(WidgetType::TitledText)) {
        noticeAt_.insert(std::lower_bound(noticeAt_.begin(), noticeAt_.end(), index), index);
    }
    ListPanel::insert(index, child);
}

void NoticeListPanel::remove(int index) {
    if (index >= 0 && index < count()) {
        std::erase(noticeAt_, index);
        for (int32_t& at : noticeAt_) {
            at -= at > index ? 1 : 0;
        }
    }
    ListPanel::remove(index);
}

void NoticeListPanel::clear() {
    noticeAt_.clear();
    ListPanel::clear();
}

template <typename Pick>
void NoticeListPanel::removeNotices(Pick pick) {
    ++noticeLooks_;
    int k = selectedIndex();
    bool removed = false;
    // From the last, so that a removal moves none of those still to look at.
    const std::vector<int32_t> notices = noticeAt_;
    for (auto at = notices.rbegin(); at != notices.rend(); ++at) {
        if (pick(static_cast<TitledText*>(get(*at)))) {
            remove(*at);
            removed = true;
            // The selection stays on its row; a removed selected notice
            // passes it to the row that takes its place.
            k -= *at < k ? 1 : 0;
        }
    }
    // Left as it was when nothing went: this runs for every open chat.
    if (removed && k >= 0) {
        select(k, true);
    }
}

void NoticeListPanel::removeNoticesOf(const RosterItemInfo* contact) {
    removeNotices([contact](TitledText* notice) { return notice->getContact() == contact; });
}

void NoticeListPanel::removeNoticesUpTo(int serial) {
    removeNotices([serial](TitledText* notice) { return notice->getSerial() <= serial; });
}
