// What the user does to rooms: joining (a new room, a bookmark, an
// address), the occupant list and its menu, the occupant actions (kick,
// ban, voice, moderator, affiliations), the affiliation lists, the subject,
// the own nick and the room configuration.
#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "gui/Button.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/NativeEdit.h"
#include "gui/SelectForm.h"
#include "gui/SelectItem.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/JoinRoomForm.h"
#include "screens/MemberListForm.h"
#include "screens/XDataForm.h"
#include "xmpp/XmppSession.h"

namespace {

enum RoomCommand {
    kJoinNew = 51029,
    kEditBookmark = 51030,
    kOccupantList = 51031,
    kSubjectAsk = 51032,
    kKick = 51034,
    kBan = 51035,
    kGrantVoice = 51036,
    kRevokeVoice = 51037,
    kGrantModerator = 51038,
    kRevokeModerator = 51039,
    kRemoveAffiliation = 51040,
    kGrantMember = 51041,
    kGrantAdmin = 51042,
    kGrantOwner = 51043,
    kOccupantMenu = 51044,
    kOwnerList = 51045,
    kAdminList = 51046,
    kMemberList = 51047,
    kOutcastList = 51048,
    kListMenu = 51049,
    kListAddAsk = 51050,
    kListAddBack = 51051,
    kListRemove = 51052,
    kConfigRequest = 51053,
    kJoinConfirmed = 51081,
    kOccupantChat = 51082,
    kSubjectApply = 51085,
    kListAddApply = 51089,
    kListCancel = 51090,
    kConfigCancel = 51092,
    kNickAsk = 51203,
    kNickApply = 51204,
    kAffiliationLists = 51220,
    kOccupantInfo = 51261,
};

constexpr int kNoSubjectText = 674;
constexpr const char* kNewRoomName = "zelvorant";

enum Affiliation { kNone = 0, kOutcast = 1, kMember = 2, kAdmin = 3, kOwner = 4 };
enum Role { kNoRole = 0, kVisitor = 1, kParticipant = 2, kModerator = 3 };

// The user's nick for a new room: the account's name before "@".
String DefaultNick() {
    const int at = settings.username.indexOf("@");
    return at < 0 ? settings.username : settings.username.substring(0, at);
}

struct MenuEntry {
    int command;
    int text;
    int hotkey;
};

}  // namespace

// The occupant menu by the user's own affiliation A and role R and the
// occupant's a and r: who may act on whom.
static std::vector<MenuEntry> OccupantMenu(int A, int R, int a, int r, bool occupant) {
    std::vector<MenuEntry> entries;
    if (occupant) {
        entries.push_back({kOccupantChat, 143, '*'});
        entries.push_back({kOccupantInfo, 147, '#'});
        const bool above = A >= a;
        const bool admin = A > kMember;
        const struct {
            bool shown;
            MenuEntry entry;
        } actions[] = {
            {R == kModerator && above, {kKick, 280, '1'}},
            {admin && above, {kBan, 281, '2'}},
            {R == kModerator && r == kVisitor, {kGrantVoice, 282, '3'}},
            {R == kModerator && r > kVisitor && a < kAdmin && above, {kRevokeVoice, 283, '3'}},
            {admin && r < kModerator, {kGrantModerator, 284, '4'}},
            {admin && r == kModerator && a < kAdmin && above, {kRevokeModerator, 285, '4'}},
            {admin && a != kNone && above, {kRemoveAffiliation, 289, '5'}},
            {admin && a != kMember && above, {kGrantMember, 286, '6'}},
            {A == kOwner && a != kAdmin, {kGrantAdmin, 287, '7'}},
            {A == kOwner && a != kOwner, {kGrantOwner, 288, '8'}},
        };
        for (const auto& action : actions) {
            if (action.shown) {
                entries.push_back(action.entry);
            }
        }
    }
    if (A > kMember) {
        entries.push_back({kAffiliationLists, 501, '9'});
    }
    return entries;
}

void MainForm::openJoinRoomForm(const String& roomJid, bool popup) {
    RoomBookmark bookmark;
    // An address without a node is the room service's: the user names the room.
    const int at = roomJid.indexOf("@");
    bookmark.room = at < 0 ? String() : roomJid.substring(0, at);
    bookmark.host = at < 0 ? roomJid : roomJid.substring(at + 1);
    bookmark.nick = DefaultNick();
    bookmark.popup = popup;
    joinRoomForm_.reset();
    joinRoomForm_ = std::make_unique<JoinRoomForm>(getFormManager(), bookmark, &commandSink_,
                                                   kJoinConfirmed, true);
    joinRoomForm_->show(getFormManager()->current());
}

