// links: app
// A contact writing 1,000 chat messages a second for 10 s to the main form
// (or the rate and seconds given), over prosody on loopback with a slixmpp
// client as the contact, the main form on the headless 240x320 window on the
// real clock. Prints how long after the last message was sent it was shown,
// whether every message was taken in (counted by the contact's unread
// messages: the chat keeps only its latest rows) and reached the history,
// how long after it was sent each message was shown (the longest and the
// median) beside its goal, the ticks that showed messages (a batch each),
// and the GUI thread's CPU time per message taken in
// (the line, the history, the notice and the unread count; in the first
// and the last of those ticks too, which differ when a line costs more in a
// longer chat) beside its goal. Then, on the GUI thread alone: showing one
// 1 MB body, and opening a chat whose last lines are twelve 1 MB bodies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AliceAccount.h"
#include "HeadlessToolkit.h"
#include "ThreadCpuTime.h"
#include "app/MainForm.h"
#include "data/ChatHistory.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactPresentation.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {

constexpr double kGiveUpSeconds = 120;
// One message shown, GUI thread: 1,000 a second fit the drain budgets.
constexpr double kGoalMicrosPerMessage = 150;
// Every message on screen this soon after it was sent, however many came
// before it.
constexpr double kGoalSecondsShown = 1;
// A 1 MB body shown, and a chat opened whatever its history.
constexpr double kGoalMillisLongBody = 50;
constexpr double kGoalMillisChatOpen = 100;
constexpr int kLongBodyBytes = 1 << 20;
constexpr int kLongHistoryLines = 12;

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// A hostile body: words of every length and no repeats, so that no
// measure is reused.
String LongBody() {
    std::string body;
    body.reserve(kLongBodyBytes);
    for (unsigned n = 1; body.size() < static_cast<size_t>(kLongBodyBytes); ++n) {
        body += std::to_string(n * 2654435761u);
        body += n % 7 == 0 ? "\n" : " ";
    }
    body.resize(kLongBodyBytes);
    return String::fromUtf8Bytes(body);
}

double Report(const char* what, double millis, double goal) {
    std::printf("  %-29s %8.1f ms (goal <= %.0f ms)%s\n", what, millis, goal,
                millis <= goal ? "" : " OVER");
    return millis;
}

std::string Message(const std::string& to, int i) {
    std::string stanza = "<message type='chat' to='";
    stanza += to;
    stanza += "'><body>message ";
    stanza += std::to_string(i);
    stanza += "</body></message>";
    return stanza;
}

}  // namespace

