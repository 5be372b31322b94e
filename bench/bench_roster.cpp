// links: app
// Logging in to a roster of 5,000 contacts (or the number given): prosody
// on loopback holds them in alice's roster (written into its store before
// the main form logs in), offline contacts are shown, and the main form on the
// headless 240x320 window runs on the real clock until every contact has a
// row in the all-contacts view and the view has been painted. Prints the
// wall time from the start of the login, the ticks that put rows in, the
// GUI thread's CPU time per row (adding and painting) beside its goal, with
// the first tick (which takes the roster in) apart, and the peak resident
// set.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "AliceAccount.h"
#include "HeadlessToolkit.h"
#include "ProcessMemory.h"
#include "ThreadCpuTime.h"
#include "app/MainForm.h"
#include "data/Settings.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactPresentation.h"
#include "screens/RosterListPanel.h"
#include "tests/integration/PeerServer.h"

namespace {

constexpr int kReady = 4;
constexpr double kGiveUpSeconds = 300;
// Adding and painting one row, GUI thread: 5,000 rows within two ticks'
// drain budgets.
constexpr double kGoalMicrosPerRow = 30;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Contact i with a name and one of 20 groups, no subscription.
std::string RosterItems(int contacts) {
    std::ostringstream items;
    for (int i = 0; i < contacts; ++i) {
        items << "\t[\"user" << i << "@example.net\"] = { name = \"Contact " << i
              << "\"; subscription = \"none\"; groups = { [\"Group " << i % 20
              << "\"] = true; }; };\n";
    }
    return items.str();
}

}  // namespace

int main(int argc, char** argv) {
    // The number of contacts: 5,000 unless given.
    const int kContacts = argc > 1 ? std::atoi(argv[1]) : 5000;
    PeerServer server("prosody");
    if (!server.ok()) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return 1;
    }
    if (!WriteProsodyRoster(server, RosterItems(kContacts))) {
        std::fprintf(stderr, "could not write the roster into the server's store\n");
        return 1;
    }

    HeadlessToolkit toolkit("zel-bench-roster-login");
    UseContactPresentation();
    settings.show_offline = true;
    UseAliceAccount(server);

    const auto start = std::chrono::steady_clock::now();
    auto form = std::make_unique<MainForm>(toolkit.forms.get());
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->show(nullptr);
    form->connect();
    RosterListPanel* all = form->groupView(String());
    int ticks = 0;
    double readyAt = -1;
    double rowMicros = 0;        // GUI thread, in the pumps that added rows
    double firstTickMicros = 0;  // the roster taken in, and the rows of that tick
    int firstTickRows = 0;
    while (all->count() < kContacts && SecondsSince(start) < kGiveUpSeconds) {
        const int before = all->count();
        const double cpu = ThreadCpuMicros();
        toolkit.window->pump(10);
        if (all->count() > before) {
            const double spent = ThreadCpuMicros() - cpu;
            rowMicros += spent;
            if (ticks == 0) {
                firstTickMicros = spent;
                firstTickRows = all->count() - before;
            }
            ++ticks;
        }
        if (readyAt < 0 && form->connectionState() == kReady) {
            readyAt = SecondsSince(start);
        }
    }
    const double cpu = ThreadCpuMicros();
    RepaintIfCurrent(form.get());
    toolkit.window->pump(0);
    rowMicros += ThreadCpuMicros() - cpu;
    const double shown = SecondsSince(start);
    const bool complete = all->count() == kContacts;
    const double perRow = rowMicros / std::max(1, all->count());
    std::printf("roster login, %d contacts, offline ones shown (prosody, loopback)\n", kContacts);
    std::printf("  ready after        %8.3f s\n", readyAt);
    std::printf("  every row painted  %8.3f s%s\n", shown, complete ? "" : " (gave up)");
    std::printf("  rows               %8d\n", all->count());
    std::printf("  ticks adding rows  %8d\n", ticks);
    std::printf("  GUI thread per row %8.1f us (goal <= %.0f us)%s\n", perRow, kGoalMicrosPerRow,
                perRow <= kGoalMicrosPerRow ? "" : " OVER");
    std::printf("    first tick       %8.1f ms, %d rows (the roster taken in)\n",
                firstTickMicros / 1000, firstTickRows);
    const int laterRows = all->count() - firstTickRows;
    std::printf("    later ticks      %8.1f us a row\n",
                (rowMicros - firstTickMicros) / std::max(1, laterRows));
    std::printf("  peak RSS           %8ld kB\n", PeakResidentKb());
    form->disconnect();
    form.reset();
    TlsTrust::SetExtraTrustFile("");
    return complete ? 0 : 1;
}