bool MainForm::handleRoomCommand(int id) {
    FormManager* manager = getFormManager();
    // The room an occupant list or a selected row stands for.
    auto listRoom = [this]() -> String {
        if (memberListForm_ != nullptr) {
            return memberListForm_->roomJid();
        }
        RosterItemInfo* selected = selectedContact();
        return selected == nullptr ? String() : NormalizeJid(selected->jid);
    };
    // The live record of the occupant selected in the list; null.
    auto selectedOccupant = [this]() -> RosterItemInfo* {
        if (memberListForm_ == nullptr) {
            return nullptr;
        }
        const RosterItemInfo* copy = memberListForm_->selectedMember();
        JoinedRoom* room = joinedRoom(memberListForm_->roomJid());
        if (copy == nullptr || room == nullptr) {
            return nullptr;
        }
        auto it = room->occupants.find(copy->jid);
        return it == room->occupants.end() ? nullptr : it->second.get();
    };
    auto openInput = [this, manager](int title, const String& text, int okCommand, int okText,
                                     Screen* back) {
        inputDialog_.reset();
        inputDialog_ = std::make_unique<InputDialog>(manager, &commandSink_, GetLangString(title),
                                                     text, InputMode::Any);
        inputDialog_->setSoftKeyText(okCommand, okText, SoftKeyKind::Command);
        inputDialog_->show(back);
    };

    switch (id) {
        case kJoinNew: {
            RoomBookmark bookmark;
            bookmark.room = kNewRoomName;
            bookmark.host = Endpoints::Get("ConferenceServiceHost");
            bookmark.nick = DefaultNick();
            joinRoomForm_.reset();
            joinRoomForm_ = std::make_unique<JoinRoomForm>(manager, bookmark, &commandSink_,
                                                           kJoinConfirmed, true);
            joinRoomForm_->show(manager->current());
            return true;
        }
        case kEditBookmark: {
            RosterItemInfo* selected = selectedContact();
            if (selected == nullptr) {
                return true;
            }
            auto it = settings.bookmarkedRooms.find(BareJid(selected->jid));
            if (it == settings.bookmarkedRooms.end()) {
                it = settings.bookmarkedRooms.find(NormalizeJid(selected->jid));
            }
            if (it != settings.bookmarkedRooms.end()) {
                joinRoomForm_.reset();
                joinRoomForm_ = std::make_unique<JoinRoomForm>(manager, it->second, &commandSink_,
                                                               kJoinConfirmed, false);
                joinRoomForm_->show(manager->current());
            }
            return true;
        }
        case kJoinConfirmed: {
            if (joinRoomForm_ == nullptr) {
                return true;
            }
            const RoomBookmark bookmark = joinRoomForm_->bookmark();
            const String key = bookmark.room + "@" + bookmark.host;
            if (!bookmark.room.isEmpty() && !bookmark.host.isEmpty()) {
                settings.bookmarkedRooms[key] = bookmark;
                saveSettings();
                JoinedRoom* room = joinedRoom(key);
                if (room != nullptr && room->joinTime > 0) {
                    // The nick changes by joining again.
                    room->ownNick = bookmark.nick;
                    client_.JoinRoomWithPassword(NormalizeJid(key), bookmark.nick,
                                                 bookmark.password);
                } else {
                    RosterItemInfo* record = roomEntry(key, bookmark);
                    if (bookmark.connect || joinRoomForm_->isJoin()) {
                        joinSavedRoom(key);
                        if (record != nullptr) {
                            activateTab(String(), record);
                        }
                    }
                }
            }
            activate();
            return true;
        }
        case kOccupantList: {
            RosterItemInfo* selected = selectedContact();
            JoinedRoom* room = selected == nullptr ? nullptr : joinedRoom(selected->jid);
            if (room == nullptr) {
                return true;
            }
            const RoomBookmark* bookmark = nullptr;
            for (const auto& [name, saved] : settings.bookmarkedRooms) {
                if (NormalizeJid(name) == NormalizeJid(selected->jid)) {
                    bookmark = &saved;
                }
            }
            const bool avatars =
                settings.avatarsEnable && bookmark != nullptr && bookmark->showAvatars;
            memberListForm_.reset();
            memberListForm_ = std::make_unique<MemberListForm>(
                manager, NormalizeJid(selected->jid), room->occupants, &commandSink_, avatars,
                kOccupantMenu, kOccupantChat, kOccupantInfo);
            memberListForm_->show(manager->current());
            return true;
        }
        case kOccupantChat: {
            RosterItemInfo* occupant = selectedOccupant();
            if (occupant != nullptr) {
                activateTab(String(), occupant);
                activate();
            }
            return true;
        }
        case kOccupantMenu: {
            JoinedRoom* room =
                memberListForm_ == nullptr ? nullptr : joinedRoom(memberListForm_->roomJid());
            if (room == nullptr) {
                return true;
            }
            const RosterItemInfo* occupant = memberListForm_->selectedMember();
            const std::vector<MenuEntry> entries =
                OccupantMenu(room->ownAffiliation, room->ownRole,
                             occupant == nullptr ? 0 : occupant->affiliation,
                             occupant == nullptr ? 0 : occupant->role, occupant != nullptr);
            if (entries.empty()) {
                // Nothing chosen and no lists to offer: an empty menu would
                // take the keys with nothing to choose.
                memberListForm_->setStatusColored(GetLangString(kChooseFirstText), Form::TitleBlue);
                RepaintIfCurrent(memberListForm_.get());
                return true;
            }
            MenuPanel* menu = memberListForm_->getMenu();
            menu->clear();
            for (const MenuEntry& entry : entries) {
                AddButtonByIdArrowKey(menu, entry.command, entry.text,
                                      entry.command == kAffiliationLists, entry.hotkey);
            }
            memberListForm_->showMenu(true, 0, 0);
            return true;
        }
        case kKick:
        case kBan:
        case kGrantVoice:
        case kRevokeVoice:
        case kGrantModerator:
        case kRevokeModerator:
        case kRemoveAffiliation:
        case kGrantMember:
        case kGrantAdmin:
        case kGrantOwner: {
            RosterItemInfo* occupant = selectedOccupant();
            if (occupant == nullptr) {
                return true;
            }
            static const std::map<int, std::pair<bool, int>> kRequests = {
                {kKick, {true, kNoRole}},
                {kBan, {false, kOutcast}},
                {kGrantVoice, {true, kParticipant}},
                {kRevokeVoice, {true, kVisitor}},
                {kGrantModerator, {true, kModerator}},
                {kRevokeModerator, {true, kParticipant}},
                {kRemoveAffiliation, {false, kNone}},
                {kGrantMember, {false, kMember}},
                {kGrantAdmin, {false, kAdmin}},
                {kGrantOwner, {false, kOwner}},
            };
            const auto& [isRole, value] = kRequests.at(id);
            if (isRole) {
                client_.SetRole(occupant->jid, value, String());
            } else {
                // Affiliations belong to accounts: a room refuses a
                // resource's full JID.
                client_.SetAffiliation(occupant->jid, BareJid(occupant->realJid), value, String());
            }
            activate();
            return true;
        }
        case kAffiliationLists: {
            JoinedRoom* room =
                memberListForm_ == nullptr ? nullptr : joinedRoom(memberListForm_->roomJid());
            if (room == nullptr || room->ownAffiliation <= kMember) {
                return true;
            }
            MenuPanel* submenu = memberListForm_->getSubmenu();
            submenu->clear();
            AddButtonByIdKey(submenu, kOwnerList, 290, '1');
            AddButtonByIdKey(submenu, kAdminList, 291, '2');
            AddButtonByIdKey(submenu, kMemberList, 292, '3');
            AddButtonByIdKey(submenu, kOutcastList, 293, '4');
            memberListForm_->showSubmenu(true);
            return true;
        }
        case kOwnerList:
        case kAdminList:
        case kMemberList:
        case kOutcastList: {
            const String room = listRoom();
            if (room.isEmpty()) {
                return true;
            }
            const int affiliation = kOwner - (id - kOwnerList);
            client_.RequestAffiliationList(room, affiliation);
            affiliationRequestRoom_ = room;
            requestedAffiliation_ = affiliation;
            ShowWaitPopup(manager, &commandSink_, GetLangString(kWaitNoticeText), String(),
                          kListCancel, 0, affiliationListAnswer_);
            return true;
        }
        case kListCancel:
            StopWaitPopup();
            affiliationListAnswer_.drop();
            activate();
            return true;
        case kListMenu: {
            if (affiliationListForm_ == nullptr) {
                return true;
            }
            MenuPanel* menu = affiliationListForm_->getMenu();
            menu->clear();
            AddButtonById(menu, kListAddAsk, 170);
            if (affiliationListForm_->selectedIndex() >= 0) {
                AddButtonById(menu, kListRemove, 149);
            }
            affiliationListForm_->showMenu(true, 0, 0);
            return true;
        }
        case kListAddAsk: {
            if (affiliationListForm_ == nullptr) {
                return true;
            }
            inputDialog_.reset();
            inputDialog_ = std::make_unique<InputDialog>(
                manager, &commandSink_, GetLangString(170) + " " + GetLangString(106), String(),
                InputMode::Any);
            inputDialog_->setSoftKeyText(kListAddApply, 2, SoftKeyKind::Command);
            inputDialog_->setSoftKeyText(kListAddBack, 4, SoftKeyKind::Back);
            inputDialog_->show(affiliationListForm_.get());
            return true;
        }
        case kListAddBack:
            if (inputDialog_ != nullptr) {
                inputDialog_->goBack();
            }
            return true;
        case kListAddApply: {
            if (inputDialog_ == nullptr || affiliationListForm_ == nullptr) {
                return true;
            }
            const String text = inputDialog_->text().trim();
            if (!text.isEmpty()) {
                if (affiliationListForm_->indexOfValue(text) < 0) {
                    affiliationListForm_->addItem(SelectItem(text, GetImage(kListEntryImage)));
                }
                client_.SetAffiliationItem(affiliationListRoom_, text, requestedAffiliation_);
                inputDialog_->goBack();
            }
            return true;
        }
        case kListRemove: {
            if (affiliationListForm_ == nullptr) {
                return true;
            }
            const String value = affiliationListForm_->selectedValue();
            const int index = affiliationListForm_->selectedIndex();
            if (value.isEmpty() || index < 0) {
                return true;
            }
            const int next = requestedAffiliation_ == kOwner || requestedAffiliation_ == kAdmin
                                 ? kMember
                                 : kNone;
            affiliationListForm_->removeContent(index);
            client_.SetAffiliationItem(affiliationListRoom_, value, next);
            return true;
        }
        case kSubjectAsk: {
            if (currentChatContact_ == nullptr) {
                return true;
            }
            inputRoom_ = NormalizeJid(currentChatContact_->jid);
            JoinedRoom* room = joinedRoom(inputRoom_);
            openInput(179, room == nullptr ? String() : room->subject, kSubjectApply, 176,
                      manager->current());
            return true;
        }
        case kSubjectApply: {
            if (inputDialog_ == nullptr || currentChatContact_ == nullptr) {
                return true;
            }
            const String text = inputDialog_->text();
            if (text.isEmpty()) {
                inputDialog_->refuse(GetLangString(kNoSubjectText));
                return true;
            }
            client_.SetRoomSubject(NormalizeJid(currentChatContact_->jid), text);
            inputDialog_->goBack();
            return true;
        }
        case kNickAsk: {
            RosterItemInfo* selected = selectedContact();
            JoinedRoom* room = selected == nullptr ? nullptr : joinedRoom(selected->jid);
            if (room == nullptr) {
                return true;
            }
            inputRoom_ = NormalizeJid(selected->jid);
            openInput(476, room->ownNick, kNickApply, 6, manager->current());
            return true;
        }
        case kNickApply: {
            if (inputDialog_ == nullptr || inputRoom_.isEmpty()) {
                return true;
            }
            const String nick = inputDialog_->text();
            if (nick.isEmpty()) {
                return true;
            }
            if (JoinedRoom* room = joinedRoom(inputRoom_)) {
                room->ownNick = nick;
                client_.JoinRoomWithoutPassword(inputRoom_, nick);
            }
            for (auto& [name, bookmark] : settings.bookmarkedRooms) {
                if (NormalizeJid(name) == inputRoom_) {
                    bookmark.nick = nick;
                    saveSettings();
                    break;
                }
            }
            activate();
            return true;
        }
        case kConfigRequest: {
            RosterItemInfo* selected = selectedContact();
            if (selected == nullptr || joinedRoom(selected->jid) == nullptr) {
                return true;
            }
            roomConfigRoom_ = NormalizeJid(selected->jid);
            client_.RequestRoomConfig(roomConfigRoom_, settings.language);
            ShowWaitPopup(manager, &commandSink_, GetLangString(kWaitNoticeText), String(),
                          kConfigCancel, 0, roomConfigAnswer_);
            return true;
        }
        case kConfigSubmit:
            if (roomConfigForm_ != nullptr) {
                client_.SubmitRoomConfig(roomConfigForm_->from(), roomConfigForm_->submitXml());
            }
            activate();
            return true;
        case kConfigCancel:
            StopWaitPopup();
            roomConfigAnswer_.drop();
            activate();
            return true;
        default:
            return false;
    }
}
