#include <map>

#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/GatewayAddresses.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/AddContactForm.h"
#include "screens/ContactConfirmForm.h"
#include "screens/ContactInfoForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/MemberListForm.h"
#include "screens/RosterListPanel.h"

namespace {

constexpr int kRenameTitleText = 188;
constexpr int kErrorTitleText = 339;
constexpr int kGoneContactText = 662;
constexpr int kNameText = 504;
constexpr int kRenameOkText = 6;

// The contact-information menu: vCard, copy status, copy address, save
// avatar, client version.
constexpr int kVCardText = 278;
constexpr int kCopyStatusText = 557;
constexpr int kCopyAddressText = 558;
constexpr int kSaveAvatarText = 559;
constexpr int kVersionText = 560;

// "node%domain@gateway", the domain defaulting to the network's own.
String GatewayAddress(const String& address, const char* defaultDomainKey, const char* gatewayKey) {
    const String gateway = Endpoints::Get(gatewayKey);
    if (gateway.isEmpty()) {
        return String();
    }
    const int at = address.indexOf("@");
    String node = at < 0 ? address : address.substring(0, at);
    String domain = at < 0 ? Endpoints::Get(defaultDomainKey) : address.substring(at + 1);
    return node + "%" + domain + "@" + gateway;
}

// The group names in use as the group screens take them.
std::map<String, int> GroupNames(const std::map<String, String>& known) {
    std::map<String, int> groups;
    for (const auto& entry : known) {
        groups[entry.first] = 1;
    }
    return groups;
}

}  // namespace

MainForm::NewContact MainForm::NewContactAddress(const String& kindText, const String& address,
                                                 const String& digits, const String& nickname) {
    NewContact made{String(), nickname};
    const String service = Endpoints::Get("ServiceDomain");
    const int at = address.indexOf("@");
    if (kindText == "Phone number") {
        if (digits.isEmpty() || service.isEmpty()) {
            return made;
        }
        made.jid = digits + "@" + service;
        if (made.nickname.isEmpty()) {
            made.nickname = digits;
        }
    } else if (kindText == "SIP phone") {
        if (address.isEmpty() || service.isEmpty()) {
            return made;
        }
        made.jid = ReplaceAll(address, "@", "%") + "@" + service;
        if (made.nickname.isEmpty()) {
            made.nickname = address;
        }
    } else if (kindText == "Zelvorant" || kindText == "Google Talk" || kindText == "Jabber") {
        made.jid = address;
    } else if (kindText == "ICQ") {
        made.jid = GatewayAddress(address, "IcqDefaultDomain", "IcqGatewayHost");
    } else if (kindText == "AOL Instant Messenger") {
        made.jid = GatewayAddress(address, "AimDefaultDomain", "AimGatewayHost");
    } else if (kindText == "Yahoo! Messenger") {
        made.jid = GatewayAddress(address, "YahooDefaultDomain", "YahooGatewayHost");
    } else if (kindText == "MSN/Live Messenger") {
        const String gateway = Endpoints::Get("MsnGatewayHost");
        if (!gateway.isEmpty()) {
            made.jid = ReplaceAll(address, "@", "%") + "@" + gateway;
        }
    } else if (kindText == "Gizmo Project") {
        const String chat = Endpoints::Get("GizmoDomain");
        if (!chat.isEmpty()) {
            made.jid = (at < 0 ? address : address.substring(0, at)) + "@" + chat;
        }
    }
    if (address.isEmpty() && kindText != "Phone number") {
        made.jid = String();
    }
    return made;
}

void MainForm::askText(int titleLang, int promptLang, const String& text, int command,
                       int keyLang) {
    inputDialog_.reset();
    inputDialog_ = std::make_unique<InputDialog>(getFormManager(), &commandSink_,
                                                 GetLangString(titleLang), text, InputMode::Any);
    inputDialog_->setPrompt(GetLangString(promptLang), String(), true);
    inputDialog_->setSoftKeyText(command, keyLang, SoftKeyKind::Command);
    inputDialog_->setSoftKeyText(ToolkitCommand::GoBack, 4, SoftKeyKind::Back);
    inputDialog_->show(this);
}

