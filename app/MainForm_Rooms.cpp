// Group-chat rooms of the main form: the occupants of each joined room as
// records, the status lines and messages written into the room's chat, the
// joins of bookmarked rooms (at start-up and again after every login), and
// the two room answers that open a form, an affiliation list and the room's
// configuration.
#include <set>

#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "calls/NotificationSounds.h"
#include "data/ChatHistory.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/SelectItem.h"
#include "gui/TabStrip.h"
#include "gui/WaitPopup.h"
#include "screens/RosterListPanel.h"
#include "screens/XDataForm.h"
#include "xmpp/Namespaces.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppVocabulary.h"

namespace {

constexpr int kAffiliationListMenu = 51049;

// Joins and nick changes take kJoinedColour; leaves, kicks, bans and a destroyed room take
// kLeftColour. Room messages choose between kHighlightColour, kGreyLineColour and kLineColour in
// showRoomMessage, in that order of precedence.
constexpr std::uint32_t kJoinedColour = 0x5AA05A;
constexpr std::uint32_t kLeftColour = 0xA0A05A;
constexpr std::uint32_t kHighlightColour = 0x4646A0;
constexpr std::uint32_t kGreyLineColour = 0x666666;
constexpr std::uint32_t kLineColour = 0x000000;
constexpr std::uint32_t kTimeColour = 0x999999;

// Ids into the language table, not lengths or codes; the words around them are put together in
// code, so a translation has to fit between nick and reason.
constexpr int kSubjectSetText = 198;
constexpr int kSubjectText = 199;
constexpr int kLeftText = 201;
constexpr int kKickedText = 203;
constexpr int kBannedText = 204;
constexpr int kDestroyedText = 664;
constexpr int kAlternativeRoomText = 665;
// What of a nick or a reason from the room fits its line.
constexpr int kOutsideUnitsShown = 64;
constexpr int kMenuText = 43;
constexpr int kOkText = 6;
constexpr int kCancelText = 4;
constexpr int kConfigTitleText = 295;

// These mark the records made here: 3 for a room's own entry, 4 for an occupant of a room.
constexpr int kSubscriptionRoom = 3;
constexpr int kSubscriptionOccupant = 4;

// Our own numbering, apart from the status codes of the presence: 301 becomes kBanned, 303
// kNickChange and 307 kKicked. kNoLine updates the record without writing into the chat.
enum RoomEvent { kNoLine = 0, kJoined = 1, kLeft = 2, kNickChange = 3, kKicked = 4, kBanned = 5 };

// " (text) " after a status line, when there is a text.
String Parenthesised(const String& text) {
    return text.isEmpty() ? String() : " (" + OutsideText(text, kOutsideUnitsShown) + ") ";
}

}  // namespace

// NormalizeJid takes off the resource, so an occupant's full address finds its room as well as the
// bare one does. A room found here is merely known; joinTime above 0 is what marks it as joined.
// The pointer holds until dropJoinedRoom deletes the room.
JoinedRoom* MainForm::joinedRoom(const String& jid) const {
    auto it = joinedRooms_.find(NormalizeJid(jid));
    return it == joinedRooms_.end() ? nullptr : it->second;
}

// --- Occupant presence ---

