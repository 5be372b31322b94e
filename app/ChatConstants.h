#pragma once

// Values the main form's pieces (chats, rooms, the log-in) must agree on.

// How much of a peer's or a server's words the screens show (each passed
// through OutsideText where it comes in): a status, as long as ours may be;
// a message error's words or a room's subject, a few lines of a chat.
inline constexpr int kOutsideStatusUnits = 200;
inline constexpr int kOutsideWordsUnits = 300;
// RosterItemInfo::kind of a group-chat room's record.
inline constexpr int kRoomKind = 1;
// The order of a chat's tab in the header strip, after the contact-list views.
inline constexpr int kChatTabOrder = 3;
// Opens the chat of the selected contact-list row; a new-message notice fires
// it too.
inline constexpr int kOpenChatCommand = 51134;
// The room configuration form's submit command, and the image of an entry in
// the room's affiliation lists.
inline constexpr int kConfigSubmit = 51091;
inline constexpr int kListEntryImage = 32;
// The command the captcha form sends when it is answered.
inline constexpr int kCaptchaAnswered = 51078;
// How much of a contact's name from the server is kept, as much as the own
// status text may hold: rows, tabs and the caption show it and copy it.
inline constexpr int kContactNameUnits = 200;
// The presence extensions the contacts and the rooms read: the avatar's hash
// and a room occupant's standing.
inline constexpr char kAvatarUpdateNamespace[] = "vcard-temp:x:update";
inline constexpr char kMucUserNamespace[] = "http://jabber.org/protocol/muc#user";
// A room's affiliation lists.
inline constexpr char kMucAdminNamespace[] = "http://jabber.org/protocol/muc#admin";
