// The contact-list views of the main form: one for all contacts, one per
// network and one per roster group as the settings ask, the header tabs that
// choose between them, the filter's result panel and the rebuild of them all.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "screens/ContactPresentation.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"

namespace {

constexpr int kSubscriptionRemove = 4;
constexpr int kContactsTabText = 141;
constexpr int kNoGroupText = 250;
constexpr int kContactsTabOrder = 0;
constexpr int kNetworkTabOrder = 1;
constexpr int kGroupTabOrder = 2;

bool IsGatewayRecord(const RosterItemInfo* contact) {
    // A gateway is a host: a contact's address is never one, and asking
    // the four gateways' addresses for every row is not cheap.
    if (contact->jid.indexOf(String("@")) >= 0) {
        return false;
    }
    for (const ImGateway& gateway : ImGateways()) {
        if (!gateway.jid().isEmpty() && contact->jid == gateway.jid()) {
            return true;
        }
    }
    return false;
}

// The roster group a contact is listed under while groups are shown.
String GroupName(const RosterItemInfo* contact) {
    if (!contact->group.isEmpty() || settings.showIMGroups) {
        return contact->group;
    }
    return GetLangString(kNoGroupText);
}

bool BeginsWord(const String& text, int at) {
    if (at == 0) {
        return true;
    }
    const auto before = text.charAt(at - 1);
    return before == u' ' || before == u'.' || before == u'_' || before == u'@';
}

}  // namespace

bool MainForm::FilterMatches(const String& name, const String& key, const String& filter) {
    if (filter.isEmpty()) {
        return true;
    }
    const String lowerName = name.toLowerCase();
    for (int at = lowerName.indexOf(filter); at >= 0; at = lowerName.indexOf(filter, at + 1)) {
        if (BeginsWord(lowerName, at)) {
            return true;
        }
    }
    const String lowerKey = key.toLowerCase();
    if (lowerKey == lowerName) {
        return false;
    }
    // Inside an address short texts match too much: only longer ones count
    // after a separator.
    for (int at = lowerKey.indexOf(filter); at >= 0; at = lowerKey.indexOf(filter, at + 1)) {
        if (at == 0 ||
            (filter.length() >= 4 && BeginsWord(lowerKey, at) && lowerKey.charAt(at - 1) != u' ')) {
            return true;
        }
    }
    return false;
}

bool MainForm::listable(const RosterItemInfo* contact) const {
    return contact != nullptr && contact->subscription != kSubscriptionRemove &&
           !IsGatewayRecord(contact);
}

bool MainForm::listedIn(const RosterItemInfo* contact, const String& viewName) const {
    if (!settings.show_offline && contact->show <= 0) {
        return false;
    }
    if (viewName.isEmpty()) {
        return true;
    }
    if (settings.showIMGroups && viewName == ContactKindName(contact->kind)) {
        return true;
    }
    if (settings.showGroups) {
        const String group = GroupName(contact);
        return !group.isEmpty() && viewName == group;
    }
    return false;
}

bool MainForm::placeRow(RosterListPanel* view, const RosterItemInfo* contact, bool listed) {
    const int index = rebuilding_ ? -1 : view->indexOf(contact);
    if (index >= 0) {
        if (listed) {
            view->updateContact(contact, index);
        } else {
            view->removeContact(contact, index);
        }
        return false;
    }
    if (listed) {
        view->addContact(contact);
        return true;
    }
    return false;
}

void MainForm::addToRoster(RosterItemInfo* contact) {
    if (contact == nullptr || contacts_.find(contact->jid) == contacts_.end()) {
        return;
    }
    // A record marked removed (a roster push, a hidden phone book) leaves
    // its rows at once rather than at the next rebuild.
    const bool shown = listable(contact);
    if (shown && !contact->group.isEmpty() &&
        knownGroups_.find(contact->group) == knownGroups_.end()) {
        knownGroups_[contact->group] = "1";
    }
    const String network = ContactKindName(contact->kind);
    const String group = GroupName(contact);
    if (shown && settings.showIMGroups) {
        groupView(network);
    }
    if (shown && settings.showGroups && !group.isEmpty()) {
        groupView(group);
    }
    bool added = false;
    for (const auto& [name, view] : groupViews_) {
        added = placeRow(view, contact, shown && listedIn(contact, name)) || added;
    }
    if (added) {
        TabStrip* strip = groupTabs();
        if (settings.showIMGroups && strip->indexOf(network, nullptr) < 0) {
            strip->addTab(network, ContactKindIcon(contact->kind), nullptr, kNetworkTabOrder,
                          false);
        }
        if (settings.showGroups && !group.isEmpty() && strip->indexOf(group, nullptr) < 0) {
            strip->addTab(group, nullptr, nullptr, kGroupTabOrder, false);
        }
    }
    // Rows are sized as they are made: the view lays them all out again
    // only when its room changed, so that a new row costs the same in a
    // list of any length.
    RosterListPanel* current = groupView(currentGroup_);
    current->setSize(current->getWidth(), contentHeight());
}

void MainForm::updateFilteredRow(RosterItemInfo* contact) {
    if (filteredView_ == nullptr || contact == nullptr ||
        contacts_.find(contact->jid) == contacts_.end()) {
        return;
    }
    String viewName;
    for (const auto& [name, view] : groupViews_) {
        if (view == filteredView_) {
            viewName = name;
        }
    }
    const bool listed = listable(contact) && listedIn(contact, viewName) &&
                        FilterMatches(contact->name, contact->jid, filterText());
    placeRow(filterResults_.get(), contact, listed);
}

String MainForm::filterText() {
    return filterField_.getText().toLowerCase();
}