void MainForm::onXmppGroupChatPresence(RpcCall& call) {
    // The presence is read out completely first, then sorted into an event, and only then compared
    // with the stored record. The line is written after the record is up to date, and a departure
    // is dealt with last because it can free records.
    XmlElement presence = call.popXml();
    const String from = presence.Attribute("from");
    const String nick = JidResource(from);
    const String statusText =
        OutsideText(presence.Child("status", kClientNamespace).Text(), kOutsideStatusUnits);
    // A show of 0 means offline throughout the rooms code, so an unavailable presence is forced to
    // it whatever its show element holds.
    const bool unavailable = presence.Attribute("type") == "unavailable";
    const std::int32_t show =
        unavailable ? 0 : ParseShow(presence.Child("show", kClientNamespace).Text());
    const std::int32_t priority =
        DecimalOrZero(presence.Child("priority", kClientNamespace).Text());

    XmlView update = presence.Child("x", kAvatarUpdateNamespace);
    const bool hasAvatarHash = !update.IsEmpty();
    const String avatarHash = update.Child("photo", kAvatarUpdateNamespace).Text().toLowerCase();
    XmlView muc = presence.Child("x", kMucUserNamespace);
    XmlView item = muc.Child("item", kMucUserNamespace);
    XmlView destroy = muc.Child("destroy", kMucUserNamespace);
    const std::int32_t affiliation = ParseAffiliation(item.Attribute("affiliation"));
    const std::int32_t role = ParseRole(item.Attribute("role"));
    const String realJid = item.Attribute("jid");
    const String code = muc.Child("status", kMucUserNamespace).Attribute("code");

    // A presence that is not unavailable counts as a join until the stored record says otherwise
    // below. For bans and kicks the text becomes the room's reason instead of the status, and for
    // a nick change the new nick.
    int event = kJoined;
    String text = statusText;
    if (unavailable) {
        if (code == "301") {
            event = kBanned;
            text = item.Child("reason", kMucUserNamespace).Text();
        } else if (code == "303") {
            event = kNickChange;
            text = item.Attribute("nick");
        } else if (code == "307") {
            event = kKicked;
            text = item.Child("reason", kMucUserNamespace).Text();
        } else {
            event = kLeft;
        }
    }

    JoinedRoom* room = joinedRoom(from);
    if (room == nullptr) {
        return;
    }
    // Handled before the occupant lookup, so the end of a room creates no record for the address
    // that announces it and writes no ordinary leave line.
    if (unavailable && !destroy.IsEmpty()) {
        roomDestroyed(*room, destroy.Child("reason", kMucUserNamespace).Text(),
                      destroy.Attribute("jid"));
        return;
    }
    // The occupants are keyed by the full address as it came, and the lookup creates an empty slot
    // for an unknown one. The old show must be read before it is overwritten below: a record at 1
    // that gets another available presence yields no line, while one at 0 yields a join. Kicks,
    // bans and nick changes are not held back by this test.
    std::unique_ptr<RosterItemInfo>& slot = room->occupants[from];
    if (slot == nullptr) {
        slot = std::make_unique<RosterItemInfo>();
    } else if ((event == kLeft && slot->show == 0) || (event == kJoined && slot->show != 0)) {
        // A status change of someone already in (or a repeated leave).
        event = kNoLine;
    }
    RosterItemInfo* occupant = slot.get();
    occupant->jid = from;
    occupant->activeJid = from;
    occupant->name = nick;
    occupant->show = show;
    occupant->status = statusText;
    occupant->priority = priority;
    occupant->affiliation = affiliation;
    occupant->role = role;
    occupant->realJid = realJid;
    occupant->subscription = kSubscriptionOccupant;
    // Without the update element the stored hash stays. With it, the hash is replaced even by an
    // empty one, so an occupant can take the avatar away.
    if (hasAvatarHash) {
        occupant->avatarHash = avatarHash;
    }
    // The user's own presence comes back from the room like everyone else's, and is where her
    // current affiliation and role are learnt.
    if (nick == room->ownNick) {
        room->ownAffiliation = affiliation;
        room->ownRole = role;
    }
    // A join shows the real JID in brackets if the room gives it, not the status text.
    if (event != kNoLine) {
        showRoomStatusLine(NormalizeJid(from), nick, event, event == kJoined ? realJid : text);
    }
    refreshContact(occupant);
    // The chat is closed before noteLeft, since an open one can count as held and keep the record.
    // Do not use the occupant after noteLeft, which may have freed it.
    if (unavailable) {
        if (chatViewOf(occupant) != nullptr && !privateChatHeld(*room, occupant)) {
            closeChat(occupant);
        }
        noteLeft(*room, from);
    }
}