void MainForm::openSubscriptionQuestion(RosterItemInfo* contact, Screen* back) {
    if (contact == nullptr) {
        return;
    }
    askSubscription(*contact, back);
    subscriptionContact_ = contact;
}

void MainForm::askSubscription(const RosterItemInfo& shown, Screen* back) {
    subscriptionJid_ = shown.jid;
    subscriptionContact_ = nullptr;
    questionFromList_ = back != nullptr && back == requestList_.get();
    subscriptionForm_.reset();
    subscriptionForm_ = std::make_unique<ContactConfirmForm>(
        ContactConfirmForm::Request{}, getFormManager(), &commandSink_, &shown, 51065, 51066);
    subscriptionForm_->show(back != nullptr ? back : this);
}

RosterItemInfo* MainForm::heldContact(const String& jid) {
    if (jid.isEmpty()) {
        return nullptr;
    }
    RosterItemInfo* contact = findContact(jid);
    // A contact the server removed keeps its record, for its chat, until
    // the chat closes.
    if (contact == nullptr || contact->subscription == SubscriptionRemove) {
        contact = nullptr;
        showNote(GetLangString(kErrorTitleText),
                 ReplaceAll(GetLangString(kGoneContactText), "%NAME%", BareJid(jid)));
    }
    return contact;
}

bool MainForm::handleContactCommand(int id) {
    switch (id) {
        case 51134: {
            RosterItemInfo* entry = nullptr;
            if (currentChatView_ != nullptr && getContentPanel() == currentChatView_) {
                entry = const_cast<RosterItemInfo*>(currentChatView_->selectedItemData());
            } else {
                entry = const_cast<RosterItemInfo*>(groupView(currentGroup_)->selectedData());
            }
            if (entry == nullptr) {
                return true;
            }
            if (entry->subscriptionRequest) {
                openSubscriptionQuestion(entry);
                return true;
            }
            if (entry->kind == KindConference) {
                auto room = joinedRooms_.find(entry->jid);
                if (room != joinedRooms_.end() && room->second->joinTime == 0) {
                    rejoinRoom(entry);
                }
            }
            activateTab(String(), entry);
            return true;
        }
        case 51005:
        case 51261: {
            const RosterItemInfo* contact = selectedContact();
            if (id == 51261) {
                contact = memberListForm_ != nullptr ? memberListForm_->selectedMember() : nullptr;
            }
            if (contact == nullptr) {
                return true;
            }
            Screen* back = getFormManager()->current();
            contactInfoForm_.reset();
            contactInfoForm_ =
                std::make_unique<ContactInfoForm>(getFormManager(), contact, &commandSink_, 51238);
            contactInfoForm_->show(back);
            return true;
        }
        case 51006:
            if (RosterItemInfo* contact = selectedContact()) {
                renameJid_ = contact->jid;
                askText(kRenameTitleText, kNameText, contact->name, 51067, kRenameOkText);
            }
            return true;
        case 51067: {
            const String name = inputDialog_ != nullptr ? inputDialog_->text().trim() : String();
            if (name.isEmpty()) {
                return true;
            }
            if (RosterItemInfo* contact = heldContact(renameJid_)) {
                renameContact(contact, name);
                updateCaption();
                activate();
            }
            return true;
        }
        case 51007:
            if (RosterItemInfo* contact = selectedContact()) {
                removalJid_ = contact->jid;
                removalForm_.reset();
                removalForm_ = std::make_unique<ContactConfirmForm>(
                    getFormManager(), &commandSink_, contact, 51069, ToolkitCommand::GoBack);
                removalForm_->show(this);
            }
            return true;
        case 51069:
            removeCandidate();
            return true;
        case 51016:
            activateTab(currentGroup_, nullptr);
            return true;
        case 51018:
            if (RosterItemInfo* contact = selectedContact()) {
                activateTab(String(), contact);
            }
            return true;
        case 51165: {
            const int row = getSubmenu()->selectedIndex();
            if (row >= 0 && row < static_cast<int>(quickPicks_.size())) {
                if (RosterItemInfo* contact = candidate(quickPicks_[static_cast<size_t>(row)])) {
                    activateTab(String(), contact);
                }
            }
            return true;
        }
        case 51033:
            if (RosterItemInfo* contact = selectedContact()) {
                groupMoveJid_ = contact->jid;
                groupChoiceForm_.reset();
                groupChoiceForm_ =
                    std::make_unique<GroupChoiceForm>(getFormManager(), &commandSink_, 51141,
                                                      GroupNames(knownGroups_), contact->group);
                groupChoiceForm_->show(this);
            }
            return true;
        case 51141:
            if (RosterItemInfo* contact = heldContact(groupMoveJid_)) {
                if (groupChoiceForm_ != nullptr) {
                    setContactGroup(contact, groupChoiceForm_->selectedValue().trim());
                }
                activate();
            }
            return true;
        case 51019: {
            addContactForm_.reset();
            addContactForm_ = std::make_unique<AddContactForm>(getFormManager(), &commandSink_,
                                                               51077, GroupNames(knownGroups_));
            addContactForm_->show(this);
            return true;
        }
        case 51077:
            addFromForm();
            return true;
        case 51065:
        case 51066:
            answerSubscription(id == 51065);
            return true;
        case 51238:
            contactInfoMenu();
            return true;
        case 51239:
        case 51240:
            if (const RosterItemInfo* contact = infoContact()) {
                if (id == 51239) {
                    CopyToClipboard(contact->status);
                } else if (contact->kind == KindConference || !inJoinedRooms(contact)) {
                    CopyToClipboard(contact->jid);
                } else if (!contact->realJid.isEmpty()) {
                    // A room occupant: the real address when the room shows it.
                    CopyToClipboard(BareJid(contact->realJid));
                } else {
                    CopyToClipboard(contact->activeJid.isEmpty() ? contact->jid
                                                                 : contact->activeJid);
                }
            }
            return true;
        case 51242:
            if (const RosterItemInfo* contact = infoContact()) {
                const String target =
                    contact->activeJid.isEmpty() ? contact->jid : contact->activeJid;
                requestClientVersion(target);
            }
            return true;
        case 51244:
            StopWaitPopup();
            versionAnswer_.drop();
            if (contactInfoForm_ != nullptr) {
                contactInfoForm_->show(this);
            } else {
                activate();
            }
            return true;
        default:
            return false;
    }
}

