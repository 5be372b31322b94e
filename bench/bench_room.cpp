// links: app
// Joining a busy room on the headless 240x320 window: the room's presences
// of 30 and of 300 occupants and 200 replayed history messages posted to the
// main form's call queue as the connection thread posts them, then drained by
// the form's one-second tick (each drain has its budget) until every
// occupant and every line is in and the room's chat is painted. Prints the
// time that took, the ticks used and the peak resident set.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "HeadlessToolkit.h"
#include "app/MainForm.h"
#include "app/TickDuties.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/XmlView.h"
#include "gui/ChatPanel.h"

namespace {

constexpr int kHistory = 200;
const char* const kRoom = "lounge@conference.example.org";

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Post(MainForm& form, const String& stanza) {
    XmlView view;
    view.Init(stanza.c_str(), 0, stanza.length());
    form.stubs().onXmppRoomPresence(view);
}

void JoinRoomOf(int occupants) {
    HeadlessToolkit toolkit("zel-bench-room");
    settings.avatarsEnable = false;
    settings.showMessageTime = true;
    settings.bookmarkedRooms.clear();
    RoomBookmark& bookmark = settings.bookmarkedRooms[kRoom];
    bookmark.room = "lounge";
    bookmark.host = "conference.example.org";
    bookmark.nick = "me";
    bookmark.connect = true;
    auto form = std::make_unique<MainForm>(toolkit.forms.get());
    form->show(nullptr);
    toolkit.window->pump(0);
    JoinedRoom* room = form->joinedRoom(kRoom);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < occupants; ++i) {
        Post(*form, String("<presence from='") + kRoom + "/guest" + i +
                        "'><show>away</show><status>around</status><x "
                        "xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' "
                        "role='participant' jid='guest" +
                        i + "@example.org/home'/></x></presence>");
    }
    for (int i = 0; i < kHistory; ++i) {
        form->stubs().onXmppRoomMessage(
            String(kRoom) + "/guest" + (i % occupants),
            String("an older line number ") + i + " with a link http://example.org/" + i,
            "20090304T07:05:09", String());
    }
    const int lines = occupants + kHistory;
    int ticks = 0;
    auto shown = [&] {
        ChatPanel* view = form->chatViewOf(room->roomItem.get());
        return static_cast<int>(room->occupants.size()) == occupants && view != nullptr &&
               view->count() == lines;
    };
    while (!shown() && ticks < 1000) {
        form->onTimer(TickDuties::kTick, 0);
        ++ticks;
    }
    form->activateTab(String(), room->roomItem.get());
    toolkit.window->pump(0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("occupants %4d  lines %4d  shown %s  %8.1f ms  ticks %3d  peak RSS %ld kB\n",
                occupants, lines, shown() ? "yes" : "NO", ms, ticks, PeakResidentKb());
    form.reset();
    settings.bookmarkedRooms.clear();
}

}  // namespace

int main() {
    for (int occupants : {30, 300}) {
        JoinRoomOf(occupants);
    }
    return 0;
}
