// links: foundation
// Cuts XMPP session texts of some MB into stanzas with Utf8Decoder and
// XmlStreamReader (reading each stanza's name), and parses the same bytes
// with libexpat (element and text handlers), 4 KB at a time, in the thread's
// CPU time; prints both throughputs and their ratio for each shape of
// session: our own mix, the two recorded server sessions (tests/data/sessions),
// a room's traffic, chats all in Cyrillic, all in CJK, all in emoji, in
// Russian mixed with English, in short English words each followed by an
// emoji and in short English words between Cyrillic ones, and a roster with
// its pushes whose names are in several scripts. Then reads one 4 MiB stanza of three shapes (a
// long body, end tags of the stanza's own name nested all through it, one long attribute value):
// each must read about as fast as the body, whatever the shape. The ratios are of the medians when
// the benchmarks repeat; for steadier figures on a busy machine, on one core:
//   taskset -c 3 bench_stanza_reader --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// A room's traffic as prosody writes it: occupants' presences with their
// affiliation and occupant id, and messages to the room, some from its
// history with a delay stamp.
std::string RoomBody() {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        std::string n = std::to_string(i);
        s += "<presence from='lounge@conference.localhost/nick" + n +
             "' xml:lang='en' to='alice@localhost/rec'><c ver='a/b+c=' node='x' "
             "xmlns='http://jabber.org/protocol/caps' hash='sha-1'/><occupant-id "
             "id='kM8C9qDxVokEbFRDTXm5S+0/hqLZPDbArROSTzKBs68=' xmlns='urn:xmpp:occupant-id:0'/>"
             "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' "
             "role='participant' jid='friend" +
             n + "@localhost/peer'/></x></presence>";
        s += "<message id='7UJkdV86lovnxdSFEg4oyHq" + n +
             "' type='groupchat' xml:lang='en' from='lounge@conference.localhost/nick" + n +
             "' to='alice@localhost/rec'><body>hello room &amp; all, how is everybody "
             "doing today?</body><occupant-id id='kM8C9qDxVokEbFRDTXm5S+0/hqLZPDbArROSTzKBs68=' "
             "xmlns='urn:xmpp:occupant-id:0'/>";
        if (i % 4 == 0) {
            s += "<delay xmlns='urn:xmpp:delay' stamp='2026-12-14T10:15:" + n +
                 "Z' from='lounge@conference.localhost'/>";
        }
        s += "</message>";
    }
    return s;
}

// A chat in one language as a server relays it: each message with its chat
// state, and the peer's typing notices between them.
std::string ChatBody(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size() * 4; ++i) {
        const std::string& line = lines[i % lines.size()];
        s += "<message from='friend@example.org/phone' to='me@example.org/zel' type='chat' id='c" +
             std::to_string(i) + "'><body>" + line + " " + line + " " + line + " " + line +
             "</body><active xmlns='http://jabber.org/protocol/chatstates'/></message>\n"
             "<message from='friend@example.org/phone' to='me@example.org/zel' type='chat'>"
             "<composing xmlns='http://jabber.org/protocol/chatstates'/></message>\n";
    }
    return s;
}

const std::vector<std::string> kCyrillicLines = {
    "Привет! Как дела? Я сегодня вернулся из Москвы, всё хорошо.",
    "Давай встретимся завтра вечером у кафе на площади.",
    "Не забудь взять с собой документы и зарядку для телефона.",
};
const std::vector<std::string> kCjkLines = {
    "你好！今天晚上我们在车站前面的咖啡馆见面吧。",
    "明日の会議は午後三時からです。資料を忘れないでください。",
    "오늘 저녁에 시간 있어요? 같이 밥 먹어요.",
};
const std::vector<std::string> kEmojiLines = {
    "😀😃😄😁😆😅🤣😂🙂🙃😉😊😇🥰😍🤩😘😗☺😚😙🥲",
    "👍👍🎉🎉🎂🎁🎈✨🔥💯🙏👏🤝💪🚀🌟⭐🌈☀🌙",
    "🍕🍔🍟🌭🍿🧂🥓🥚🍳🧇🥞🧈🍞🥐🥨🥯🥖🧀🥗🥙",
};
const std::vector<std::string> kMixedLines = {
    "Привет, did you see the new build? Он работает fine on my phone.",
    "Meeting moved to 15:00, переговорная 4, bring the slides please.",
    "Ок, I'll call you завтра утром, before the standup.",
};