void MainForm::removeCandidate() {
    RosterItemInfo* contact = heldContact(removalJid_);
    if (contact == nullptr) {
        return;
    }
    closeChat(contact);
    if (contact->kind == KindConference) {
        // Left by closeChat above, the room goes; a record it held stays
        // until teardown, since rows and forms may still point at it.
        auto joined = joinedRooms_.find(contact->jid);
        if (joined != joinedRooms_.end()) {
            JoinedRoom* room = joined->second;
            joinedRooms_.erase(joined);
            if (room->roomItem != nullptr) {
                // Kept alive by the teardown list alone, so it must leave
                // the contacts too (the teardown deletes both).
                auto listed = contacts_.find(contact->jid);
                if (listed != contacts_.end() && listed->second == room->roomItem.get()) {
                    contacts_.erase(listed);
                }
                temporaryContacts_.push_back(room->roomItem.release());
            }
            delete room;
        }
        settings.bookmarkedRooms.erase(contact->jid);
        saveSettings();
    } else {
        const String gateway = GatewayOfJid(contact->jid);
        if (!gateway.isEmpty()) {
            client_.TransportRosterRemove(gateway, contact->jid);
        }
        client_.RosterRemove(contact->jid);
        rosterEditedHere();
    }
    removeRows(contact);
    contact->subscription = SubscriptionRemove;
    activateTab(currentGroup_, nullptr);
    activate();
}

