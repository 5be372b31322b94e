// The main form's picture of the contacts: the roster turned into records,
// every contact's presence over all its resources, subscription requests,
// and the lookups and small edits the rest of the form uses.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>

#include "app/ChatConstants.h"
#include "app/GatewayAccounts.h"
#include "app/MainForm.h"
#include "app/PhoneBookImport.h"
#include "calls/NotificationSounds.h"
#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Encoding.h"
#include "foundation/StringUtil.h"
#include "foundation/XmlElement.h"
#include "gui/ChatPanel.h"
#include "gui/GuiValues.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "net/Endpoints.h"
#include "screens/ContactInfoForm.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "xmpp/Namespaces.h"
#include "xmpp/XmppVocabulary.h"

namespace {

constexpr int kRefusedRequestsText = 659;
constexpr int kRefusedOffersText = 660;
constexpr int kRequestsPastRowsText = 756;

// The gateway of the four whose own JID this is; null for any other JID.
const ImGateway* GatewayItself(const String& key) {
    for (const ImGateway& gateway : ImGateways()) {
        if (!gateway.jid().isEmpty() && key == gateway.jid()) {
            return &gateway;
        }
    }
    return nullptr;
}

// The order the came-online sound and the flags go by: ICQ, AIM, MSN, Yahoo.
int CameOnlineSlot(const ImGateway& gateway) {
    static const char* const order[] = {"icq", "aim", "msn", "yahoo"};
    for (int i = 0; i < 4; ++i) {
        if (String(gateway.name) == order[i]) {
            return i;
        }
    }
    return -1;
}

}  // namespace

