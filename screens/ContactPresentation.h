#pragma once

#include "foundation/String.h"

class Image;
struct RosterItemInfo;

// How a contact looks on screen: its presence icon, the icon of its network,
// the name and icon of a show value and its one-line status text. Pictures
// come from the image table, texts from the language table. UI thread only.

// The presence icon by request, unread messages, then kind and show; oneLine
// picks the pictures of one-line rows. Null for a null contact and for a
// show value the contact's network does not have.
Image* ChooseContactIcon(const RosterItemInfo* contact, int oneLine);
// Makes ChooseContactIcon the toolkit's contact-icon service, so that
// ContactIcon (gui/GuiSettings.h) answers with it everywhere, and the
// contact's JID its ContactJid, which tells chat tabs apart, and its name
// (else its JID) the ContactName that notices show.
void UseContactPresentation();

Image* ContactKindIcon(int kind);
// Empty for an unknown show value.
String ShowLabel(int show);
// Null for an unknown show value.
Image* ShowIcon(int show);
// The request text, else the words for a contact the server removed, else
// the status, else (two-line rows) the show's name.
String StatusLine(const RosterItemInfo* contact, int oneLine);
// Empty unless the server removed the contact from the roster: then the
// words that say so, in place of any presence it last had.
String RemovedLine(const RosterItemInfo& contact);
