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
// What a call screen says when no resource of its contact takes voice calls.
inline constexpr int kNoVoiceResourceText = 516;
// The main form's soft keys.
inline constexpr int kLeftSoftKey = 51130;
inline constexpr int kRightSoftKey = 51216;
// The calling service's commands, sent by its menus and its screens.
inline constexpr int kBalanceCommand = 51017;
inline constexpr int kHangUpCallback = 51070;
inline constexpr int kAccountPageCommand = 51071;
inline constexpr int kRatesCommand = 51187;
inline constexpr int kRoutesCommand = 51190;
inline constexpr int kCallbackRoutesCommand = 51194;
inline constexpr int kCallbackWithRoutes = 51197;
inline constexpr int kLeaveCallbackScreen = 51317;
// Texts more than one piece writes: a request's wait, the connection's
// count-down, a room's joins and nick changes, the Call command.
inline constexpr int kWaitMessageText = 190;
inline constexpr int kWaitNoticeText = 294;
inline constexpr int kReconnectingText = 551;
inline constexpr int kJoinedText = 200;
inline constexpr int kNickChangeText = 202;
inline constexpr int kCallText = 146;
// A command that needs a chosen contact, chat or member with none chosen.
inline constexpr int kChooseFirstText = 667;
// The image of a search row.
inline constexpr int kSearchImage = 34;
// A presence's show as the client keeps it: away.
inline constexpr int kShowAway = 3;
// The contact filter's commands: its text changed, and its pause ended.
inline constexpr int kFilterChanged = 51155;
inline constexpr int kFilterTimeout = 51206;
// The account type and the transports the log-in and the transfers tell apart.
inline constexpr char kGoogleTalk[] = "Google Talk";
inline constexpr char kSslSocket[] = "SSL socket";
inline constexpr char kHttpBinding[] = "HTTP binding";
