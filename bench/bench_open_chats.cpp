// links: app
// Chats from many senders on the main form (headless 240x320 window, no
// server): with 100, 1,000 and 10,000 chats already open, each from a
// stranger who asked for a subscription and then wrote, the GUI time of one
// more stranger's request and message (the chat opened, its tab, its row,
// the notice, the unread count) and of the notice going 15 s later. The
// cost must not grow with the chats already open.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "HeadlessToolkit.h"
#include "ThreadCpuTime.h"
#include "app/MainForm.h"
#include "app/RpcCall.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "foundation/FakeClock.h"
#include "gui/TabStrip.h"
#include "screens/ContactPresentation.h"

namespace {

constexpr int kNoticeMs = 17'000;

struct ManyChats : HeadlessToolkit {
    ManyChats() : HeadlessToolkit("zel-bench-open-chats"), servers(UserFolder()) {
        settings.showTabs = true;
        settings.enablePopup = true;
        settings.historyEnable = true;
        settings.hideSearchBoxNew = true;
        UseContactPresentation();
        form = std::make_unique<MainForm>(forms.get(), clock, servers);
        form->show(nullptr);
        window->pump(0);
    }
    ~ManyChats() { form.reset(); }

    // A stranger's subscription request and then a message, as the client
    // posts them.
    void stranger(int n) {
        const String jid = String::fromUtf8Bytes("stranger" + std::to_string(n) + "@example.org");
        RpcCall subscribe(&EventBodies::rpcOnXmppSubscribe, "MainForm::rpcOnXmppSubscribe");
        subscribe.addString(jid);
        form->rpcOnXmppSubscribe(subscribe);
        RpcCall message(&EventBodies::rpcOnXmppMessage, "MainForm::rpcOnXmppMessage");
        message.addString(jid + "/r");
        message.addString(String("hello"));
        form->rpcOnXmppMessage(message);
    }
    // The clock moved past the notices' time, and the tick that drops them.
    void expireNotices() {
        clock.advance(kNoticeMs);
        form->duties().tick(form->callQueue(), form->rosterQueue(), *form);
    }

    FakeClock clock{1'000'000};
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

void BM_OneMoreChat(benchmark::State& state) {
    ManyChats screen;
    const int open = static_cast<int>(state.range(0));
    for (int i = 0; i < open; ++i) {
        screen.stranger(i);
        if (i % 64 == 0) {
            screen.expireNotices();
        }
    }
    screen.expireNotices();
    int next = open;
    double chatUs = 0;
    double noticeUs = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMicros();
        screen.stranger(next++);
        const double mid = ThreadCpuMicros();
        screen.expireNotices();
        const double end = ThreadCpuMicros();
        chatUs += mid - start;
        noticeUs += end - mid;
    }
    state.counters["chat_us"] = chatUs / static_cast<double>(state.iterations());
    state.counters["notice_us"] = noticeUs / static_cast<double>(state.iterations());
    state.counters["tabs"] = screen.form->chatTabs()->count();
    state.counters["contacts"] = static_cast<double>(screen.form->contacts().size());
}
BENCHMARK(BM_OneMoreChat)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
