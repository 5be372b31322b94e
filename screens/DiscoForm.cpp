#include "screens/DiscoForm.h"

#include <set>

#include "gui/ImageTable.h"
#include "gui/LangTable.h"

namespace {

constexpr int BackText = 1;
constexpr int EntryImage = 32;
// What of an item's name a row shows: two rows of the smallest screen.
constexpr int ItemUnitsShown = 80;

// Searched from the last identity to the first.
bool HasIdentity(const std::vector<DiscoItem>& identities, const char* category, const char* type) {
    for (auto identity = identities.rbegin(); identity != identities.rend(); ++identity) {
        if (identity->first == String(category) && identity->second == String(type)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DiscoForm::DiscoForm(FormManager* formManager, CommandListener* listener, int chooseCommand,
                     int backCommand, const PeerText& title, const std::vector<DiscoItem>& items,
                     const std::vector<DiscoItem>& identities,
                     const std::map<String, String>& features, const String& browsedAddress)
    : SelectForm(formManager, listener, chooseCommand), items_(items), server_(browsedAddress) {
    setCommandListener(listener);
    setSoftKeyText(backCommand, BackText, SoftKeyKind::Cancel);
    setTitle(title, nullptr);
    void* picture = GetImage(EntryImage);
    auto action = [&](const char* value, int text) {
        addItem(SelectItem(String(value), GetLangString(text), picture));
    };
    if (features.count("jabber:iq:register") != 0) {
        action("register", 299);
    }
    if (features.count("http://jabber.org/protocol/commands") != 0 &&
        HasIdentity(identities, "automation", "command-node")) {
        action("execute", 301);
    }
    if (HasIdentity(identities, "conference", "text")) {
        action("join", 303);
    }
    if (features.count("jabber:iq:search") != 0) {
        action("search", 302);
    }
    std::set<String> seen;
    for (const DiscoItem& item : items_) {
        if (!seen.insert(itemText(item.first, item.second, false)).second) {
            namesRepeat_ = true;
            break;
        }
    }
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        addItem(SelectItem(String() + i, itemText(items_[i].first, items_[i].second, namesRepeat_),
                           picture));
    }
    selectContent(0);
}

PeerText DiscoForm::itemText(const String& jid, const String& name, bool withAddress) {
    if (name.isEmpty()) {
        return OutsideText(jid, ItemUnitsShown);
    }
    return OutsideText(withAddress ? name + " (" + jid + ")" : name, ItemUnitsShown);
}

const DiscoItem* DiscoForm::selectedItem() {
    String value = selectedValue();
    if (value.isEmpty()) {
        return nullptr;
    }
    int index = 0;
    for (int i = 0; i < value.length(); ++i) {
        auto unit = value.charAt(i);
        if (unit < u'0' || unit > u'9' || index > 100000000) {
            return nullptr;
        }
        index = index * 10 + (unit - u'0');
    }
    return index < static_cast<int>(items_.size()) ? &items_[index] : nullptr;
}

String DiscoForm::selectedJid() {
    const DiscoItem* item = selectedItem();
    return item != nullptr ? item->first : String();
}

PeerText DiscoForm::selectedName() {
    const DiscoItem* item = selectedItem();
    return item != nullptr ? itemText(item->first, item->second, namesRepeat_) : PeerText();
}

String DiscoForm::selectedNode() {
    const DiscoItem* item = selectedItem();
    return item != nullptr ? item->third : String();
}
