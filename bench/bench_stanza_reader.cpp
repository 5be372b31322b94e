// links: foundation
// Cuts one XMPP session text of some MB into stanzas with Utf8Decoder and
// XmlStreamReader, and parses the same bytes with libexpat counting element
// ends; prints both throughputs and their ratio. Then reads one 4 MiB stanza
// of three shapes (a long body, end tags of the stanza's own name nested all
// through it, one long attribute value): each must read about as fast as the
// body, whatever the shape.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "foundation/XmlStreamReader.h"

namespace {

// A session of our own making, in the shape a server writes: presences
// with capabilities, chat messages (some non-ASCII), a roster push, a
// vCard with a photo, pings, a room message with a '>' in an attribute.
std::string SessionBody() {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        std::string n = std::to_string(i);
        s += "<presence from='friend" + n +
             "@example.org/phone' to='me@example.org/zel'>"
             "<show>away</show><status>In a meeting until 3 &amp; then lunch</status>"
             "<priority>5</priority><c xmlns='http://jabber.org/protocol/caps' hash='sha-1' "
             "node='http://client.example/caps' ver='QgayPKawpkPSDYmwT/WM94uAlu0='/>"
             "<x xmlns='vcard-temp:x:update'><photo>8a4f1e2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f"
             "</photo></x></presence>\n";
        s += "<message from='friend" + n +
             "@example.org/phone' to='me@example.org/zel' "
             "type='chat' id='m" +
             n +
             "'><body>Hi! Are we still on for tonight? "
             "\xC3\x9C"
             "ber den Fluss, caf\xC3\xA9 at 8 \xE2\x98\x95 \xF0\x9F\x98\x80</body>"
             "<active xmlns='http://jabber.org/protocol/chatstates'/></message>\n";
        s += "<message from='room@conference.example.org/n>ck' type='groupchat' id='g" + n +
             "'><body>&lt;quote&gt; someone said something rather long in the room, "
             "and everybody answered at once</body></message>";
        s += "<iq from='example.org' type='get' id='ping" + n +
             "'><ping xmlns='urn:xmpp:ping'/></iq> ";
    }
    s += "<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>"
         "<item jid='new@example.org' name='New Friend' subscription='both'>"
         "<group>Friends</group></item></query></iq>";
    s += "<iq from='friend1@example.org' type='result' id='v1'><vCard xmlns='vcard-temp'>"
         "<FN>Friend One</FN><NICKNAME>one</NICKNAME><PHOTO><TYPE>image/png</TYPE><BINVAL>";
    for (int i = 0; i < 200; ++i) {
        s += "iVBORw0KGgoAAAANSUhEUgAAAEAAAABACAYAAACqaXHeAAAABHNCSVQICAgIfAhkiAAAAAlwSFlz\n";
    }
    s += "</BINVAL></PHOTO></vCard></iq>";
    return s;
}

const std::string& Session() {
    static const std::string text = [] {
        std::string body = SessionBody();
        std::string s =
            "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' id='1' from='example.org' "
            "version='1.0' xml:lang='en'>";
        while (s.size() < 8u * 1024 * 1024) {
            s += body;
        }
        return s + "</stream:stream>";
    }();
    return text;
}