void MainForm::removeRows(const RosterItemInfo* contact) {
    for (RosterListPanel* view : MapValues(groupViews_)) {
        if (view->indexOf(contact) >= 0) {
            view->removeContact(contact, -1);
        }
    }
    if (filterResults_ != nullptr && filterResults_->indexOf(contact) >= 0) {
        filterResults_->removeContact(contact, -1);
    }
}

void MainForm::addFromForm() {
    if (addContactForm_ == nullptr) {
        return;
    }
    const NewContact made =
        NewContactAddress(addContactForm_->kindText(), addContactForm_->address(),
                          addContactForm_->phoneDigits(), addContactForm_->nickname());
    if (made.jid.isEmpty()) {
        return;  // the form stays open
    }
    const String gateway = GatewayOfJid(made.jid);
    if (!gateway.isEmpty()) {
        client_.TransportSubscribe(gateway, made.jid);
    } else {
        client_.AddContact(made.jid, made.nickname, addContactForm_->group());
    }
    activate();
}

void MainForm::answerSubscription(bool yes) {
    const String jid = subscriptionJid_;
    const String gateway = GatewayOfJid(jid);
    // The answer the sender reads: a refusal too, so that its server stops
    // offering the request again at each login.
    const auto answer = [&] {
        rosterEditedHere();
        if (yes && !gateway.isEmpty()) {
            client_.TransportSubscribeBoth(gateway, jid);
        } else if (yes) {
            client_.ApproveAndSubscribe(jid);
        } else if (gateway.isEmpty()) {
            client_.SendUnsubscribed(jid);
        }
    };
    RosterItemInfo* contact = candidate(jid);
    if (contact == nullptr) {
        // A request listed without a row is answered by its address.
        if (strangerRequests_.forget(NormalizeJid(jid))) {
            answer();
        }
    } else {
        contact->subscriptionRequest = false;
        const bool stranger = strangerRequests_.forget(contact->jid);
        answer();
        if (yes) {
            contact->subscription = SubscriptionBoth;
            refreshContact(contact);
        } else if (stranger && gateway.isEmpty()) {
            // A stranger refused leaves nothing behind; a gateway's contact
            // keeps its record, as the gateway may name it again.
            removeContactRecord(NormalizeJid(jid));
        } else {
            contact->subscription = SubscriptionRemove;
            removeRows(contact);
        }
    }
    if (questionFromList_ && requestList_ != nullptr) {
        questionFromList_ = false;
        showRequestList();
    } else {
        activate();
    }
}

const RosterItemInfo* MainForm::infoContact() {
    if (contactInfoForm_ == nullptr) {
        return nullptr;
    }
    const String& jid = contactInfoForm_->jid();
    if (RosterItemInfo* contact = findContact(jid)) {
        if (contact->jid == jid.toLowerCase() || contact->kind != KindConference) {
            return contact;
        }
    }
    // A room occupant, keyed by its full room JID.
    auto room = joinedRooms_.find(BareJid(jid).toLowerCase());
    if (room != joinedRooms_.end()) {
        auto occupant = room->second->occupants.find(jid);
        if (occupant != room->second->occupants.end()) {
            return occupant->second.get();
        }
    }
    return nullptr;
}

void MainForm::contactInfoMenu() {
    const RosterItemInfo* contact = infoContact();
    if (contact == nullptr) {
        return;
    }
    MenuPanel* menu = contactInfoForm_->getMenu();
    menu->clear();
    AddButtonByIdKey(menu, 51143, kVCardText, '1');
    if (!contact->status.isEmpty()) {
        AddButtonByIdKey(menu, 51239, kCopyStatusText, '2');
    }
    AddButtonByIdKey(menu, 51240, kCopyAddressText, '3');
    const String hash =
        contact->avatarHash.isEmpty() ? AvatarHashForJid(contact->jid) : contact->avatarHash;
    if (settings.avatarsEnable && !hash.isEmpty()) {
        AddButtonByIdKey(menu, 51241, kSaveAvatarText, '4');
    }
    if (contact->show != ShowOffline) {
        AddButtonByIdKey(menu, 51242, kVersionText, '5');
    }
    contactInfoForm_->showMenu(true, 0, 0);
}
