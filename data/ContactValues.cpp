/*
 * Maps the stored numbers of contact kinds and shows to a display name and a ranking weight.
 */
#include "data/ContactValues.h"

String ContactKindName(int kind) {
    switch (kind) {
        case KindConference:
            return "Conference";
        case KindGizmo:
            return "Gizmo";
        case KindIcq:
            return "ICQ";
        case KindAim:
            return "AIM";
        case KindYahoo:
            return "Yahoo";
        case KindGTalk:
            return "GTalk";
        case KindMobile:
            return "Mobile";
        case KindPhone:
            return "Phone";
        case KindMsn:
            return "MSN";
        case KindSip:
            return "SIP";
        default:
            return "Jabber";
    }
}

// The weights stay below 1000, the worth of one priority step in RankScore, so show decides only
// between resources of equal priority.
int ShowWeight(int show) {
    switch (show) {
        case ShowChat:
            return 900;
        case ShowAvailable:
            return 800;
        case ShowDnd:
            return 700;
        case ShowAway:
            return 600;
        case ShowXa:
            return 500;
        case ShowOffline:
            return 100;
        // ShowInvisible has no case and lands here, below offline.
        default:
            return 0;
    }
}