// The room is gone: its chat says why and where the server says to go
// instead, once, and the room reads offline until it is joined again.
void MainForm::roomDestroyed(JoinedRoom& room, const String& reason, const String& alternative) {
    // joinTime is set to 0 further down, so a second notice of the same end stops here.
    if (room.joinTime <= 0) {
        return;
    }
    RosterItemInfo* record = room.roomItem.get();
    if (ChatPanel* view = openChat(record)) {
        // With the reason "moved" and the alternative "b@c" the line reads: destroyed text, "
        // (moved) ", alternative text, " b@c". Without a reason the single blank is added by hand.
        String line = GetLangString(kDestroyedText) + Parenthesised(reason);
        if (!alternative.isEmpty()) {
            // The reason's brackets end in a blank of their own.
            line += (reason.isEmpty() ? " " : "") + GetLangString(kAlternativeRoomText) + " " +
                    OutsideText(alternative, kOutsideUnitsShown);
        }
        view->addMessage(String(), String(), kLeftColour, view->getFont(), String(), kTimeColour,
                         view->getFont(), line, kLeftColour, view->getFont(), isChatAtEnd(view),
                         false);
    }
    // At 0 the room is passed over by rejoinRooms and sendRoomPresences, so a later login does not
    // ask for it again.
    room.joinTime = 0;
    record->show = 0;
    refreshContact(record);
    // The server tells only the user that the room is gone.
    takeOccupantsOffline(room);
    updateCaption();
}

// The room reads offline, in its caption too, until it is joined again; a
// refusal once the user is in (of a new nick) leaves her in.
void MainForm::roomJoinRefused(const String& from) {
    JoinedRoom* room = joinedRoom(from);
    if (room == nullptr || room->joinTime <= 0) {
        return;
    }
    // The user's own record goes online when the service sends her presence back, so its show
    // tells a refused join from a refused nick. This relies on startJoining having taken older
    // occupants offline first.
    auto own = room->occupants.find(NormalizeJid(from) + "/" + room->ownNick);
    if (own != room->occupants.end() && own->second->show != 0) {
        return;
    }
    room->joinTime = 0;
    room->roomItem->show = 0;
    refreshContact(room->roomItem.get());
}

// Nobody is known to be in a room the user is not in; a private chat with
// an occupant stays open, the occupant offline.
void MainForm::takeOccupantsOffline(JoinedRoom& room) {
    // The loop runs over keys collected beforehand, because forgetOccupant erases from the map
    // being emptied. Here an open chat is enough to keep a record, a wider test than
    // privateChatHeld.
    for (const String& occupantJid : MapKeys(room.occupants)) {
        RosterItemInfo* occupant = room.occupants[occupantJid].get();
        if (chatViewOf(occupant) != nullptr) {
            occupant->show = 0;
            refreshContact(occupant);
        } else {
            forgetOccupant(room, occupantJid);
        }
    }
}

// Without a session the user is in no room: each joined one reads offline
// with nobody in it until the next session joins it again.
void MainForm::leaveRoomsWithTheSession() {
    // joinTime is deliberately left standing: rejoinRooms reads it after the next login to know
    // which rooms to enter again. Resetting it here would lose them.
    for (const auto& [key, room] : joinedRooms_) {
        if (room->joinTime <= 0) {
            continue;
        }
        room->roomItem->show = 0;
        refreshContact(room->roomItem.get());
        takeOccupantsOffline(*room);
    }
}

// NoteLeft keeps the list of leavers within its bound and hands back a key to be dropped, or an
// empty string when there is none.
void MainForm::noteLeft(JoinedRoom& room, const String& key) {
    const String out = room.NoteLeft(key);
    if (!out.isEmpty()) {
        dropLeftOccupant(room, out);
    }
}

// One who came back keeps its record; so does a private chat held.
void MainForm::dropLeftOccupant(JoinedRoom& room, const String& key) {
    // A returning occupant's presence does not take the key off the leavers, so a key can come up
    // while its record is in use; show settles that. A record passed over for a held chat is noted
    // again by privateChatLet.
    auto it = room.occupants.find(key);
    if (it == room.occupants.end() || it->second->show != 0 ||
        privateChatHeld(room, it->second.get())) {
        return;
    }
    forgetOccupant(room, key);
}

// Pass a string of its own as the key, not a reference into occupants, written or leavers, since
// it is still read after entries are erased.
void MainForm::forgetOccupant(JoinedRoom& room, const String& key) {
    auto it = room.occupants.find(key);
    if (it == room.occupants.end()) {
        return;
    }
    // The record is moved out so that it outlives its map entry: unlinkRecord needs the live
    // object to clear what points to it, and its JID is needed for the history. It is freed on
    // return.
    const std::unique_ptr<RosterItemInfo> record = std::move(it->second);
    room.occupants.erase(it);
    room.written.erase(key);
    std::erase(room.leavers, key);
    unlinkRecord(record.get());
    DeleteHistory(record->jid);
}