std::int32_t DecimalOrZero(const String& text) {
    const std::string digits = text.trim().toUtf8Bytes();
    if (digits.empty()) {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    return *end == '\0' ? static_cast<std::int32_t>(value) : 0;
}

SoundSettings MainForm::CurrentSoundSettings() {
    SoundSettings values;
    values.volumeChat = settings.volumeChat;
    values.volumePopup = settings.volumePopup;
    values.volumeIncomeCallRing = settings.volumeIncomeCallRing;
    values.vibrateChat = settings.vibrateChat;
    values.vibratePopup = settings.vibratePopup;
    return values;
}

RosterItemInfo& MainForm::enterNewRecord(const String& key, const String& fullJid) {
    auto record = std::make_unique<RosterItemInfo>();
    record->jid = key;
    record->activeJid = fullJid;
    record->name = DisplayId(key);
    record->kind = JidKind(fullJid);
    return contactRecords_.enterRecord(std::move(record));
}

// --- The contact map as other pieces see it ---

RosterItemInfo* MainForm::Records::findRecord(const String& key) {
    auto it = form_.contacts_.find(key);
    return it == form_.contacts_.end() ? nullptr : it->second;
}

RosterItemInfo& MainForm::Records::enterRecord(std::unique_ptr<RosterItemInfo> record) {
    RosterItemInfo*& slot = form_.contacts_[record->jid];
    // A record already there stays: views and chats may point at it.
    if (slot == nullptr) {
        slot = record.release();
    }
    return *slot;
}

void MainForm::importPhoneBook(bool show) {
    if (phoneBook_ == nullptr) {
        phoneBook_ = std::make_unique<PhoneBookImport>();
    }
    phoneBook_->apply(show, contactRecords_);
    phoneBookShown_ = phoneBook_->shown();
}

GatewayAccountScreen& MainForm::gatewayScreen() {
    if (gatewayScreen_ == nullptr) {
        gatewayScreen_ = std::make_unique<GatewayAccountScreen>(getFormManager(), &commandSink_);
    }
    return *gatewayScreen_;
}

void MainForm::openGatewayAccount(const String& gateway, const String& notice) {
    gatewayScreen().open(gateway, notice);
}

// --- Roster ---

void MainForm::rpcOnXmppRoster(RpcCall& call) {
    XmlElement iq = call.popXml();
    const String type = iq.Attribute("type");
    const bool isResult = type == "result";
    const bool isPush = type == "set";
    const String from = NormalizeJid(iq.Attribute("from"));
    const bool fromServer = from.isEmpty() || from == NormalizeJid(client_.BareJid());
    // A push from anyone else could rewrite the user's contacts.
    if (isPush && !fromServer && GatewayOfJid(from).isEmpty()) {
        return;
    }
    XmlView query = iq.Child("query", kRosterNamespace);
    // A result without items answers a request that named the version
    // held: nothing changed since, and the changes still to come are pushes.
    const bool wholeRoster = isResult && !query.IsEmpty();
    if (wholeRoster || (isPush && fromServer && !rosterVersionOf_.isEmpty())) {
        noteRosterVersion(query.Attribute("ver"));
    }
    std::set<String> listed;
    XmlView item;
    while (query.NextChild(item)) {
        if (!item.Is("item", kRosterNamespace)) {
            continue;
        }
        const String key = NormalizeJid(item.Attribute("jid"));
        if (key.isEmpty()) {
            continue;
        }
        // On the roster, a sender is no stranger any more; a request of its
        // that waits without a row waits on its record now.
        const bool asked = strangerRequests_.forget(key);
        RosterItemInfo* contact = contactRecords_.findRecord(key);
        if (contact == nullptr) {
            contact = &enterNewRecord(key, key);
            contact->subscriptionRequest = asked;
        }
        contact->subscription = ParseSubscription(item.Attribute("subscription"));
        contact->onRoster = contact->subscription != SubscriptionRemove;
        if (contact->onRoster) {
            listed.insert(key);
        }
        const String name = item.Attribute("name");
        if (!name.isEmpty()) {
            contact->name = OutsideText(name, kContactNameUnits);
        } else if (contact->kind != KindPhone) {
            // A name taken off on the server goes here too, as a rename to
            // no name does; a phone number keeps the phone book's.
            contact->name = DisplayId(key);
        }
        contact->group = item.Child("group", kRosterNamespace).Text();
        // Someone subscribed to the user's presence has no request waiting
        // any more (answered from another resource, maybe while away).
        bool requestAnswered = false;
        if (contact->subscriptionRequest && (contact->subscription == SubscriptionFrom ||
                                             contact->subscription == SubscriptionBoth)) {
            contact->subscriptionRequest = false;
            requestAnswered = true;
        }
        if (isPush || settings.show_offline || requestAnswered) {
            postRosterUpdate(key);
        }
    }
    if (!isResult) {
        return;
    }
    if (wholeRoster) {
        // Who left the roster while no session listened (or while it asked
        // for none) leaves the list as a removal pushed would take it; its
        // record and chat stay. Phone numbers are the phone book's.
        for (RosterItemInfo* contact : MapValues(contacts_)) {
            if (contact->onRoster && contact->kind != KindPhone &&
                listed.count(contact->jid) == 0) {
                contact->onRoster = false;
                contact->subscription = SubscriptionRemove;
                postRosterUpdate(contact->jid);
            }
        }
    }
    const String bot = NormalizeJid(Endpoints::Get("ServiceBotJid"));
    const RosterItemInfo* botRecord = contactRecords_.findRecord(bot);
    if (!bot.isEmpty() && (botRecord == nullptr || !botRecord->onRoster)) {
        client_.AddContactNoGroup(bot, String());
    }
    if (!connector_.rosterShown() && !bot.isEmpty()) {
        const String phone = settings.phone.isEmpty() ? String("####") : settings.phone;
        sendToService("setmobile " + phone + " " +
                      UrlEncode(DeviceDescription(PlatformTypeText())));
        setmobilePending_ = true;
    }
    connector_.setRosterShown();
}

void MainForm::postRosterUpdate(const String& key) {
    // By key: the record may be gone before the roster queue runs.
    RpcCall update(&EventBodies::rpcOnRosterUpdateContact, "MainForm::rpcOnRosterUpdateContact");
    update.addString(key);
    rosterQueue_.post(std::move(update));
}

void MainForm::noteRosterVersion(const String& version) {
    rosterVersion_ = version;
    rosterVersionOf_ = version.isEmpty() ? String() : NormalizeJid(client_.BareJid());
}

void MainForm::rosterEditedHere() {
    // Sent, maybe never delivered: the records are no version of the
    // server's roster until the next whole one.
    rosterVersionOf_ = String();
}

void MainForm::rpcOnRosterUpdateContact(RpcCall& call) {
    // Also for a contact already seen online: a pushed rename or new group
    // must move its rows now, not at its next presence.
    refreshContact(contactRecords_.findRecord(call.popString()));
}

// --- Presence ---

void MainForm::rpcOnXmppPresence(RpcCall& call) {
    XmlElement presence = call.popXml();
    String from = presence.Attribute("from");
    const String key = NormalizeJid(from);
    RosterItemInfo* contact = contactRecords_.findRecord(key);
    // A room may announce itself from its bare address (its capabilities);
    // that is no contact's presence, and taken as one it would make the
    // room's record an ordinary contact's.
    if (contact == nullptr || contact->kind == ContactKind::Conference) {
        return;
    }
    String status =
        OutsideText(presence.Child("status", kClientNamespace).Text(), kOutsideStatusUnits);
    std::int32_t priority = DecimalOrZero(presence.Child("priority", kClientNamespace).Text());
    std::int32_t show = presence.Attribute("type") == "unavailable"
                            ? 0
                            : ParseShow(presence.Child("show", kClientNamespace).Text());
    String ext = presence.Child("c", kCapsNamespace).Attribute("ext");
    bool voice = ext.indexOf("voice-v1") >= 0;
    bool video = ext.indexOf("video-v1") >= 0;

    const String current = contact->activeJid;
    const bool withoutResource = from.indexOf("/") < 0;
    const bool takeAsIs =
        withoutResource || ((current == key || from == current) && contact->resources == nullptr);
    if (!takeAsIs) {
        if (contact->resources == nullptr) {
            contact->resources = std::make_unique<ContactResources>();
        }
        ContactResources& resources = *contact->resources;
        const std::int32_t now = nowSeconds();
        if (current != key && !resources.contains(current) && contact->show != 0) {
            ContactResource kept;
            kept.jid = current;
            kept.show = contact->show;
            kept.status = contact->status;
            kept.priority = contact->priority;
            kept.voice = contact->voice;
            kept.video = contact->video;
            kept.time = now;
            resources.put(kept);
        }
        if (show != 0) {
            ContactResource fresh;
            fresh.jid = from;
            fresh.show = show;
            fresh.status = status;
            fresh.priority = priority;
            fresh.voice = voice;
            fresh.video = video;
            fresh.time = now;
            resources.put(fresh);
        } else {
            resources.erase(from);
        }
        if (const ContactResource* best = resources.best()) {
            from = best->jid;
            show = best->show;
            status = best->status;
            voice = best->voice;
            video = best->video;
            priority = best->priority;
        } else if (resources.anyOnline()) {
            // Only resources past the bound are left: the contact is in the
            // state of the best of them, its status text unknown until one
            // speaks again; with none remembered, simply online.
            const ContactResources::Unstored* unstored = resources.bestUnstored();
            from = key;
            show = unstored != nullptr ? unstored->show : ShowAvailable;
            status = String();
            voice = false;
            video = false;
            priority = unstored != nullptr ? unstored->priority : 0;
        } else {
            // The last resource went: its memory goes with it.
            contact->resources.reset();
        }
        if (ChatPanel* view = chatViewOf(contact)) {
            view->setLastResource(String());
        }
    }
    contact->activeJid = from;
    contact->show = show;
    contact->status = status;
    contact->priority = priority;
    contact->kind = JidKind(from);

    const int kind = contact->kind;
    if ((kind >= 1 && kind <= 4) || (kind >= 8 && kind <= 10)) {
        contact->voice = true;
    } else {
        const ContactResources* resources = contact->resources.get();
        contact->voice = voice || (resources != nullptr && resources->anyVoice());
        contact->video = video || (resources != nullptr && resources->anyVideo());
    }

    XmlView update = presence.Child("x", kAvatarUpdateNamespace);
    if (!update.IsEmpty()) {
        contact->avatarHash = update.Child("photo", kAvatarUpdateNamespace).Text().toLowerCase();
    }
    onContactPresence(contact);
}

void MainForm::forgetPresences() {
    for (RosterItemInfo* contact : MapValues(contacts_)) {
        // Rooms take their occupants afresh when they are joined again;
        // phone numbers are reached through the calling service, never by
        // their presence; a stranger asking for a subscription stays listed
        // with its request.
        if (contact->kind == ContactKind::Conference || contact->kind == ContactKind::Phone ||
            contact->subscriptionRequest || (contact->show == 0 && contact->resources == nullptr)) {
            continue;
        }
        contact->resources.reset();
        contact->activeJid = NormalizeJid(contact->jid);
        contact->show = 0;
        contact->status = String();
        contact->priority = 0;
        contact->kind = JidKind(contact->activeJid);
        const int kind = contact->kind;
        contact->voice = (kind >= 1 && kind <= 4) || (kind >= 8 && kind <= 10);
        contact->video = false;
        if (ChatPanel* view = chatViewOf(contact)) {
            view->setLastResource(String());
        }
        refreshContact(contact);
    }
}

void MainForm::onContactPresence(RosterItemInfo* contact) {
    refreshContact(contact);
    requestAvatar(contact);
    if (contact == nullptr || contact->show <= 0) {
        return;
    }
    const ImGateway* gateway = GatewayItself(contact->jid);
    const int slot = gateway == nullptr ? -1 : CameOnlineSlot(*gateway);
    if (slot >= 0 && !gatewaySoundPlayed_[slot]) {
        gatewaySoundPlayed_[slot] = true;
        PlayNetworkSound(gateway->kind, CurrentSoundSettings());
    }
}

// --- Subscriptions ---

void MainForm::onSubscriptionRequest(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    if (GatewayItself(contact->jid) != nullptr) {
        contact->subscriptionRequest = false;
        strangerRequests_.forget(contact->jid);
        client_.ApproveAndSubscribe(contact->jid);
        return;
    }
    refreshContact(contact);
    PlayPopupMessageSound(contact->kind, CurrentSoundSettings());
}

void MainForm::noteRefusal(RefusedWhat what) {
    if (refusals_[what].add()) {
        RpcCall tell(&EventBodies::rpcTellRefusals, "MainForm::rpcTellRefusals");
        tell.addInt(what);
        callQueue_.post(std::move(tell));
    }
}

void MainForm::rpcTellRefusals(RpcCall& call) {
    static constexpr int kTexts[] = {kRefusedRequestsText, kRefusedOffersText,
                                     kRequestsPastRowsText};
    const int what = call.popInt();
    if (what == RefusedRequests) {
        showNotice(GetLangStringWithCount(kTexts[what], refusals_[what].tell()) + " " +
                   OutsideText(lastDropped_, kContactNameUnits));
    } else if (what == RefusedOffers) {
        showNotice(GetLangStringWithCount(kTexts[what], refusals_[what].tell()));
    } else if (what == RequestsPastRows) {
        // How many wait now, not how many rows went.
        refusals_[what].tell();
        showNotice(GetLangStringWithCount(kTexts[what], strangerRequests_.waiting()));
    }
}

void MainForm::rpcOnXmppSharedStatus(RpcCall&) {
    updateCaption();
}

// --- Lookups ---

RosterItemInfo* MainForm::findContact(const String& jid) {
    // A room's occupant by its full address, then the room itself.
    if (JoinedRoom* room = joinedRoom(jid)) {
        auto occupant = room->occupants.find(jid);
        if (occupant != room->occupants.end()) {
            return occupant->second.get();
        }
    }
    auto room = joinedRooms_.find(jid);
    if (room != joinedRooms_.end()) {
        return room->second->roomItem.get();
    }
    return contactRecords_.findRecord(NormalizeJid(jid));
}

String MainForm::chatTargetJid(ChatPanel* view, RosterItemInfo* contact) {
    if (contact == nullptr) {
        return String();
    }
    if (contact->resources != nullptr && view != nullptr) {
        for (const String& resource : {view->getChosenResource(), view->getLastResource()}) {
            if (!resource.isEmpty() && contact->resources->contains(resource)) {
                return resource;
            }
        }
    }
    return contact->jid;
}

std::vector<ContactResource> MainForm::contactResources(const RosterItemInfo* contact) {
    if (contact == nullptr || contact->resources == nullptr) {
        return {};
    }
    return contact->resources->ranked();
}

// --- Edits ---

// Every place that shows the contact follows it: its rows, its chat's tab,
// an open card about it and the caption of its chat.
void MainForm::refreshContact(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    addToRoster(contact);
    updateFilteredRow(contact);
    if (chatTabs_ != nullptr) {
        const int tab = chatTabs_->indexOf(contact->name, contact);
        if (tab >= 0) {
            chatTabs_->setCaption(tab, contact->name);
        }
    }
    if (contactInfoForm_ != nullptr && infoContact() == contact) {
        contactInfoForm_->update(*contact);
    }
    if (contact == currentChatContact_) {
        updateCaption();
    }
}

void MainForm::renameContact(RosterItemInfo* contact, const String& name) {
    if (contact == nullptr) {
        return;
    }
    const String gateway = GatewayOfJid(contact->jid);
    if (!gateway.isEmpty()) {
        client_.TransportRosterSet(gateway, contact->jid, name, contact->group);
    } else {
        client_.RosterSet(contact->jid, name, contact->group);
    }
    contact->name = name.isEmpty() ? DisplayId(contact->jid) : name;
    rosterEditedHere();
    refreshContact(contact);
}

void MainForm::setContactGroup(RosterItemInfo* contact, const String& group) {
    if (contact == nullptr) {
        return;
    }
    const String gateway = GatewayOfJid(contact->jid);
    if (!gateway.isEmpty()) {
        client_.TransportRosterSet(gateway, contact->jid, contact->name, group);
    } else {
        client_.RosterSet(contact->jid, contact->name, group);
    }
    contact->group = group;
    rosterEditedHere();
    refreshContact(contact);
}

void MainForm::addUnread(RosterItemInfo* contact) {
    if (contact != nullptr) {
        ++contact->unreadMessages;
        refreshContact(contact);
    }
}

void MainForm::addRoomTraffic(RosterItemInfo* contact) {
    if (contact != nullptr) {
        ++contact->unreadRoomMessages;
        refreshContact(contact);
    }
}

void MainForm::removeContactRecord(const String& key) {
    strangerRequests_.forget(key);
    eraseRecord(key);
}

void MainForm::eraseRecord(const String& key) {
    auto it = contacts_.find(key);
    if (it == contacts_.end()) {
        return;
    }
    RosterItemInfo* contact = it->second;
    contacts_.erase(it);
    unlinkRecord(contact);
    // A room's record goes with its joined room, which owns it.
    JoinedRoom* room = joinedRoom(key);
    if (room != nullptr && room->roomItem.get() == contact) {
        dropJoinedRoom(NormalizeJid(key));
        return;
    }
    delete contact;
}

void MainForm::unlinkRecord(RosterItemInfo* contact) {
    if (contact == nullptr) {
        return;
    }
    for (RosterListPanel* view : MapValues(groupViews_)) {
        if (view->indexOf(contact) >= 0) {
            view->removeContact(contact, -1);
        }
        view->removeNoticesOf(contact);
    }
    if (filterResults_ != nullptr) {
        if (filterResults_->indexOf(contact) >= 0) {
            filterResults_->removeContact(contact, -1);
        }
        filterResults_->removeNoticesOf(contact);
    }
    removeChatNoticesOf(contact);
    // Its own chat, and the notices shown there, go with it.
    std::erase_if(noticeChats_, [contact](const auto& entry) { return entry.second == contact; });
    if (chatTabs_ != nullptr) {
        const int tab = chatTabs_->indexOf(contact->name, contact);
        if (tab >= 0) {
            chatTabs_->remove(tab);
        }
    }
    if (contact == currentChatContact_) {
        setActiveChat(nullptr);
    }
    auto view = chatViews_.find(contact);
    if (view != chatViews_.end()) {
        if (getContentPanel() == view->second.get()) {
            showContent(groupView(currentGroup_));
        }
        chatViews_.erase(view);
    }
    for (RosterItemInfo** holder :
         {&composingContact_, &callbackContact_, &subscriptionContact_, &callContact_}) {
        if (*holder == contact) {
            *holder = nullptr;
        }
    }
}
