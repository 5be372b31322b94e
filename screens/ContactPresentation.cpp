#include "screens/ContactPresentation.h"

#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "gui/GuiSettings.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"

namespace {

constexpr int RequestText = 99;
constexpr int RemovedText = 663;

// One-line and two-line picture of a presence; 0 stands for no picture.
struct IconPair {
    int oneLine;
    int twoLine;
};

// Per kind, the pictures of show 0 (offline) to 6 (invisible).
struct KindIcons {
    int kind;
    IconPair shows[7];
};

constexpr IconPair Request{162, 4};
constexpr IconPair Unread{161, 5};

constexpr KindIcons KindTable[] = {
    {KindConference, {{171, 38}, {171, 38}, {171, 38}, {171, 38}, {171, 38}, {171, 38}, {171, 38}}},
    {KindGizmo, {{159, 113}, {160, 114}, {158, 112}, {157, 111}, {160, 114}, {157, 111}, {0, 0}}},
    {KindIcq, {{127, 81}, {128, 82}, {125, 79}, {124, 78}, {128, 82}, {126, 80}, {0, 0}}},
    {KindAim, {{118, 72}, {119, 73}, {116, 70}, {115, 69}, {119, 73}, {117, 71}, {0, 0}}},
    {KindYahoo, {{155, 109}, {156, 110}, {154, 108}, {153, 107}, {156, 110}, {153, 107}, {0, 0}}},
    {KindGTalk, {{122, 76}, {123, 77}, {121, 75}, {120, 74}, {123, 77}, {120, 74}, {0, 0}}},
    {KindMobile,
     {{148, 102}, {149, 103}, {147, 101}, {145, 99}, {146, 100}, {150, 104}, {148, 102}}},
    {KindPhone, {{172, 31}, {172, 31}, {172, 31}, {172, 31}, {172, 31}, {172, 31}, {172, 31}}},
    {KindMsn, {{137, 91}, {138, 92}, {136, 90}, {135, 89}, {138, 92}, {135, 89}, {0, 0}}},
    {KindSip, {{173, 26}, {173, 26}, {173, 26}, {173, 26}, {173, 26}, {173, 26}, {173, 26}}},
};
// Jabber and every kind the table does not list.
constexpr KindIcons OtherKind{
    KindJabber, {{132, 86}, {133, 87}, {131, 85}, {129, 83}, {130, 84}, {134, 88}, {132, 86}}};

const KindIcons& IconsOf(int kind) {
    for (const KindIcons& entry : KindTable) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    return OtherKind;
}

bool IgnoresShow(int kind) {
    return kind == KindConference || kind == KindPhone || kind == KindSip;
}

Image* Pick(IconPair pair, int oneLine) {
    int id = oneLine == 1 ? pair.oneLine : pair.twoLine;
    return id == 0 ? nullptr : GetImage(id);
}

}  // namespace

Image* ChooseContactIcon(const RosterItemInfo* contact, int oneLine) {
    if (contact == nullptr) {
        return nullptr;
    }
    if (contact->subscriptionRequest) {
        return Pick(Request, oneLine);
    }
    if (contact->unreadMessages > 0 || contact->unreadRoomMessages > 0) {
        return Pick(Unread, oneLine);
    }
    const KindIcons& icons = IconsOf(contact->kind);
    const bool removed = !RemovedLine(*contact).isEmpty();
    int show = IgnoresShow(contact->kind) || removed ? ShowOffline : contact->show;
    if (show < 0 || show > ShowInvisible) {
        return nullptr;
    }
    return Pick(icons.shows[show], oneLine);
}

void UseContactPresentation() {
    TheGuiSettings().contactIcon = ChooseContactIcon;
    // A chat tab is known by its contact's JID: without it every chat tab
    // would carry the same id and any contact would find the first one.
    TheGuiSettings().contactJid = [](const RosterItemInfo* contact) { return contact->jid; };
    // Notices name the contact as its rows do.
    TheGuiSettings().contactName = [](const RosterItemInfo* contact) {
        return contact->name.isEmpty() ? contact->jid : contact->name;
    };
}

Image* ContactKindIcon(int kind) {
    switch (kind) {
        case KindConference:
            return GetImage(171);
        case KindGizmo:
            return GetImage(168);
        case KindIcq:
            return GetImage(163);
        case KindAim:
            return GetImage(164);
        case KindYahoo:
            return GetImage(165);
        case KindGTalk:
            return GetImage(167);
        case KindMobile:
            return GetImage(169);
        case KindPhone:
            return GetImage(172);
        case KindMsn:
            return GetImage(166);
        case KindSip:
            return GetImage(173);
        default:
            return GetImage(174);
    }
}

String ShowLabel(int show) {
    switch (show) {
        case ShowOffline:
            return GetLangString(510);
        case ShowAvailable:
            return GetLangString(251);
        case ShowDnd:
            return GetLangString(253);
        case ShowAway:
            return GetLangString(254);
        case ShowChat:
            return GetLangString(252);
        case ShowXa:
            return GetLangString(255);
        case ShowInvisible:
            return GetLangString(416);
        default:
            return String();
    }
}

Image* ShowIcon(int show) {
    switch (show) {
        case ShowOffline:
        case ShowInvisible:
            return GetImage(0);
        case ShowAvailable:
            return GetImage(1);
        case ShowDnd:
            return GetImage(2);
        case ShowAway:
            return GetImage(3);
        case ShowChat:
            return GetImage(66);
        case ShowXa:
            return GetImage(67);
        default:
            return nullptr;
    }
}

String StatusLine(const RosterItemInfo* contact, int oneLine) {
    if (contact == nullptr) {
        return String();
    }
    if (contact->subscriptionRequest) {
        return GetLangString(RequestText);
    }
    const String removed = RemovedLine(*contact);
    if (!removed.isEmpty()) {
        return removed;
    }
    if (!contact->status.isEmpty()) {
        return contact->status;
    }
    return oneLine == 1 ? String() : ShowLabel(contact->show);
}

String RemovedLine(const RosterItemInfo& contact) {
    // A room's occupants carry the same value; their records are full
    // addresses, a roster contact's never.
    const bool removed = contact.subscription == SubscriptionRemove &&
                         !contact.subscriptionRequest && contact.jid.indexOf("/") < 0;
    return removed ? GetLangString(RemovedText) : String();
}
