// links: app
// The main form with 5,000 contacts on the headless 240x320 window: the
// first paint after the last roster row, the time from a DOWN press to the
// painted list (mean and worst of 200 presses), and the time to build and
// open the left soft-key menu and paint it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "HeadlessToolkit.h"
#include "app/MainForm.h"
#include "app/RpcCall.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/Clock.h"
#include "foundation/XmlView.h"
#include "gui/KeyCode.h"
#include "screens/RosterListPanel.h"

namespace {

constexpr int Contacts = 5000;
// Three iterations make 600 presses from row 0, well short of the 5,000 contacts, so the selection
// has room to keep moving.
constexpr int Presses = 200;

using Tick = std::chrono::steady_clock;

double MsSince(Tick::time_point start) {
    return std::chrono::duration<double, std::milli>(Tick::now() - start).count();
}

// Shared set-up of the three benchmarks. The constructor shows and paints the form while its
// roster is empty and prepares the stanza text, so a timing around loadRoster() covers neither.
// The form is built with servers, which is therefore declared before it.
struct MainScreen : HeadlessToolkit {
    MainScreen() : HeadlessToolkit("zel-bench-main-screen"), servers(UserFolder()) {
        settings.show_offline = true;
        settings.showGroups = false;
        settings.hideSearchBoxNew = true;
        form = std::make_unique<MainForm>(forms.get(), Clock::monotonic(), servers);
        form->show(nullptr);
        window->pump(0);
        std::string stanza = "<iq type='result' id='roster'><query xmlns='jabber:iq:roster'>";
        for (int i = 0; i < Contacts; ++i) {
            const std::string n = std::to_string(i);
            stanza += "<item jid='contact" + n + "@example.org' name='Contact " + n +
                      "' subscription='both'/>";
        }
        stanza += "</query></iq>";
        roster = String::fromUtf8Bytes(stanza);
    }
    ~MainScreen() { form.reset(); }

    // Hands the roster to the form, runs what it posted and paints.
    void loadRoster() {
        XmlView view;
        view.Init(roster.c_str(), 0, roster.length());
        RpcCall call(&EventBodies::rpcOnXmppRoster, "MainForm::rpcOnXmppRoster");
        call.addXml(view);
        form->rpcOnXmppRoster(call);
        // rosterQueue is drained before callQueue takes in its incoming calls, so calls that the
        // roster work posts to callQueue still run before the paint.
        for (CallQueue* queue : {&form->rosterQueue(), &form->callQueue()}) {
            queue->moveIncoming();
            while (queue->runOne(*form)) {
            }
        }
        paint();
    }
    void paint() {
        RepaintIfCurrent(form.get());
        window->pump(0);
    }

    ServerCache servers;
    std::unique_ptr<MainForm> form;
    String roster;
};

void BM_FirstPaintAfterRoster(benchmark::State& state) {
    for (auto _ : state) {
        MainScreen screen;
        const Tick::time_point start = Tick::now();
        screen.loadRoster();
        // Manual time is in seconds: 250 ms is passed as 0.25. Building and destroying the screen
        // fall outside the measured span, and each iteration needs a new screen so that the roster
        // meets an empty form.
        state.SetIterationTime(MsSince(start) / 1000.0);
        state.counters["rows"] = screen.form->groupView(String())->count();
    }
}
BENCHMARK(BM_FirstPaintAfterRoster)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DownKeyToPaint(benchmark::State& state) {
    MainScreen screen;
    screen.loadRoster();
    screen.form->groupView(String())->select(0, false);
    double worst = 0;
    double total = 0;
    for (auto _ : state) {
        // Both are reset for each iteration, so the counters after the loop describe the last 200
        // presses only. The selection is not reset and carries on from where it was.
        total = 0;
        worst = 0;
        for (int i = 0; i < Presses; ++i) {
            const Tick::time_point start = Tick::now();
            screen.form->keyPressed(KeyCode::Down);
            screen.paint();
            const double ms = MsSince(start);
            total += ms;
            worst = std::max(worst, ms);
        }
        // The reported time is for all 200 presses together: a total of 400 ms is passed as 0.4 s,
        // while mean_ms shows 2.
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["mean_ms"] = total / Presses;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_DownKeyToPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MenuOpen(benchmark::State& state) {
    MainScreen screen;
    screen.loadRoster();
    for (auto _ : state) {
        screen.form->buildMainMenu();
        screen.form->showMenu(true, 0, 0);
        screen.paint();
        // Closing is kept out of the timing, but must happen so that the next iteration opens the
        // menu again.
        state.PauseTiming();
        screen.form->showMenu(false, 0, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
