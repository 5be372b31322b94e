#pragma once

#include <functional>

#include "foundation/String.h"
#include "gui/Font.h"

class Image;
class SmileySource;
struct RosterItemInfo;

// The user's settings that the toolkit reads, and the few services of the
// screens above it, filled in by the application at start-up and after the
// user changes them. The toolkit never reads the settings store itself: the
// settings table is the one source, handed over by the application, and
// until then the members hold that table's defaults. UI thread only.
struct GuiSettings {
    // Font size codes (Font::SizeMedium, SizeSmall, SizeLarge): every form's
    // font, bars, header and content; and its menus.
    int defaultFont = Font::SizeSmall;
    int menuFont = Font::SizeSmall;
    // A touch-screen list makes its scroll bar half as wide again.
    bool wideScroller = false;
    // The chat view.
    bool useSmiles = true;            // smiley codes in messages become pictures
    bool chatTextAlignRight = false;  // messages are right-aligned
    int collapseMessageSize = 2;      // lines a collapsed message keeps
    int autoCollapseSize = 5;         // longer messages start collapsed; 0 never
    bool showSendButton = false;      // a send button beside the input line
    bool pageScroll = true;           // a held Up or Down key pages through the messages
    int numberOfLinesInEdit = 1;      // text lines of the input line
    int chatFont = Font::SizeSmall;   // font size code of the chat view
    SmileySource* smileys = nullptr;  // the smiley set; none: codes stay text
    // The presence icon of a contact (variant 1: the single-line tiles);
    // unset or null contact: no icon.
    std::function<Image*(const RosterItemInfo*, int)> contactIcon;
    // The contact's JID, which names its chat tab; unset: empty.
    std::function<String(const RosterItemInfo*)> contactJid;
    // The name a notice shows for the contact; unset: its JID.
    std::function<String(const RosterItemInfo*)> contactName;
};

// The settings in effect; defaults until the application sets them.
GuiSettings& TheGuiSettings();

// The contact's presence icon through the application's service; null for a
// null contact or without the service.
Image* ContactIcon(const RosterItemInfo* contact, int variant);
// The contact's JID through the application's service; empty without it.
String ContactJid(const RosterItemInfo* contact);
// The contact's shown name through the application's service, else its JID.
String ContactName(const RosterItemInfo* contact);
