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
    int i = std::max(selectedIndex(), 0);
    auto* notice = new TitledText();
    notice->init(this, contact, ContactName(contact), text, serial, separator);
    notice->setCommand(WidgetEvent::Click, command);
    notice->setCommand(WidgetEvent::Fire, command);
    insert(i, notice);
    select(i, true);
}

void NoticeListPanel::insert(int index, Widget* child) {
    notices_ += child->isKindOf(WidgetType::TitledText) ? 1 : 0;
    ListPanel::insert(index, child);
}

void NoticeListPanel::remove(int index) {
    Widget* child = get(index);
    notices_ -= child != nullptr && child->isKindOf(WidgetType::TitledText) ? 1 : 0;
    ListPanel::remove(index);
}

void NoticeListPanel::clear() {
    notices_ = 0;
    ListPanel::clear();
}

template <typename Pick>
void NoticeListPanel::removeNotices(Pick pick) {
    int k = selectedIndex();
    // The walk ends at the last notice: rows are not asked beyond it.
    int left = notices_;
    for (int i = count() - 1; i >= 0 && left > 0; --i) {
        Widget* child = get(i);
        if (!child->isKindOf(WidgetType::TitledText)) {
            continue;
        }
        --left;
        if (pick(static_cast<TitledText*>(child))) {
            remove(i);
        }
    }
    if (k >= 0) {
        select(k, true);
    }
}

void NoticeListPanel::removeNoticesOf(const RosterItemInfo* contact) {
    removeNotices([contact](TitledText* notice) { return notice->getContact() == contact; });
}

void NoticeListPanel::removeNoticesUpTo(int serial) {
    removeNotices([serial](TitledText* notice) { return notice->getSerial() <= serial; });
}