// An open view alone does not hold a chat. It also needs an entry in written, to be the current
// chat, or to have unread messages; without a view the answer is false whatever the rest says.
bool MainForm::privateChatHeld(const JoinedRoom& room, const RosterItemInfo* occupant) const {
    return chatViewOf(occupant) != nullptr &&
           (room.written.count(occupant->jid) != 0 || occupant == currentChatContact_ ||
            occupant->unreadMessages > 0);
}

JoinedRoom* MainForm::roomOfOccupant(const RosterItemInfo* contact) const {
    JoinedRoom* room = contact == nullptr ? nullptr : joinedRoom(contact->jid);
    if (room == nullptr) {
        return nullptr;
    }
    // The pointers are compared as well as the JIDs, because another record may carry the same
    // address. A room's own record yields null, its JID having no nick to be found among the
    // occupants.
    auto it = room->occupants.find(contact->jid);
    return it != room->occupants.end() && it->second.get() == contact ? room : nullptr;
}

// For an occupant who left while the chat was held: once nothing holds it, the record goes back
// among the leavers to be dropped in its turn. One who is still online is left alone, and his
// later leave does the same work.
void MainForm::privateChatLet(RosterItemInfo* occupant) {
    JoinedRoom* room = roomOfOccupant(occupant);
    if (room != nullptr && occupant->show == 0 && !privateChatHeld(*room, occupant)) {
        noteLeft(*room, occupant->jid);
    }
}

// Gives a room address that sent no presence a record to hang a chat on, or null when the room is
// unknown or the address has no nick. Counting new ones as leavers keeps their number bounded,
// however many unheard-of nicks turn up.
RosterItemInfo* MainForm::unannouncedOccupant(const String& from) {
    JoinedRoom* room = joinedRoom(from);
    if (room == nullptr || JidResource(from).isEmpty()) {
        return nullptr;
    }
    std::unique_ptr<RosterItemInfo>& slot = room->occupants[from];
    if (slot == nullptr) {
        slot = std::make_unique<RosterItemInfo>();
        slot->jid = from;
        slot->activeJid = from;
        slot->name = JidResource(from);
        slot->subscription = kSubscriptionOccupant;
        // Among those who left, within their bound.
        noteLeft(*room, from);
    }
    return slot.get();
}

// The nick and the reason are the room's and its occupants' words inside
// our line.
void MainForm::showRoomStatusLine(const String& room, const String& given, int event,
                                  const String& text) {
    const String nick = OutsideText(given, kOutsideUnitsShown);
    // A room without a bookmark shows its lines. A bookmark that turns them off silences kicks,
    // bans and nick changes too, not just joins and leaves.
    if (const RoomBookmark* bookmark = FindRoomBookmark(settings.bookmarkedRooms, room);
        bookmark != nullptr && !bookmark->showJoinedAndLeft) {
        return;
    }
    String line;
    std::uint32_t colour = kJoinedColour;
    switch (event) {
        case kJoined:
            line = nick + " " + GetLangString(kJoinedText) + Parenthesised(text);
            break;
        case kLeft:
            line = nick + " " + GetLangString(kLeftText);
            colour = kLeftColour;
            break;
        case kNickChange:
            // Without the new nick the line stays empty, and the check after the switch then
            // writes nothing.
            if (!text.isEmpty()) {
                line = nick + " " + GetLangString(kNickChangeText) + " " +
                       OutsideText(text, kOutsideUnitsShown);
            }
            break;
        case kKicked:
            line = nick + " " + GetLangString(kKickedText) + Parenthesised(text);
            colour = kLeftColour;
            break;
        case kBanned:
            line = nick + " " + GetLangString(kBannedText) + Parenthesised(text);
            colour = kLeftColour;
            break;
        default:
            break;
    }
    JoinedRoom* joined = joinedRoom(room);
    // Checked before openChat, so a room the user is not in gets no chat opened for a status line.
    if (joined == nullptr || joined->joinTime <= 0 || line.isEmpty()) {
        return;
    }
    ChatPanel* view = openChat(joined->roomItem.get());
    if (view == nullptr) {
        return;
    }
    const String time = settings.showMessageTime
                            ? "[" + DateTime::FromSeconds(nowSeconds()).FormatShortTime() + "]"
                            : String();
    // isChatAtEnd is evaluated before the call, so it answers for the chat as it stood without the
    // new line.
    view->addMessage(String(), String(), colour, view->getFont(), time, kTimeColour,
                     view->getFont(), line, colour, view->getFont(), isChatAtEnd(view), false);
}