// Short words, each followed by an emoji: what a quick chat looks like, and
// the text that turns between the decoder's paths most often.
const std::vector<std::string> kWordEmojiLines = {
    "ok 👍 see 😀 you 🙂 at 🍕 six 🕕 then 🎉 bye 👋",
    "lol 😂 yes ✅ no ❌ maybe 🤔 go 🚀 now 🔥 cool 😎",
    "hi 👋 how 🤷 are 😊 you 🙂 fine 👌 thanks 🙏 mate 🍻",
};
const std::vector<std::string> kWordCyrillicLines = {
    "ok да see тебя at шесть then ладно bye пока",
    "lol ну yes нет no вот go уже now тут cool ок",
    "hi мир how как are ты you там fine всё thanks спасибо",
};

// The roster as the server sends it at login, then pushes for contacts
// added later: names in several scripts, groups too.
std::string RosterBody() {
    static const char* const kNames[] = {"Анна Петрова", "Jürgen Müller", "王小明", "山田太郎",
                                         "Δημήτρης",     "محمد علي",      "Zoë 🌸",  "김민준"};
    static const char* const kGroups[] = {"Друзья", "Arbeitskollegen", "家族", "友達"};
    std::string s = "<iq type='result' id='roster1'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < 200; ++i) {
        std::string n = std::to_string(i);
        s += "<item jid='contact" + n + "@example.org' name='" + kNames[i % 8] + " " + n +
             "' subscription='both'><group>" + kGroups[i % 4] + "</group></item>";
    }
    s += "</query></iq>\n";
    for (int i = 0; i < 50; ++i) {
        std::string n = std::to_string(i);
        s += "<iq type='set' id='push" + n + "'><query xmlns='jabber:iq:roster'><item jid='new" +
             n + "@example.org' name='" + kNames[(i + 3) % 8] +
             "' subscription='none' ask='subscribe'><group>" + kGroups[i % 4] +
             "</group></item></query></iq>\n";
    }
    return s;
}

// What a recorded session holds after its last stream header, without the
// stream's end tag.
std::string RecordedBody(const char* name) {
    std::ifstream in(std::string(ZEL_SOURCE_DIR "/tests/data/sessions/") + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string s = bytes.str();
    size_t header = s.rfind("<stream:stream");
    size_t end = s.rfind("</stream:stream>");
    if (header == std::string::npos || end == std::string::npos) {
        std::fprintf(stderr, "bench_stanza_reader: no session in %s\n", name);
        return "<iq/>";
    }
    size_t body = s.find('>', header) + 1;
    return s.substr(body, end - body);
}

enum SessionShape {
    kOwn,
    kEjabberd,
    kProsody,
    kRoom,
    kCyrillic,
    kCjk,
    kEmoji,
    kMixed,
    kWordEmoji,
    kWordCyrillic,
    kRoster,
    kSessionShapes
};
const char* const kSessionNames[] = {"own mix",    "ejabberd",      "prosody", "room",
                                     "cyrillic",   "cjk",           "emoji",   "mixed",
                                     "word+emoji", "word+cyrillic", "roster"};

// One stream header and the shape's stanzas repeated to 8 MiB.
const std::string& Session(int shape) {
    static const std::vector<std::string> sessions = [] {
        std::vector<std::string> bodies = {SessionBody(),
                                           RecordedBody("ejabberd-session.xml"),
                                           RecordedBody("prosody-session.xml"),
                                           RoomBody(),
                                           ChatBody(kCyrillicLines),
                                           ChatBody(kCjkLines),
                                           ChatBody(kEmojiLines),
                                           ChatBody(kMixedLines),
                                           ChatBody(kWordEmojiLines),
                                           ChatBody(kWordCyrillicLines),
                                           RosterBody()};
        std::vector<std::string> out;
        for (const std::string& body : bodies) {
            std::string s =
                "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                "xmlns:stream='http://etherx.jabber.org/streams' id='1' from='example.org' "
                "version='1.0' xml:lang='en'>";
            while (s.size() < 8u * 1024 * 1024) {
                s += body;
            }
            out.push_back(s + "</stream:stream>");
        }
        return out;
    }();
    return sessions[static_cast<size_t>(shape)];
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
        // What the session's dispatch asks of every stanza first.
        benchmark::DoNotOptimize(stanza.Name());
        ++stanzas;
    }
    if (reader.StreamError() != nullptr) {
        std::fprintf(stderr, "bench_stanza_reader: stream error %s\n", reader.StreamError());
        return -1;
    }
    return stanzas;
}