int main(int argc, char** argv) {
    const int perSecond = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int total = perSecond * seconds;
    PeerServer server("prosody");
    if (!server.ok() ||
        !WriteProsodyRoster(server,
                            "\t[\"bob@localhost\"] = { name = \"Bob\"; subscription = "
                            "\"both\"; groups = {}; };\n")) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }

    HeadlessToolkit toolkit("zel-bench-messages");
    UseContactPresentation();
    UseAliceAccount(server);
    settings.historyEnable = true;
    settings.enablePopup = true;
    settings.showMessageTime = true;

    std::unique_ptr<MainForm> form;
    const bool loggedIn = LogInMainForm(toolkit, form, kGiveUpSeconds);
    const std::string own = form->client().FullJid().toUtf8Bytes();
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    if (!loggedIn || bob.FullJid().empty()) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    RosterItemInfo* contact = form->findContact("bob@localhost");
    if (contact == nullptr) {
        std::fprintf(stderr, "bob is not on the roster\n");
        return 1;
    }

    // Bob writes in bursts of a tenth of a second, on his own thread, while
    // the form's loop runs here.
    const auto start = SteadyClock::now();
    // When each message was sent; read once the writer has ended.
    std::vector<SteadyClock::time_point> sentAt(static_cast<std::size_t>(total));
    std::thread writer([&] {
        const int burst = std::max(1, perSecond / 10);
        for (int sent = 0; sent < total;) {
            for (int k = 0; k < burst && sent < total; ++k, ++sent) {
                sentAt[static_cast<std::size_t>(sent)] = SteadyClock::now();
                bob.Send(Message(own, sent));
            }
            std::this_thread::sleep_until(start +
                                          std::chrono::milliseconds(sent * 1000LL / perSecond));
        }
    });
    int ticks = 0;
    double lineMicros = 0;  // GUI thread, in the pumps that showed messages
    double firstTickPerLine = 0;
    double lastTickPerLine = 0;
    // The messages taken in by the end of each tick that showed any, and
    // when that tick ended: the messages arrive in the order sent.
    std::vector<std::pair<int, SteadyClock::time_point>> shownBy;
    // The chat is not on screen: each message taken in is one more unread.
    auto shownCount = [&] { return contact->unreadMessages; };
    while (shownCount() < total && SecondsSince(start) < kGiveUpSeconds + seconds) {
        const int before = shownCount();
        const double cpu = ThreadCpuMicros();
        toolkit.window->pump(10);
        if (shownCount() > before) {
            const double spent = ThreadCpuMicros() - cpu;
            lineMicros += spent;
            lastTickPerLine = spent / (shownCount() - before);
            firstTickPerLine = ticks == 0 ? lastTickPerLine : firstTickPerLine;
            ++ticks;
            shownBy.emplace_back(shownCount(), SteadyClock::now());
        }
    }
    const auto lastShown = SteadyClock::now();
    writer.join();
    const int shown = shownCount();
    const std::size_t stored = ReadHistory("bob@localhost", true).size();
    std::printf("messages, %d a second for %d s from one contact (prosody, loopback)\n", perSecond,
                seconds);
    std::printf(
        "  last shown after it was sent  %8.3f s\n",
        sentAt.empty() ? 0 : std::chrono::duration<double>(lastShown - sentAt.back()).count());
    std::printf("  all shown after the first     %8.3f s\n",
                std::chrono::duration<double>(lastShown - start).count());
    std::printf("  taken in                      %8d of %d\n", shown, total);
    std::printf("  in the history                %8zu of %d\n", stored, total);
    // Each message's wait from its sending to the end of the tick that
    // showed it.
    std::vector<double> waits;
    std::size_t tick = 0;
    for (int i = 0; i < shown && i < total; ++i) {
        while (shownBy[tick].first <= i) {
            ++tick;
        }
        waits.push_back(std::chrono::duration<double>(shownBy[tick].second -
                                                      sentAt[static_cast<std::size_t>(i)])
                            .count());
    }
    std::sort(waits.begin(), waits.end());
    const double longest = waits.empty() ? 0 : waits.back();
    std::printf("  shown after sent, the longest %8.3f s (goal <= %.0f s)%s\n", longest,
                kGoalSecondsShown, longest <= kGoalSecondsShown ? "" : " OVER");
    std::printf("  shown after sent, the median  %8.3f s\n",
                waits.empty() ? 0 : waits[waits.size() / 2]);
    std::printf("  ticks showing messages        %8d (%.0f messages a tick)\n", ticks,
                static_cast<double>(shown) / std::max(1, ticks));
    const double perLine = lineMicros / std::max(1, shown);
    std::printf("  GUI thread per message        %8.1f us (goal <= %.0f us)%s\n", perLine,
                kGoalMicrosPerMessage, perLine <= kGoalMicrosPerMessage ? "" : " OVER");
    std::printf("    first tick                  %8.1f us a message\n", firstTickPerLine);
    std::printf("    last tick                   %8.1f us a message\n", lastTickPerLine);

    // A long body received: the line, the history, the notice and the
    // unread count (the chat is not on screen), then a paint.
    ChatPanel* view = form->chatViewOf(contact);
    const String body = LongBody();
    double cpu = ThreadCpuMicros();
    form->showIncomingMessage(contact, body);
    const double shownAt = ThreadCpuMicros();
    RepaintIfCurrent(form.get());
    toolkit.window->pump(0);
    Report("1 MB body shown", (ThreadCpuMicros() - cpu) / 1000, kGoalMillisLongBody);
    std::printf("    of which the paint          %8.1f ms\n", (ThreadCpuMicros() - shownAt) / 1000);

    // Opening a chat loads the last lines of its history.
    for (int i = 0; i < kLongHistoryLines; ++i) {
        AppendHistory(contact->jid, "Bob", body, false);
    }
    ChatPanel opened;
    cpu = ThreadCpuMicros();
    opened.init(form.get(), view->getWidth(), view->listHeight(), true, 0, 0, 0);
    LoadHistory(contact->jid, &opened, false);
    Report("chat of 1 MB lines opened", (ThreadCpuMicros() - cpu) / 1000, kGoalMillisChatOpen);
    std::printf("    lines shown                 %8d\n", opened.count());
    form->disconnect();
    form.reset();
    TlsTrust::SetExtraTrustFile("");
    return shown == total && stored == static_cast<std::size_t>(total) ? 0 : 1;
}
