// links: app
// A presence flood: one contact announcing 5,000 resources (or the number
// given) in five rounds of a presence each (online, away, extended away with
// a status, online again, gone: 25,000 presences), then a chat message, over
// prosody on loopback, the contact being an external component of the
// server, which may send from any resource of its domain. The main form runs
// on the headless 240x320 window on the real clock. Prints how long after it
// was sent the message was shown beside the goal, the GUI thread's CPU time
// per presence, its longest single step, the most resources the contact's
// record held, and the resident set before the flood, at its peak and after
// every resource went. The client, the server and the peer share two
// cores (the first two the process may use).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "AliceAccount.h"
#include "HeadlessToolkit.h"
#include "ProcessMemory.h"
#include "ThreadCpuTime.h"
#include "TwoCores.h"
#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "gui/ChatPanel.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactPresentation.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {

constexpr double kGiveUpSeconds = 300;
constexpr double kGoalSeconds = 1;
constexpr int kRounds = 5;

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Round 0 brings resource i online with a priority of its own, rounds 1 to
// 3 change its show and status, round 4 takes it away.
std::string Presence(const std::string& from, const std::string& to, int round, int i) {
    std::string stanza = "<presence from='" + from + "' to='" + to + "'";
    if (round == kRounds - 1) {
        return stanza + " type='unavailable'/>";
    }
    stanza += "><priority>" + std::to_string(i % 10) + "</priority>";
    if (round == 1) {
        stanza += "<show>away</show>";
    } else if (round == 2) {
        stanza += "<show>xa</show><status>round " + std::to_string(i) + "</status>";
    }
    return stanza + "</presence>";
}

}  // namespace

int main(int argc, char** argv) {
    const int resources = argc > 1 ? std::atoi(argv[1]) : 5000;
    PinToTwoCores();
    PeerServer server("prosody");
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    const std::string host = server.value("component_host");
    const std::string bare = "flood@" + host;
    if (!WriteProsodyRoster(server, "\t[\"" + bare +
                                        "\"] = { name = \"Flood\"; subscription = \"both\"; "
                                        "groups = {}; };\n")) {
        std::fprintf(stderr, "could not write the roster into the server's store\n");
        return 1;
    }

    HeadlessToolkit toolkit("zel-bench-presence");
    UseContactPresentation();
    UseAliceAccount(server);

    std::unique_ptr<MainForm> form;
    const bool loggedIn = LogInMainForm(toolkit, form, kGiveUpSeconds);
    const std::string own = form->client().FullJid().toUtf8Bytes();
    ContactPeer flood(ContactPeer::Component{}, host, server.value("component_secret"),
                      server.port("component_port"));
    RosterItemInfo* contact = form->findContact(String::fromUtf8Bytes(bare));
    if (!loggedIn || flood.FullJid() != host || contact == nullptr) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    for (int i = 0; i < 50; ++i) {
        toolkit.window->pump(10);
    }
    const long residentBefore = ResidentKb();

    // The component writes on its own thread while the form's loop runs
    // here; the message goes once the server has answered a query sent
    // after the last presence, so that every presence has left before it.
    const auto start = SteadyClock::now();
    SteadyClock::time_point messageSent;
    bool messageGone = false;
    std::thread writer([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < resources; ++i) {
                flood.Send(Presence(bare + "/r" + std::to_string(i), own, round, i));
            }
        }
        flood.Ask("after", "get", "localhost",
                  "<query xmlns='http://jabber.org/protocol/disco#info'/>", 120000);
        messageSent = SteadyClock::now();
        flood.Send("<message type='chat' from='" + bare + "/r0' to='" + own +
                   "'><body>after the flood</body></message>");
        messageGone = true;
    });
    const auto shown = [&] {
        ChatPanel* view = form->chatViewOf(contact);
        return view != nullptr && view->count() > 0;
    };
    double guiMicros = 0;
    double longestStep = 0;
    std::size_t mostResources = 0;
    while (!shown() && SecondsSince(start) < kGiveUpSeconds) {
        const double cpu = ThreadCpuMicros();
        toolkit.window->pump(10);
        const double spent = ThreadCpuMicros() - cpu;
        guiMicros += spent;
        longestStep = std::max(longestStep, spent);
        if (contact->resources != nullptr) {
            mostResources = std::max(mostResources, contact->resources->size());
        }
    }
    const auto shownAt = SteadyClock::now();
    writer.join();
    const bool ok = shown() && messageGone;
    const double latency = std::chrono::duration<double>(shownAt - messageSent).count();
    const int presences = resources * kRounds;
    std::printf(
        "presence flood, %d presences from %d resources of one contact (prosody, "
        "loopback)\n",
        presences, resources);
    std::printf("  message shown after it was sent %8.3f s (goal <= %.0f s)%s\n", latency,
                kGoalSeconds, ok && latency <= kGoalSeconds ? "" : " OVER");
    std::printf("  flood and message, all in       %8.3f s\n", SecondsSince(start));
    std::printf("  GUI thread per presence         %8.1f us\n", guiMicros / presences);
    std::printf("  longest GUI step                %8.1f ms\n", longestStep / 1000);
    std::printf("  most resources kept             %8zu\n", mostResources);
    std::printf("  resources kept at the end       %8zu\n",
                contact->resources == nullptr ? std::size_t{0} : contact->resources->size());
    std::printf("  resident before the flood       %8ld kB\n", residentBefore);
    std::printf("  resident after it               %8ld kB\n", ResidentKb());
    std::printf("  peak resident                   %8ld kB\n", PeakResidentKb());
    form->disconnect();
    form.reset();
    TlsTrust::SetExtraTrustFile("");
    return ok ? 0 : 1;
}
