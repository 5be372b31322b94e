#pragma once

// Values the main form's chat and room pieces must agree on.

// RosterItemInfo::kind of a group-chat room's record.
inline constexpr int kRoomKind = 1;
// The order of a chat's tab in the header strip, after the contact-list views.
inline constexpr int kChatTabOrder = 3;
// Opens the chat of the selected contact-list row; a new-message notice fires
// it too.
inline constexpr int kOpenChatCommand = 51134;
