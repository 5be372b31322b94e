// links: xmpp
// Bytes of a recorded stream through the stanza reader into the client's
// dispatcher and a counting listener: a 5,000-item roster result, and
// 10,000 chat messages with chat states. The stanzas_per_s column gives
// the rate.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/XmlStreamReader.h"
#include "tests/foundation/FakeInputStream.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {

const char* const kStreamHead =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='1' from='example.org' version='1.0'>";

std::string RosterStream() {
    std::string s = kStreamHead;
    s += "<iq type='result' id='3' to='me@example.org/zel'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < 5000; ++i) {
        std::string n = std::to_string(i);
        s += "<item jid='contact" + n + "@example.org' name='Contact &amp; Friend " + n +
             "' subscription='both'><group>Group " + std::to_string(i % 12) + "</group></item>";
    }
    return s + "</query></iq></stream:stream>";
}

std::string ChatStream() {
    std::string s = kStreamHead;
    for (int i = 0; i < 10000; ++i) {
        std::string n = std::to_string(i % 50);
        s += "<message from='friend" + n + "@example.org/phone' to='me@example.org/zel' " +
             "type='chat' id='m" + std::to_string(i) +
             "'><active xmlns='http://jabber.org/protocol/chatstates'/><body>Are we still on "
             "for tonight? caf\xC3\xA9 at 8 &amp; then \xE2\x98\x95</body></message>\n";
    }
    return s + "</stream:stream>";
}

// Counts the events of this benchmark and nothing else.
class CountingListener : public RecordingListener {
  public:
    void onXmppRoster(XmlView) override { ++events; }
    void onXmppMessage(const String&, const String&) override { ++events; }
    void onXmppComposeMessageStop(const String&) override { ++events; }
    long events = 0;
};

void Dispatch(benchmark::State& state, const std::string& text) {
    CountingListener listener;
    XmppClient client(&listener);
    long stanzas = 0;
    for (auto _ : state) {
        FakeInputStream source(text, 4096);
        Utf8Decoder decoder(4096);
        decoder.Attach(&source);
        XmlStreamReader reader(4096);
        reader.Attach(&decoder);
        XmlView stanza;
        stanzas = 0;
        while (reader.NextStanza(stanza)) {
            client.OnElement(stanza);
            ++stanzas;
        }
    }
    benchmark::DoNotOptimize(listener.events);
    state.counters["stanzas_per_s"] =
        benchmark::Counter(static_cast<double>(stanzas) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_DispatchRoster5000(benchmark::State& state) {
    static const std::string text = RosterStream();
    Dispatch(state, text);
}
BENCHMARK(BM_DispatchRoster5000)->Unit(benchmark::kMillisecond);

void BM_DispatchChat10000(benchmark::State& state) {
    static const std::string text = ChatStream();
    Dispatch(state, text);
}
BENCHMARK(BM_DispatchChat10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
