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

template <typename Pick>
void NoticeListPanel::removeNotices(Pick pick) {
    int k = selectedIndex();
    for (int i = count() - 1; i >= 0; --i) {
        Widget* child = get(i);
        if (child->isKindOf(WidgetType::TitledText) && pick(static_cast<TitledText*>(child))) {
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