// Hands out the session in socket-sized pieces.
class MemoryStream : public InputStream {
  public:
    explicit MemoryStream(const std::string& bytes) : bytes_(bytes) {}
    int Read(uint8_t* buffer, int offset, int count) override {
        size_t n = std::min(static_cast<size_t>(count), bytes_.size() - position_);
        std::memcpy(buffer + offset, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }

  private:
    const std::string& bytes_;
    size_t position_ = 0;
};

constexpr int kPiece = 4096;

// Every stanza of text through the reader; their number.
long ReadStanzas(const std::string& text) {
    MemoryStream source(text);
    Utf8Decoder decoder(kPiece);
    decoder.Attach(&source);
    XmlStreamReader reader(4096);
    reader.Attach(&decoder);
    XmlView stanza;
    long stanzas = 0;
    while (reader.NextStanza(stanza)) {
        ++stanzas;
    }
    return stanzas;
}

void BM_StanzaReader(benchmark::State& state) {
    const std::string& text = Session();
    long stanzas = 0;
    for (auto _ : state) {
        stanzas = ReadStanzas(text);
        benchmark::DoNotOptimize(stanzas);
    }
    state.counters["stanzas"] = static_cast<double>(stanzas);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StanzaReader)->Unit(benchmark::kMillisecond);

// Just under the reader's size limit.
constexpr size_t kLargeStanza = XmlStreamReader::kDefaultMaxStanzaUnits - 1024;

enum Shape { kBody, kNestedEndTags, kAttributeValue };

// A stream header and one stanza of about 4 MiB of the given shape.
std::string LargeStanzaStream(int shape) {
    std::string s;
    if (shape == kBody) {
        s = "<message><body>" + std::string(kLargeStanza, 'x') + "</body></message>";
    } else if (shape == kNestedEndTags) {
        s = "<message>";
        while (s.size() < kLargeStanza) {
            s += "<message>x</message>";
        }
        s += "</message>";
    } else {
        s = "<message id='" + std::string(kLargeStanza, 'v') + "'/>";
    }
    return "<stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams'>" +
           s + "</stream:stream>";
}

const std::string& LargeStanza(int shape) {
    static const std::string streams[] = {LargeStanzaStream(kBody),
                                          LargeStanzaStream(kNestedEndTags),
                                          LargeStanzaStream(kAttributeValue)};
    return streams[shape];
}

void BM_LargeStanza(benchmark::State& state) {
    const std::string& text = LargeStanza(static_cast<int>(state.range(0)));
    long stanzas = 0;
    for (auto _ : state) {
        stanzas = ReadStanzas(text);
        benchmark::DoNotOptimize(stanzas);
    }
    if (stanzas != 2) {
        state.SkipWithError("the stanza was not read whole");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LargeStanza)
    ->ArgName("shape")
    ->Arg(kBody)
    ->Arg(kNestedEndTags)
    ->Arg(kAttributeValue)
    ->Unit(benchmark::kMillisecond);

void XMLCALL CountEnd(void* count, const XML_Char*) {
    ++*static_cast<long*>(count);
}

void BM_Expat(benchmark::State& state) {
    const std::string& text = Session();
    long ends = 0;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        ends = 0;
        XML_SetUserData(parser, &ends);
        XML_SetEndElementHandler(parser, CountEnd);
        for (size_t at = 0; at < text.size(); at += kPiece) {
            size_t n = std::min(static_cast<size_t>(kPiece), text.size() - at);
            if (XML_Parse(parser, text.data() + at, static_cast<int>(n), at + n == text.size()) ==
                XML_STATUS_ERROR) {
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
                break;
            }
        }
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(ends);
    }
    state.counters["element_ends"] = static_cast<double>(ends);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Expat)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput for the closing comparison: the mean of
// its repetitions when it ran repeatedly (the aggregate rows; a run with
// --benchmark_report_aggregates_only has no others), else its one row.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (it == run.counters.end() || run.error_occurred ||
                (run.run_type == Run::RT_Aggregate && !mean)) {
                continue;
            }
            std::string name = run.run_name.str();
            if (mean || fromMean.count(name) == 0) {
                rates[name] = it->second.value;
            }
            if (mean) {
                fromMean.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;

  private:
    std::set<std::string> fromMean;
};

}  // namespace

int main(int argc, char** argv) {
    constexpr double kMiB = 1024.0 * 1024.0;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    double ours = reporter.rates["BM_StanzaReader"];
    double expat = reporter.rates["BM_Expat"];
    if (ours > 0 && expat > 0) {
        std::printf("session %.1f MiB: stanza reader %.1f MiB/s, expat %.1f MiB/s, ratio %.2f\n",
                    static_cast<double>(Session().size()) / kMiB, ours / kMiB, expat / kMiB,
                    ratio(ours, expat));
    }
    double body = reporter.rates["BM_LargeStanza/shape:0"];
    double nested = reporter.rates["BM_LargeStanza/shape:1"];
    double attribute = reporter.rates["BM_LargeStanza/shape:2"];
    if (body > 0) {
        std::printf(
            "4 MiB stanza: body %.1f MiB/s, nested end tags of its name %.1f MiB/s (ratio %.2f), "
            "attribute value %.1f MiB/s (ratio %.2f)\n",
            body / kMiB, nested / kMiB, ratio(nested, body), attribute / kMiB,
            ratio(attribute, body));
    }
    benchmark::Shutdown();
    return 0;
}