// --- Room messages ---

void MainForm::onXmppGroupMessage(RpcCall& call) {
    // The call hands its values out one after another, so these four pops must keep their order.
    const String from = call.popString();
    const String body = call.popString();
    const String stamp = call.popString();
    const String subject = call.popString();
    JoinedRoom* room = joinedRoom(from);
    if (room == nullptr) {
        return;
    }
    // An ordinary message has no subject and leaves the stored one as it was.
    if (!subject.isEmpty()) {
        room->subject = OutsideText(subject, kOutsideWordsUnits);
    }
    showRoomMessage(room->roomItem.get(), JidResource(from), body, stamp, subject);
}

void MainForm::showRoomMessage(RosterItemInfo* record, const String& nick, const String& body,
                               const String& stamp, const String& subject) {
    if (record == nullptr) {
        return;
    }
    const String shownNick = OutsideText(nick, kOutsideUnitsShown);
    // An empty nick means the room itself speaks, so no empty "<>" is shown.
    String name = nick.isEmpty() ? String() : "<" + shownNick + ">";
    String text = body;
    bool highlight = false;
    // From "ann" the body "/me waves" becomes "*ann waves" with no name before it: substring(4)
    // cuts off "/me " and its blank.
    if (body.startsWith("/me ")) {
        name = String();
        text = "*" + shownNick + " " + body.substring(4);
        highlight = true;
    }
    // A subject takes the place of the body and of any "/me" text built above; the two are not
    // shown together.
    if (!subject.isEmpty()) {
        name = String();
        const String shownSubject = OutsideText(subject, kOutsideWordsUnits);
        text = nick.isEmpty()
                   ? GetLangString(kSubjectText) + " " + shownSubject
                   : shownNick + " " + GetLangString(kSubjectSetText) + " " + shownSubject;
        highlight = true;
    }

    JoinedRoom* room = joinedRoom(record->jid);
    if (room != nullptr && room->joinTime > 0) {
        const bool own = nick == room->ownNick;
        const RoomBookmark* bookmark = FindRoomBookmark(settings.bookmarkedRooms, record->jid);
        const bool popup = bookmark != nullptr && bookmark->popup;
        // The search runs over the finished text, so a nick in a subject line or an action counts
        // too. An empty own nick is ruled out first, as it must not count as being named.
        const bool namesMe = !room->ownNick.isEmpty() && text.indexOf(room->ownNick) >= 0;
        const DateTime now = DateTime::FromSeconds(nowSeconds());
        const DateTime time = stamp.isEmpty() ? now : DateTime::ParseLegacyStamp(stamp);

        ChatPanel* view = openChat(record);
        std::uint32_t colour = kLineColour;
        // Highlighting wins over grey, so replayed lines that name the user still stand out. With
        // joinTime 1000, a plain line stamped 940 turns grey and one stamped 1005 stays normal.
        if (highlight || namesMe) {
            colour = kHighlightColour;
        } else if (own ||
                   (!stamp.isEmpty() && time.seconds() > 0 && time.seconds() <= room->joinTime)) {
            // Only a stamped line is replayed history: a live one in the
            // join's own second is not.
            colour = kGreyLineColour;
        }
        String timeText;
        // Today's lines show the time alone; a line from another day, such as replayed history,
        // gets its day and month as well.
        if (settings.showMessageTime) {
            timeText = "[" +
                       (time.FormatDate() == now.FormatDate() ? time.FormatShortTime()
                                                              : time.FormatDayMonthTime()) +
                       "]";
        }
        view->addMessage(name, String(), colour, view->getBoldFont(), timeText, kTimeColour,
                         view->getFont(), text, colour, view->getFont(), own || isChatAtEnd(view),
                         true);
        // The room sends the user's own lines back to her, and these must raise neither sound,
        // notice nor count.
        if (!own) {
            if (record == currentChatContact_) {
                // The chat being read gets a sound but no notice. Elsewhere a notice needs the
                // general setting plus either the bookmark's popup or the user's nick in the text,
                // and it goes onto the open chat or else the current group's list.
                PlayChatMessageSound(kRoomKind, CurrentSoundSettings());
            } else if (settings.enablePopup && (popup || namesMe)) {
                PlayPopupMessageSound(kRoomKind, CurrentSoundSettings());
                NoticeListPanel* onScreen = currentChatView_ != nullptr
                                                ? static_cast<NoticeListPanel*>(currentChatView_)
                                                : groupView(currentGroup_);
                notifyNewMessage(onScreen, text, kOpenChatCommand, record);
            }
            if (record != currentChatContact_) {
                // Being named counts as an unread message; other talk is kept apart as room
                // traffic.
                if (namesMe) {
                    addUnread(record);
                } else {
                    addRoomTraffic(record);
                }
            }
        }
    }
    // Reached even when the room is not joined and nothing was written. The lookup prevents a
    // second tab for the same record.
    if (chatTabs_->indexOf(record->name, record) < 0) {
        chatTabs_->addTab(record->name, nullptr, record, kChatTabOrder, false);
    }
}

