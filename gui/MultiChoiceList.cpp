/*
 * Applying the pop-up takes its items into this list, rebuilds the summary text from them and
 * fires ValueChanged last, so that a listener reads the new states.
 */
#include "gui/MultiChoiceList.h"

#include <algorithm>

#include "gui/SelectForm.h"

namespace {

constexpr int DoneText = 2;

}  // namespace

void MultiChoiceList::insertOption(int index, const String& value, const String& label,
                                   bool checked) {
    // An index out of range goes to the nearest end: with 3 items, -1 inserts at 0 and 9 appends.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    items_.insert(items_.begin() + index, SelectItem(value, label, checked));
    invalidateHost();
}

void MultiChoiceList::updateSummary() {
    String summary;
    for (const SelectItem& item : items_) {
        if (item.checkable && item.checked) {
            summary += item.label;
            summary += ", ";
        }
    }
    // Each label was followed by ", ", so the last two characters go: "A, B, " becomes "A, B".
    if (summary.length() > 2) {
        summary = summary.substring(0, summary.length() - 2);
    }
    shownText_ = summary;
    invalidateHost();
}

std::map<String, bool> MultiChoiceList::checkedMap() const {
    std::map<String, bool> map;
    // Walked backwards so that the first entry of a repeated value is written last and overwrites
    // the later ones.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
        if (item->checkable) {
            map[item->value] = item->checked;
        }
    }
    return map;
}

SelectForm* MultiChoiceList::makePopup() {
    SelectForm* popup = ChoiceList::makePopup();
    popup->setSoftKeyText(ChecksApplied, DoneText, SoftKeyKind::Command);
    return popup;
}

void MultiChoiceList::onCommand(int id) {
    if (id != ChecksApplied) {
        ChoiceList::onCommand(id);
        return;
    }
    SelectForm* popup = ownPopup();
    if (popup == nullptr) {
        return;
    }
    takeItems(*popup);
    updateSummary();
    fireEvent(WidgetEvent::ValueChanged);
}
