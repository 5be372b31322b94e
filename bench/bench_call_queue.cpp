// links: app
// Many threads post chat messages to the call queue while the GUI
// thread drains the queue on the real clock, as the tick does every second.
// time_per_call is the time per call from posting to its body's end;
// worst_overrun_ms the most a drain ran past its 150 ms budget: the budget
// is tested between calls, so this is one body plus the posters' contention.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/CallQueue.h"
#include "app/EventBodies.h"
#include "foundation/Clock.h"

namespace {

class CountingBodies : public EventBodies {
  public:
    void rpcOnXmppMessage(RpcCall& call) override {
        benchmark::DoNotOptimize(call.popString());
        benchmark::DoNotOptimize(call.popString());
        ++count;
    }
    long count = 0;
};

void BM_ManyPostersOneDrain(benchmark::State& state) {
    const int posters = static_cast<int>(state.range(0));
    constexpr int kEach = 20000;
    std::int64_t worstOverrun = 0;
    long calls = 0;
    for (auto _ : state) {
        CallQueue queue;
        CallQueue roster;
        CountingBodies bodies;
        std::vector<std::thread> threads;
        for (int t = 0; t < posters; ++t) {
            threads.emplace_back([&queue] {
                for (int i = 0; i < kEach; ++i) {
                    RpcCall call(&EventBodies::rpcOnXmppMessage, "MainForm::rpcOnXmppMessage");
                    call.addString("contact@example.org/phone");
                    call.addString("A line of chat of an ordinary length, sent by a contact.");
                    queue.post(std::move(call));
                }
            });
        }
        const Clock& clock = Clock::monotonic();
        while (bodies.count < static_cast<long>(posters) * kEach) {
            const std::int64_t start = clock.nowMs();
            DrainCallQueues(queue, roster, bodies, clock);
            worstOverrun = std::max(worstOverrun, clock.nowMs() - start - kDrainBudgetMs);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        calls += bodies.count;
    }
    state.counters["time_per_call"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_overrun_ms"] =
        static_cast<double>(std::max<std::int64_t>(worstOverrun, 0));
}
BENCHMARK(BM_ManyPostersOneDrain)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