// --- Joining ---

RosterItemInfo* MainForm::roomEntry(const String& roomJid, const RoomBookmark& bookmark) {
    const String key = NormalizeJid(roomJid);
    if (key.isEmpty()) {
        return nullptr;
    }
    // The lookup inserts a null pointer for a new key, which is filled at once; other methods
    // follow the pointers in this map without a check, so none may stay null.
    JoinedRoom*& slot = joinedRooms_[key];
    if (slot == nullptr) {
        slot = new JoinedRoom();
        // The bookmark fills in a new entry only. A known room keeps its nick until joinSavedRoom
        // takes over the bookmark's.
        slot->ownNick = bookmark.nick;
        RosterItemInfo* record = slot->roomItem.get();
        record->jid = key;
        record->activeJid = key;
        record->name = key;
        record->kind = kRoomKind;
        record->subscription = kSubscriptionRoom;
        // The state of a room listed but not yet joined; startJoining makes it 1, and a lost or
        // refused room goes to 0.
        record->show = kShowAway;
        record->status = bookmark.descr;
        record->voice = true;
        // Listed with the contacts; the joined room keeps owning it.
        contacts_.emplace(key, record);
    }
    RosterItemInfo* record = slot->roomItem.get();
    refreshContact(record);
    return record;
}

void MainForm::joinSavedRoom(const String& key) {
    const RoomBookmark* bookmark = FindRoomBookmark(settings.bookmarkedRooms, key);
    JoinedRoom* room = joinedRoom(key);
    if (bookmark == nullptr || room == nullptr) {
        return;
    }
    // The nick must be set before the presences arrive, since the user's own occupant is
    // recognised by it.
    room->ownNick = bookmark->nick;
    startJoining(*room);
    client_.JoinRoomWithPassword(NormalizeJid(key), bookmark->nick, bookmark->password);
}

// A join is sent: the room reads online, with nobody known to be in it until
// the service's presences tell.
void MainForm::startJoining(JoinedRoom& room) {
    // Old occupants go first: a leftover online record of the user would make roomJoinRefused take
    // her for being in already. joinTime is also the limit up to which stamped messages count as
    // history.
    takeOccupantsOffline(room);
    room.joinTime = nowSeconds();
    room.roomItem->show = 1;
    refreshContact(room.roomItem.get());
}

void MainForm::restoreBookmarkedRooms() {
    for (const auto& [name, bookmark] : settings.bookmarkedRooms) {
        const String key = bookmark.room + "@" + bookmark.host;
        // The entry has to exist first, as joinSavedRoom does nothing for a room that is not in
        // the map.
        roomEntry(key, bookmark);
        JoinedRoom* room = joinedRoom(key);
        if (bookmark.connect || (room != nullptr && room->joinTime >= 1)) {
            joinSavedRoom(key);
        }
    }
}

// Sends the presence anew to rooms already joined. It leaves out startJoining, so the occupants
// and the join time stay as they are.
void MainForm::sendRoomPresences() {
    if (holdRoomPresences_) {
        return;
    }
    for (const auto& [key, room] : joinedRooms_) {
        if (room->joinTime > 0) {
            client_.JoinRoomWithoutPassword(key, room->ownNick);
        }
    }
}