void BM_StanzaReader(benchmark::State& state) {
    const std::string& text = Session(static_cast<int>(state.range(0)));
    long stanzas = 0;
    for (auto _ : state) {
        stanzas = ReadStanzas(text);
        benchmark::DoNotOptimize(stanzas);
    }
    if (stanzas < 0) {
        state.SkipWithError("the session broke a rule");
    }
    state.counters["stanzas"] = static_cast<double>(stanzas);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StanzaReader)
    ->ArgName("session")
    ->DenseRange(0, kSessionShapes - 1)
    ->Unit(benchmark::kMillisecond);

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

// What expat hands over: elements started and ended, and text.
struct ExpatCounts {
    long starts = 0;
    long ends = 0;
    long textUnits = 0;
};

void XMLCALL CountStart(void* counts, const XML_Char*, const XML_Char**) {
    ++static_cast<ExpatCounts*>(counts)->starts;
}

void XMLCALL CountEnd(void* counts, const XML_Char*) {
    ++static_cast<ExpatCounts*>(counts)->ends;
}

void XMLCALL CountText(void* counts, const XML_Char*, int length) {
    static_cast<ExpatCounts*>(counts)->textUnits += length;
}

void BM_Expat(benchmark::State& state) {
    const std::string& text = Session(static_cast<int>(state.range(0)));
    long ends = 0;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        ExpatCounts counts;
        XML_SetUserData(parser, &counts);
        XML_SetElementHandler(parser, CountStart, CountEnd);
        XML_SetCharacterDataHandler(parser, CountText);
        for (size_t at = 0; at < text.size(); at += kPiece) {
            size_t n = std::min(static_cast<size_t>(kPiece), text.size() - at);
            if (XML_Parse(parser, text.data() + at, static_cast<int>(n), at + n == text.size()) ==
                XML_STATUS_ERROR) {
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(parser)));
                break;
            }
        }
        XML_ParserFree(parser);
        ends = counts.ends;
        benchmark::DoNotOptimize(counts);
    }
    state.counters["element_ends"] = static_cast<double>(ends);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Expat)
    ->ArgName("session")
    ->DenseRange(0, kSessionShapes - 1)
    ->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput for the closing comparison: the median
// of its repetitions when it ran repeatedly (the aggregate rows; a run with
// --benchmark_report_aggregates_only has no others), else its one row.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (it == run.counters.end() || run.error_occurred ||
                (run.run_type == Run::RT_Aggregate && !median)) {
                continue;
            }
            std::string name = run.run_name.str();
            if (median || fromMedian.count(name) == 0) {
                rates[name] = it->second.value;
            }
            if (median) {
                fromMedian.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;

  private:
    std::set<std::string> fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
    constexpr double kMiB = 1024.0 * 1024.0;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (int shape = 0; shape < kSessionShapes; ++shape) {
        std::string arg = "/session:" + std::to_string(shape);
        double ours = reporter.rates["BM_StanzaReader" + arg];
        double expat = reporter.rates["BM_Expat" + arg];
        if (ours > 0 && expat > 0) {
            std::printf(
                "session %-13s %.1f MiB: stanza reader %.1f MiB/s, expat %.1f MiB/s, ratio %.2f\n",
                kSessionNames[shape], static_cast<double>(Session(shape).size()) / kMiB,
                ours / kMiB, expat / kMiB, ratio(ours, expat));
        }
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