RosterItemInfo* MainForm::selectedContact() {
    if (menuSubjectHeld_) {
        return heldContact(menuSubject_);
    }
    if (currentChatContact_ != nullptr) {
        return currentChatContact_;
    }
    return const_cast<RosterItemInfo*>(groupView(currentGroup_)->selectedContact());
}

void MainForm::applyFilter() {
    auto found = groupViews_.find(currentGroup_);
    if (found == groupViews_.end()) {
        return;
    }
    RosterListPanel* view = found->second;
    filterResults_->clear();
    filterResults_->select(-1, false);
    const String filter = filterText();
    for (int i = view->count() - 1; i >= 0; --i) {
        auto* row = dynamic_cast<RosterRow*>(view->get(i));
        const RosterItemInfo* contact = row == nullptr ? nullptr : row->getContact();
        if (contact != nullptr && FilterMatches(contact->name, contact->jid, filter)) {
            filterResults_->insertRow(0, contact);
        }
    }
    filterResults_->layout(filterResults_->getWidth(), clientHeight() - filterBarHeight_);
    filteredView_ = view;
    if (getContentPanel() == view) {
        showContent(filterResults_.get());
    }
}

void MainForm::closeFilter() {
    if (filteredView_ == nullptr) {
        return;
    }
    if (getContentPanel() == filterResults_.get()) {
        showContent(filteredView_);
    }
    filteredView_ = nullptr;
    filterResults_->clear();
    setFilterInputActive(false);
}

void MainForm::setFilterMode(bool on) {
    if (filterMode_ == on) {
        return;
    }
    filterMode_ = on;
    if (!on) {
        filterInputActive_ = false;
        filterField_.setText(String());
    }
    if (isNotSmartphone()) {
        const bool searchIcon = currentChatContact_ == nullptr && !filterMode_;
        getTitleBar().setRightIcon(searchIcon ? GetImage(kSearchImage) : nullptr);
    }
}

void MainForm::setFilterInputActive(bool active) {
    filterInputActive_ = active;
    filterField_.activate(active);
    if (settings.hideSearchBoxNew && !active && filterMode_ && filterField_.getText().isEmpty()) {
        setFilterMode(false);
    }
}

void MainForm::reload() {
    callQueue_.post(RpcCall(&EventBodies::rpcReload, "MainForm::rpcReload"));
}

void MainForm::showTabStrip(TabStrip* strip) {
    if (strip != nullptr && spareTabs_.get() == strip) {
        swapHeader(spareTabs_);
    }
}

void MainForm::rebuildTabStrips() {
    showTabStrip(groupTabs_);
    groupTabs_ = getHeader();
    groupTabs_->clear();
    if (settings.mixChatTabs) {
        spareTabs_.reset();
        chatTabs_ = groupTabs_;
    } else {
        spareTabs_ = std::make_unique<TabStrip>();
        spareTabs_->attach(this);
        chatTabs_ = spareTabs_.get();
    }
    if (!settings.showGroups && !settings.showIMGroups) {
        getHeader()->addTab(GetLangString(kContactsTabText), nullptr, nullptr, kContactsTabOrder,
                            false);
    }
}

void MainForm::rpcReload(RpcCall&) {
    rebuildTabStrips();
    for (RosterListPanel* view : MapValues(groupViews_)) {
        view->setShowAvatars(settings.avatarsEnable);
    }
    filterResults_->setShowAvatars(settings.avatarsEnable);
    importPhoneBook(settings.showPhoneBook);
    for (RosterListPanel* view : MapValues(groupViews_)) {
        view->clear();
        view->select(-1, false);
    }
    // The result is refilled like the views (its rows are not searched
    // for either).
    filterResults_->clear();
    filterResults_->select(-1, false);
    rebuilding_ = true;
    for (RosterItemInfo* contact : MapValues(contacts_)) {
        refreshContact(contact);
    }
    rebuilding_ = false;
    for (const auto& entry : chatViews_) {
        const RosterItemInfo* contact = entry.first;
        if (chatTabs_->indexOf(contact->name, contact) < 0) {
            chatTabs_->addTab(contact->name, nullptr, contact, kChatTabOrder, false);
        }
    }
    TabStrip* header = getHeader();
    const int tab = currentGroup_.isEmpty() ? -1 : header->indexOf(currentGroup_, nullptr);
    if (header->count() > 0) {
        header->select(tab >= 0 ? tab : 0, false);
    }
    if (currentChatContact_ != nullptr) {
        // A chat on screen keeps its strip as the header.
        showTabStrip(chatTabs_);
        const int chat = chatTabs_->indexOf(currentChatContact_->name, currentChatContact_);
        if (chat >= 0) {
            chatTabs_->select(chat, false);
        }
    }
    // No row points at the pictures of the old size any more.
    FreeRetiredAvatarImages();
}

void MainForm::onListSelect(WidgetHost* source) {
    TabStrip* header = getHeader();
    if (source != header) {
        return;
    }
    const int index = header->selectedIndex();
    if (index < 0) {
        return;
    }
    auto* tab = static_cast<TabItem*>(header->get(index));
    if (tab->getContact() != nullptr) {
        setActiveChat(const_cast<RosterItemInfo*>(tab->getContact()));
        return;
    }
    currentGroup_ = tab->getOrder() == kContactsTabOrder ? String() : tab->getCaption();
    setActiveChat(nullptr);
}

void MainForm::showContent(ListPanel* panel) {
    if (panel != nullptr && getContentPanel() != panel) {
        replaceContentPanel(std::unique_ptr<ListPanel>(panel)).release();
    }
}