// A new session knows none of the rooms: each one joined before is joined
// as a bookmarked room is, its password included.
void MainForm::rejoinRooms() {
    // The keys are collected first and each room is looked up again, so one that has gone
    // meanwhile is skipped. Refused and destroyed rooms have joinTime 0 and are not retried.
    for (const String& key : MapKeys(joinedRooms_)) {
        JoinedRoom* room = joinedRoom(key);
        if (room == nullptr || room->joinTime <= 0) {
            continue;
        }
        if (FindRoomBookmark(settings.bookmarkedRooms, key) != nullptr) {
            joinSavedRoom(key);
        } else {
            startJoining(*room);
            client_.JoinRoomWithoutPassword(key, room->ownNick);
        }
    }
}

// The key must already be normalized, as it is looked up directly here. It must also be a string
// of its own, because it is read again after the map entry is erased.
void MainForm::dropJoinedRoom(const String& key) {
    auto it = joinedRooms_.find(key);
    if (it == joinedRooms_.end()) {
        return;
    }
    JoinedRoom* room = it->second;
    // Taken out of the map first, so joinedRoom no longer finds the room while its occupants are
    // being forgotten.
    joinedRooms_.erase(it);
    for (const String& occupant : MapKeys(room->occupants)) {
        forgetOccupant(*room, occupant);
    }
    // The contact list merely points to the room's record, so this entry must go before the room
    // is deleted. The pointer is compared because roomEntry does not replace a contact already
    // listed under that key.
    auto listed = contacts_.find(key);
    if (listed != contacts_.end() && listed->second == room->roomItem.get()) {
        contacts_.erase(listed);
    }
    delete room;
}

// --- Answers that open a form ---

void MainForm::rpcOnXmppMucList(RpcCall& call) {
    const String room = NormalizeJid(call.popString());
    XmlElement items = call.popXml();
    // Only the room asked may fill the list whose edits go back to it.
    if (room != affiliationRequestRoom_ || !affiliationListAnswer_.take()) {
        return;
    }
    // The room is compared before take(), so an answer about another room does not use up the one
    // being waited for.
    StopWaitPopup();
    affiliationListRoom_ = room;

    // Indexed by the requested affiliation, 1 to 4: a request for 2 gives text 292. Outside that
    // range the title stays empty.
    static const int kTitles[] = {0, 293, 292, 291, 290};
    const int title = requestedAffiliation_ >= 1 && requestedAffiliation_ <= 4
                          ? kTitles[requestedAffiliation_]
                          : 0;
    // Destroys the former form before the new one is built; assignment alone would have both alive
    // for a moment.
    affiliationListForm_.reset();
    affiliationListForm_ = std::make_unique<SelectForm>(getFormManager());
    affiliationListForm_->setCommandListener(&commandSink_);
    affiliationListForm_->setTitle(title == 0 ? String() : GetLangString(title), nullptr);
    affiliationListForm_->setSoftKeyText(kAffiliationListMenu, kMenuText, SoftKeyKind::Command);

    // The set lists a JID once, in sorted order, even if the answer repeats it. Entries of another
    // element or without a JID are left out.
    std::set<String> jids;
    XmlView item;
    while (items.NextChild(item)) {
        const String jid = item.Is("item", kMucAdminNamespace) ? item.Attribute("jid") : String();
        if (!jid.isEmpty()) {
            jids.insert(jid);
        }
    }
    for (const String& jid : jids) {
        affiliationListForm_->addItem(SelectItem(jid, GetImage(kListEntryImage)));
    }
    affiliationListForm_->show(WaitPopupReturnForm());
}

void MainForm::rpcOnXmppRoomConfiguration(RpcCall& call) {
    // The address is kept as received for the form, while the comparison below uses its normalized
    // form.
    const String room = call.popString();
    XmlElement form = call.popXml();
    if (NormalizeJid(room) != roomConfigRoom_ || !roomConfigAnswer_.take()) {
        return;
    }
    StopWaitPopup();
    roomConfigForm_.reset();
    roomConfigForm_ = std::make_unique<XDataForm>(getFormManager(), GetLangString(kConfigTitleText),
                                                  room, form.View(), &commandSink_, 0);
    roomConfigForm_->setSoftKeyText(kConfigSubmit, kOkText, SoftKeyKind::Command);
    roomConfigForm_->setSoftKeyText(ToolkitCommand::GoBack, kCancelText, SoftKeyKind::Back);
    roomConfigForm_->show(WaitPopupReturnForm());
}
