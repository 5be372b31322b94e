// links: foundation
// Mouth-to-ear latency of a call between two call-peer processes
// (tests/calls/call_peer.cpp) logged in to prosody on loopback, one call in
// PCMU and one in Speex, then fifty short calls in a row for the memory of
// both processes.
// Alice captures a WAV file of clicks (short loud bursts; see ClickCodec): four after
// silence, so each starts a talk spurt after the sender went quiet, and four
// over a soft tone, so speech is flowing when they come. Each click is found
// in the WAV file bob plays into, within a second of being spoken; one not
// found there is counted lost. The WAV-file devices keep time by the
// monotonic clock from their start, which call_peer prints: capture block k
// covers [k*40 ms, (k+1)*40 ms) after the capture device starts, and sample
// n of the played file is heard n/8000 s after the play device starts
// (where the device ran dry the file holds the silence a card played
// meanwhile, and call_peer prints how many times that happened). So
//   mouth = capture start + click sample / 8000
//   ear   = play start + found sample / 8000
// Parts: the capture block (the click waits for its 40 ms block to end);
// the packet wait (until the datagram carrying the click crosses loopback,
// seen through a packet socket when the program may open one: the sender
// takes 60 ms of captured speech at a time, on its own pace); the receive
// side (the loopback hop, the wait in the player's pending buffer for a
// device buffer to come back, and the device queue: the buffers ahead of the
// click's one, 20 ms each while the player fills with comfort noise and
// 60 ms each while speech flows).
// The packet split needs the click in the payload: PCMU only. The Speex
// call's click is a 10 ms 1 kHz burst, which the codec passes (see ClickCodec).
// Also the CPU time of each process per second of call, the device
// under-runs of both sides and the sender's pace. Prints the figures per
// codec and a row of each beside the goal, with the sum of the fixed
// buffers (a 60 ms packet and three 60 ms output buffers) and the excess
// over it. Then a disturbed call in each codec through a user-space link
// (tests/integration/ClickCall_support.h: bob's process stopped for 300 ms,
// the link stalled for 600 ms, then 1 % of the datagrams sent twice), with a
// click a second over speech, and a row per disturbance beside the
// delay just before the first: how far the latency went and how soon it came
// back.
// Then the resident memory of both processes after the first and after the
// fiftieth of fifty calls in a row (half a second of speech each, the
// codecs taking turns), so that a leak shows. Before the row, a minute of
// continuous speech in each codec over a clean link and one with 0 to 40 ms
// of jitter: gaps inside speech a minute and the level after single losses
// (the times it fell under 0.7 of itself, and how long until it was back
// there for 60 ms; ZEL_BENCH_SPEECH_SECONDS changes the length), and a minute of talk in
// spurts per codec, link and talker's level (see TalkCalls), and single losses in
// a tone and in talk (see LossCalls). Runs about
// forty minutes (ZEL_BENCH_PARTS runs only some parts, see PartRuns);
// prosody and both processes are stopped at the end.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/calls/CallPeerLine_support.h"
#include "tests/integration/ClickCall_support.h"
#include "tests/integration/ImpairedLink.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

#ifndef ZEL_CALL_PEER
#define ZEL_CALL_PEER "call_peer"
#endif

namespace {

constexpr int kRate = kClickRate;
using Codec = ClickCodec;
const Codec (&kCodecs)[2] = kClickCodecs;
constexpr int kClickThreshold = 16000;     // far above the tone and comfort noise
constexpr int kCaptureBlockSamples = 320;  // 40 ms
constexpr double kFixedMs = 60 + 3 * 60;   // one packet, three output buffers
constexpr double kGoalMs = kFixedMs + 20;
constexpr int kRowCalls = 50;

struct Click {
    int sample;       // where it starts in alice's capture file
    bool overSpeech;  // a soft tone runs under it
};

// Alice's capture: silence with a click every 1.5 s from 2.5 s (the sender
// goes quiet after 0.7 s of silence), then from 8 s a soft 400 Hz tone (loud
// enough for the sender to count it as speech) with a click every 1.5 s
// from 9.5 s; 15 s in all. The clicks are the codec's.
std::vector<int16_t> CaptureSignal(std::vector<Click>* clicks, const Codec& codec) {
    std::vector<int16_t> samples(static_cast<size_t>(kRate * 15), 0);
    AddSoftSpeech(samples, static_cast<size_t>(kRate * 8), samples.size());
    clicks->clear();
    for (int i = 0; i < 4; ++i) {
        clicks->push_back({static_cast<int>(kRate * (2.5 + 1.5 * i)), false});
    }
    for (int i = 0; i < 4; ++i) {
        clicks->push_back({static_cast<int>(kRate * (9.5 + 1.5 * i)), true});
    }
    for (const Click& click : *clicks) {
        AddClick(samples, static_cast<size_t>(click.sample), codec);
    }
    return samples;
}

double NowMs();

bool LoudMuLaw(uint8_t code, bool* negative) {
    const uint8_t u = static_cast<uint8_t>(~code);
    const int exponent = (u >> 4) & 7;
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    *negative = (u & 0x80) != 0;
    return magnitude >= kClickThreshold;
}

// Whether a datagram carries (the start of) a click in PCMU: a run of loud
// samples of alternating sign (STUN's zero bytes are loud too, but of one sign).
bool CarriesClick(const uint8_t* data, size_t length) {
    int run = 0;
    bool lastNegative = false;
    for (size_t i = 0; i < length; ++i) {
        bool negative = false;
        if (!LoudMuLaw(data[i], &negative)) {
            run = 0;
            continue;
        }
        run = run > 0 && negative != lastNegative ? run + 1 : 1;
        lastNegative = negative;
        if (run >= 4) {
            return true;
        }
    }
    return false;
}

// When datagrams carrying a click crossed the loopback interface: the send
// time of the click's packet, which splits what follows the capture block
// into the packet wait and the receive side. Needs a packet socket (root or
// CAP_NET_RAW); without one that split is not printed.
class ClickSniffer {
  public:
    // Streams of the payload type count for the pace; clicks are looked for
    // in PCMU only.
    explicit ClickSniffer(int payloadType) : payloadType_(payloadType) {
        fd_ = socket(AF_PACKET, SOCK_DGRAM, htons(0x0800));
        if (fd_ < 0) {
            return;
        }
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(0x0800);
        at.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
        timeval wait{0, 100000};
        if (at.sll_ifindex == 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        reader_ = std::thread([this] { Read(); });
    }
    ~ClickSniffer() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }
    // The busiest stream of the payload type (by source port): its RTP
    // timestamp span and
    // the wall time between its first and last packet, in ms; false when no
    // stream had two packets.
    bool Pace(double* stampMs, double* wallMs) {
        std::lock_guard<std::mutex> hold(lock_);
        const Stream* busiest = nullptr;
        for (const auto& [port, stream] : streams_) {
            if (busiest == nullptr || stream.packets > busiest->packets) {
                busiest = &stream;
            }
        }
        if (busiest == nullptr || busiest->packets < 2) {
            return false;
        }
        *stampMs = static_cast<uint32_t>(busiest->lastStamp - busiest->firstStamp) / 8.0;
        *wallMs = busiest->lastMs - busiest->firstMs;
        return true;
    }
    // The first time at or after fromMs a click crossed; -1 when none did.
    double FirstAfter(double fromMs) {
        std::lock_guard<std::mutex> hold(lock_);
        for (double t : seen_) {
            if (t >= fromMs) {
                return t;
            }
        }
        return -1;
    }

  private:
    void Read();

    const int payloadType_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    struct Stream {
        uint32_t firstStamp = 0, lastStamp = 0;
        double firstMs = 0, lastMs = 0;
        int packets = 0;
    };
    std::vector<double> seen_;            // guarded by lock_, in time order
    std::map<uint16_t, Stream> streams_;  // guarded by lock_, by source port
    std::thread reader_;                  // last: it uses the fields above
};

// Resident memory of a process in KiB (VmRSS); -1 when unreadable.
long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// User plus system CPU seconds of a process so far; -1 when unreadable.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name (field 2) may hold spaces: count from its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the
    // name.
    if (fields.size() < 13) {
        return -1;
    }
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ClickSniffer::Read() {
    std::vector<uint8_t> packet(65536);
    while (!stop_) {
        const ssize_t n = recv(fd_, packet.data(), packet.size(), 0);
        if (n < 28) {
            continue;
        }
        const double now = NowMs();
        const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
        // UDP only; on loopback each datagram is seen leaving and arriving,
        // and the first sight counts.
        if (packet[9] != 17 || header + 8 > static_cast<size_t>(n)) {
            continue;
        }
        const uint8_t* rtp = packet.data() + header + 8;
        const size_t length = static_cast<size_t>(n) - header - 8;
        std::lock_guard<std::mutex> hold(lock_);
        if (length >= 12 && (rtp[0] & 0xC0) == 0x80 && (rtp[1] & 0x7F) == payloadType_) {
            const uint16_t port = static_cast<uint16_t>((packet[header] << 8) | packet[header + 1]);
            const uint32_t stamp = (uint32_t{rtp[4]} << 24) | (uint32_t{rtp[5]} << 16) |
                                   (uint32_t{rtp[6]} << 8) | rtp[7];
            Stream& stream = streams_[port];
            if (stream.packets == 0) {
                stream.firstStamp = stamp;
                stream.firstMs = now;
            }
            // Seen leaving and arriving: the second sight is not a packet.
            if (stream.packets == 0 || stamp != stream.lastStamp) {
                ++stream.packets;
                stream.lastStamp = stamp;
                stream.lastMs = now;
            }
        }
        if (payloadType_ == 0 && CarriesClick(rtp, length)) {
            seen_.push_back(now);
        }
    }
}

// Gives the command until the peer takes it (bounded).
bool Command(ContactPeer& peer, const std::vector<std::string>& command) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        size_t mark = peer.LineCount();
        peer.Command(command);
        if (FieldOf(peer.WaitAfter(mark, "answer\t", {command[0]}), 1) == "yes") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::unique_ptr<ContactPeer> CallPeer(const PeerServer& server, const std::string& user) {
    return std::make_unique<ContactPeer>(
        ContactPeer::Program{},
        std::vector<std::string>{ZEL_CALL_PEER, user + "@localhost", user + "pw",
                                 std::to_string(server.port("c2s_port")), server.value("ca_file")});
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "bench_call: %s\n", why.c_str());
    return 1;
}

// The two peers, logged in, and the files they capture from and play into.
struct Bench {
    std::unique_ptr<ContactPeer> alice;
    std::unique_ptr<ContactPeer> bob;
    std::string dir;
};

// One call from alice to bob in the codec, with both sides' marks before it:
// offered, answered and established; its id, empty (the reason printed)
// when it was not.
std::string PlaceCall(Bench& bench, const Codec& codec, size_t& a, size_t& b) {
    if (!Command(*bench.alice, {"call", bench.bob->FullJid(), codec.name})) {
        Fail("alice refused the call");
        return "";
    }
    const std::string id =
        FieldOf(bench.alice->WaitAfter(a, "event\tOutgoingCall", {bench.bob->FullJid()}), 2);
    if (id.empty() || bench.bob->WaitAfter(b, "event\tIncomingCall", {id}).empty()) {
        Fail("the call was not offered");
        return "";
    }
    Command(*bench.bob, {"accept", id, codec.name});
    if (bench.alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty() ||
        bench.bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty()) {
        Fail("the call was not established");
        return "";
    }
    return id;
}

// Alice hangs up; waits until both sides have released the call and closed
// their play devices. The under-runs of each side's play device during the
// call (bob, alice); -1 for a side that did not say.
std::pair<int, int> EndCall(Bench& bench, const std::string& id, size_t& a, size_t& b) {
    Command(*bench.alice, {"hangup", id});
    bench.alice->WaitAfter(a, "event\tReleasedCall", {id});
    bench.bob->WaitAfter(b, "event\tReleasedCall", {id});
    const std::string bobDry = bench.bob->WaitAfter(b, "underruns\t");
    const std::string aliceDry = bench.alice->WaitAfter(a, "underruns\t");
    return {bobDry.empty() ? -1 : std::atoi(FieldOf(bobDry, 1).c_str()),
            aliceDry.empty() ? -1 : std::atoi(FieldOf(aliceDry, 1).c_str())};
}

// The figures of one codec's click call.
struct CodecFigures {
    bool ok = false;
    double seconds = 0;
    double mean[2] = {-1, -1};  // mouth-to-ear after silence, over speech
    int lost = 0;
    int clicks = 0;
    std::pair<int, int> underruns{-1, -1};  // bob's, alice's play device
    double pace = -1;                       // percent
    double cpu[2] = {-1, -1};               // alice, bob: percent of a core
};

CodecFigures ClickCall(Bench& bench, const Codec& codec) {
    CodecFigures figures;
    const bool pcmu = codec.payloadType == 0;
    std::vector<Click> clicks;
    const std::vector<int16_t> signal = CaptureSignal(&clicks, codec);
    const std::string capture = bench.dir + "/clicks-" + codec.name + ".wav";
    const std::string bobPlays = bench.dir + "/bob-plays-" + codec.name + ".wav";
    const std::string alicePlays = bench.dir + "/alice-plays-" + codec.name + ".wav";
    const std::string quiet = bench.dir + "/quiet.wav";
    if (!WriteWav(capture, signal) || !WriteWav(quiet, std::vector<int16_t>(kRate * 16, 0))) {
        Fail("cannot write the capture files in " + bench.dir);
        return figures;
    }
    const double callSeconds = static_cast<double>(signal.size()) / kRate + 0.5;
    if (!Command(*bench.alice, {"audio", alicePlays, capture}) ||
        !Command(*bench.bob, {"audio", bobPlays, quiet})) {
        Fail("a call peer refused a command");
        return figures;
    }
    size_t a = bench.alice->LineCount(), b = bench.bob->LineCount();
    const size_t aliceFrom = a, bobFrom = b;
    const std::string id = PlaceCall(bench, codec, a, b);
    if (id.empty()) {
        return figures;
    }
    const double captureStart = DeviceStartMs(*bench.alice, aliceFrom, "capture");
    const double playStart = DeviceStartMs(*bench.bob, bobFrom, "play");
    if (captureStart < 0 || playStart < 0) {
        Fail("a call peer did not say when its devices started");
        return figures;
    }
    ClickSniffer sniffer(codec.payloadType);
    const pid_t pids[2] = {bench.alice->pid(), bench.bob->pid()};
    const double cpuFrom[2] = {CpuSeconds(pids[0]), CpuSeconds(pids[1])};
    const double from = NowMs();
    // The rest of alice's file from her capture device's start.
    const double left = captureStart + callSeconds * 1000 - from;
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(std::max(left, 0.0))));
    const double cpuTo[2] = {CpuSeconds(pids[0]), CpuSeconds(pids[1])};
    figures.seconds = (NowMs() - from) / 1000;
    figures.underruns = EndCall(bench, id, a, b);

    const std::vector<int16_t> played = ReadWav(bobPlays);
    std::printf("bench_call: %s over prosody on loopback, %.1f s of call\n", codec.name,
                figures.seconds);
    std::printf("  devices: bob's playback started %.1f ms after alice's capture\n",
                playStart - captureStart);
    std::printf("  %-14s %8s %8s %8s %8s %8s %8s\n", "click", "mouth", "total", "capture", "packet",
                "receive", "excess");
    // Per kind (after silence, over speech): the sums of the total, the
    // packet wait and the receive side, and how many clicks each holds.
    double sum[2][3] = {};
    int count[2] = {0, 0};
    int split[2] = {0, 0};
    std::vector<int> spoken;
    for (const Click& click : clicks) {
        spoken.push_back(click.sample);
    }
    const std::vector<int> heard =
        FindClicks(spoken, played, captureStart, playStart, codec.heardAt);
    for (size_t i = 0; i < clicks.size(); ++i) {
        const Click& click = clicks[i];
        const double mouth = captureStart + click.sample * 1000.0 / kRate;
        const int found = heard[i];
        const char* kind = click.overSpeech ? "over speech" : "after silence";
        if (found < 0) {
            std::printf("  %-14s %7.2fs  lost: not heard within 1 s\n", kind,
                        click.sample / static_cast<double>(kRate));
            ++figures.lost;
            continue;
        }
        const double ear = playStart + found * 1000.0 / kRate;
        const double total = ear - mouth;
        const int block = click.sample / kCaptureBlockSamples;
        const double blockEnd = captureStart + (block + 1) * 40.0;
        const double captureWait = blockEnd - mouth;
        const double sent = pcmu ? sniffer.FirstAfter(blockEnd - 1) : -1;
        char packetWait[16] = "-", receive[16] = "-";
        if (sent >= 0 && sent <= ear) {
            std::snprintf(packetWait, sizeof packetWait, "%.1fms", sent - blockEnd);
            std::snprintf(receive, sizeof receive, "%.1fms", ear - sent);
        }
        std::printf("  %-14s %7.2fs %6.1fms %6.1fms %8s %8s %+6.1fms\n", kind,
                    click.sample / static_cast<double>(kRate), total, captureWait, packetWait,
                    receive, total - kFixedMs);
        sum[click.overSpeech][0] += total;
        ++count[click.overSpeech];
        if (sent >= 0 && sent <= ear) {
            sum[click.overSpeech][1] += sent - blockEnd;
            sum[click.overSpeech][2] += ear - sent;
            ++split[click.overSpeech];
        }
    }
    figures.clicks = static_cast<int>(clicks.size());
    std::printf(
        "  capture: until the click's 40 ms capture block ends; packet: until its\n"
        "  packet leaves; receive: loopback + pending + device queue until it is heard\n");
    if (!pcmu) {
        std::printf("  (packet and receive: PCMU only, where the click shows in the payload)\n");
    } else if (!sniffer.ok()) {
        std::printf("  (packet and receive need a packet socket on loopback: root)\n");
    }
    double stampMs = 0, wallMs = 0;
    if (sniffer.Pace(&stampMs, &wallMs)) {
        figures.pace = 100 * stampMs / wallMs;
        std::printf(
            "  sender's pace: RTP timestamps span %.0f ms in %.0f ms of wall time (%.2f%%)\n",
            stampMs, wallMs, figures.pace);
    }
    std::printf("  clicks lost: %d of %zu; play device under-runs: bob %d, alice %d\n",
                figures.lost, clicks.size(), figures.underruns.first, figures.underruns.second);
    for (int speech = 0; speech < 2; ++speech) {
        if (count[speech] == 0) {
            continue;
        }
        const double mean = sum[speech][0] / count[speech];
        figures.mean[speech] = mean;
        std::printf("  mean mouth-to-ear %s: %.1f ms, %+.1f ms over the fixed buffers",
                    speech ? "over speech" : "after silence", mean, mean - kFixedMs);
        if (split[speech] > 0) {
            std::printf(" (packet %.1f ms, receive %.1f ms)", sum[speech][1] / split[speech],
                        sum[speech][2] / split[speech]);
        }
        std::printf("\n");
    }
    const char* names[2] = {"alice (sends)", "bob (plays)"};
    for (int i = 0; i < 2; ++i) {
        const double cpu = cpuTo[i] - cpuFrom[i];
        figures.cpu[i] = 100 * cpu / figures.seconds;
        std::printf("  CPU %-14s %.3f s in %.1f s: %.2f%% of one core per call-second\n", names[i],
                    cpu, figures.seconds, figures.cpu[i]);
    }
    figures.ok = true;
    return figures;
}

// A figure in a column, or "-" when it was not measured.
std::string Cell(double value, const char* format) {
    if (value < 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintRows(const std::vector<std::pair<const Codec*, CodecFigures>>& rows) {
    std::printf("bench_call: per codec, beside the goal\n");
    std::printf("  %-6s %14s %12s %6s %12s %8s %10s %10s\n", "codec", "after silence",
                "over speech", "lost", "under-runs", "pace", "CPU alice", "CPU bob");
    for (const auto& [codec, f] : rows) {
        const std::string lost = std::to_string(f.lost) + "/" + std::to_string(f.clicks);
        const std::string dry =
            std::to_string(f.underruns.first) + "/" + std::to_string(f.underruns.second);
        std::printf("  %-6s %14s %12s %6s %12s %8s %10s %10s\n", codec->name,
                    Cell(f.mean[0], "%.1f ms").c_str(), Cell(f.mean[1], "%.1f ms").c_str(),
                    lost.c_str(), dry.c_str(), Cell(f.pace, "%.2f%%").c_str(),
                    Cell(f.cpu[0], "%.2f%%").c_str(), Cell(f.cpu[1], "%.2f%%").c_str());
    }
    const std::string goal = "<= " + Cell(kGoalMs, "%.0f ms");
    std::printf("  %-6s %14s %12s %6s %12s %8s %10s %10s\n", "goal", goal.c_str(), goal.c_str(),
                "0", "-", "-", "< 3%", "< 3%");
    std::printf(
        "  goal: mouth-to-ear <= 240 ms + 20 ms both after silence and over speech, at < 3%% "
        "of a core per process; under-runs: bob's/alice's play device ran dry\n");
}

// Both peers announce the link's stand-ins in place of their own ports; false
// (the reason printed) when the link or a peer failed.
bool UseLink(Bench& bench, const ImpairedLink& link) {
    if (!link.ok() || !Command(*bench.alice, {"via", std::to_string(link.port(0))}) ||
        !Command(*bench.bob, {"via", std::to_string(link.port(1))})) {
        Fail("cannot set the link up");
        return false;
    }
    return true;
}

// The disturbed call of each codec (tests/integration/ClickCall_support.h),
// its media through a clean link: every click's mouth-to-ear, then a row per
// disturbance. Empty when a call failed (the reason printed).
std::vector<std::pair<const Codec*, DisturbedFigures>> DisturbedCalls(Bench& bench) {
    std::vector<std::pair<const Codec*, DisturbedFigures>> out;
    ImpairedLink link(0, 0);
    if (!UseLink(bench, link)) {
        return {};
    }
    for (const Codec& codec : kCodecs) {
        DisturbedFigures f =
            DisturbedCall(*bench.alice, *bench.bob, link, bench.dir, codec,
                          [](ContactPeer& peer, const std::vector<std::string>& command) {
                              return Command(peer, command);
                          });
        if (!f.error.empty()) {
            Fail(std::string(codec.name) + " disturbed call: " + f.error);
            return {};
        }
        std::printf("bench_call: %s disturbed, mouth-to-ear of a click a second over speech:\n ",
                    codec.name);
        for (const auto& [at, ms] : f.clicks) {
            std::printf(" %.0fs:%s", at, Cell(ms, "%.0f").c_str());
        }
        std::printf("\n");
        out.emplace_back(&codec, std::move(f));
    }
    Command(*bench.alice, {"via", "0"});
    Command(*bench.bob, {"via", "0"});
    return out;
}

// A signed figure in ms, "-" when none was measured.
std::string SignedCell(double value) {
    if (value < -1e8) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f ms", value);
    return text;
}

void PrintRecoveryRows(const std::vector<std::pair<const Codec*, DisturbedFigures>>& calls) {
    std::printf("bench_call: recovery after a disturbance (mouth-to-ear over speech)\n");
    std::printf("  %-6s %-24s %11s %11s %8s %5s %11s %11s %9s\n", "codec", "disturbance",
                "undisturbed", "before", "worst", "lost", "back after", "5 s on", "off by");
    for (const auto& [codec, f] : calls) {
        std::printf("  %-6s gaps inside speech before the first disturbance: %d\n", codec->name,
                    f.undisturbedGaps);
        for (const Recovery& row : f.rows) {
            std::printf("  %-6s %-24s %11s %11s %8s %5d %11s %11s %9s  gaps from 1 s after: %d\n",
                        codec->name, row.what.c_str(), Cell(f.undisturbedMs, "%.1f ms").c_str(),
                        Cell(f.beforeMs, "%.1f ms").c_str(), Cell(row.worstMs, "%.0f ms").c_str(),
                        row.lost, Cell(row.backAfterSeconds, "%.1f s").c_str(),
                        Cell(row.after5sMs, "%.1f ms").c_str(),
                        SignedCell(row.after5sWorstOffMs).c_str(), row.gaps);
        }
    }
    std::printf(
        "  goal: 5 s after each disturbance's end every click within 20 ms of the delay before "
        "the first (its last second's click) or sooner; back after: from the end until the "
        "clicks stay so; 5 s on: their mean from 5 s after the end, off by: the most of them is "
        "later than before\n");
}

// A minute of continuous speech in each codec, through a clean link and
// through one that holds every datagram back 0 to 40 ms: the clicks'
// mouth-to-ear, the gaps inside speech a minute (first half), and, once one
// datagram in 50 is lost as well (second half), the gaps then and the 20 ms
// windows under a quarter of the speech's level a minute with the quietest.
void SpeechCalls(Bench& bench, int seconds) {
    std::printf(
        "bench_call: speech calls of %d s, a click every 2 s; second half: 1 datagram in 50 "
        "lost\n",
        seconds);
    std::printf("  %-6s %-9s %11s %12s %12s %16s %10s  %s\n", "codec", "link", "mouth-ear",
                "gaps/min", "lossy gaps", "weak windows/min", "quietest", "link holds p50/p95/max");
    // The level after the single losses, printed after the rows.
    std::vector<std::string> dipRows;
    for (const int jitterMs : {0, 40}) {
        ImpairedLink link(0, jitterMs);
        if (!UseLink(bench, link)) {
            return;
        }
        for (const Codec& codec : kCodecs) {
            link.ForgetHolds();
            const int lostBefore = link.lost();
            const SpeechFigures f =
                SpeechCall(*bench.alice, *bench.bob, link, bench.dir, codec, seconds,
                           [](ContactPeer& peer, const std::vector<std::string>& command) {
                               return Command(peer, command);
                           });
            if (!f.error.empty()) {
                Fail(std::string(codec.name) + " speech call: " + f.error);
                continue;
            }
            std::printf("  %-6s %-9s %11s %12.1f %12.1f %16.1f %9.0f%%  %d/%d/%d ms\n", codec.name,
                        jitterMs == 0 ? "clean" : "0-40 ms", Cell(f.meanMs, "%.1f ms").c_str(),
                        f.gapsPerMinute, f.lossyGapsPerMinute, f.weakPerMinute, 100 * f.lowestLevel,
                        link.HeldMs(0.5), link.HeldMs(0.95), link.HeldMs(1.0));
            std::vector<double> dips = f.dipsMs;
            std::sort(dips.begin(), dips.end());
            const auto slow =
                std::count_if(dips.begin(), dips.end(), [](double ms) { return ms > 120; });
            const auto late =
                std::count_if(dips.begin(), dips.end(), [](double ms) { return ms > 60; });
            char row[160];
            std::snprintf(row, sizeof row, "  %-6s %-9s %17d %6zu %10s %10s %14ld %12ld\n",
                          codec.name, jitterMs == 0 ? "clean" : "0-40 ms", link.lost() - lostBefore,
                          dips.size(),
                          dips.empty() ? "-" : Cell(dips[dips.size() / 2], "%.0f ms").c_str(),
                          dips.empty() ? "-" : Cell(dips.back(), "%.0f ms").c_str(),
                          static_cast<long>(slow), static_cast<long>(late));
            dipRows.emplace_back(row);
        }
        Command(*bench.alice, {"via", "0"});
        Command(*bench.bob, {"via", "0"});
    }
    std::printf(
        "  goal: no gap of 10 ms or more inside speech on a clean link, at most one a minute "
        "with 0-40 ms jitter; after a single loss the level back within a quarter of it in 60 "
        "ms (no weak window but the loss's own)\n");
    std::printf(
        "bench_call: the level after single losses (second half of each speech call): the times "
        "it fell under 0.7 of itself, until back there for 60 ms\n");
    std::printf("  %-6s %-9s %17s %6s %10s %10s %14s %12s\n", "codec", "link", "lost (both ways)",
                "dips", "median", "longest", "over 120 ms", "over 60 ms");
    for (const std::string& row : dipRows) {
        std::printf("%s", row.c_str());
    }
    std::printf(
        "  over 120 ms: not back within 60 ms of a lost 60 ms packet's end. goal: back within "
        "60 ms after at least 95 %% of the losses\n");
}

// Talk as people talk (spurts of 1 to 4 s between pauses of 0.3 to 2 s) in
// each codec: at an ordinary level over a clean link and over one that holds
// every datagram back 0 to 40 ms (the holds the link measured are printed
// beside the row), then a talker 6 and 12 dB quieter over the clean link.
// Per row: the spurts with 10 ms or more filled in within their first
// 0.6 s, how much sooner than the call's delay a spurt's start is heard,
// the spurts heard 10 ms or more shorter than spoken (an onset lost before
// the network, or speech the player trimmed), and the share of the spoken
// time heard.
void TalkCalls(Bench& bench, int seconds, int longSeconds) {
    std::printf(
        "bench_call: talk calls (spurts of 1-4 s, pauses of 0.3-2 s), %d s at -28 dBFS, %d s "
        "quieter\n",
        longSeconds, seconds);
    std::printf("  %-6s %-9s %6s %8s %14s %18s %10s %16s %7s  %s\n", "codec", "link", "level",
                "spurts", "put in >=10ms", "<0.7/0.7-1.2/>1.2 s", "start", "shorter >=10ms",
                "heard", "link holds p50/p95/max");
    struct Row {
        int jitterMs;
        double dbfs;
    };
    for (const Row row : {Row{0, -28}, Row{40, -28}, Row{0, -34}, Row{0, -40}}) {
        ImpairedLink link(0, row.jitterMs);
        if (!UseLink(bench, link)) {
            return;
        }
        for (const Codec& codec : kCodecs) {
            link.ForgetHolds();
            const TalkFigures f = TalkCall(
                *bench.alice, *bench.bob, bench.dir, codec, row.dbfs == -28 ? longSeconds : seconds,
                row.dbfs, [](ContactPeer& peer, const std::vector<std::string>& command) {
                    return Command(peer, command);
                });
            if (!f.error.empty()) {
                Fail(std::string(codec.name) + " talk call: " + f.error);
                continue;
            }
            char filled[32], byPause[48], lost[32], holds[32];
            // Speex does not keep a voice's wave closely enough for 20 ms
            // pieces of it to be found in the play against what was spoken
            // (tests/calls/LostPackets_test.cpp measures it against the
            // packets decoded in order).
            const bool pieces = codec.payloadType == 0;
            std::snprintf(filled, sizeof filled, pieces ? "%d (%.1f%%)" : "-", f.withPutIn,
                          f.placed > 0 ? 100.0 * f.withPutIn / f.placed : 0.0);
            std::snprintf(byPause, sizeof byPause, pieces ? "%d/%d %d/%d %d/%d" : "-",
                          f.putInByPause[0], f.byPause[0], f.putInByPause[1], f.byPause[1],
                          f.putInByPause[2], f.byPause[2]);
            std::snprintf(lost, sizeof lost, "%d (%.0f ms)", f.withLostOnset, f.lostMedianMs);
            std::snprintf(holds, sizeof holds, "%d/%d/%d ms", link.HeldMs(0.5), link.HeldMs(0.95),
                          link.HeldMs(1.0));
            const std::string spurts =
                std::to_string(f.spurts - f.unheard) + "/" + std::to_string(f.spurts);
            std::printf("  %-6s %-9s %6.0f %8s %14s %18s %10s %16s %6.1f%%  %s\n", codec.name,
                        row.jitterMs == 0 ? "clean" : "0-40 ms", row.dbfs, spurts.c_str(), filled,
                        byPause, SignedCell(-f.earlyMedianMs).c_str(), lost, 100 * f.heardShare,
                        holds);
        }
        Command(*bench.alice, {"via", "0"});
        Command(*bench.bob, {"via", "0"});
    }
    std::printf(
        "  spurts: heard/spoken; put in: spurts with 10 ms or more put in between the 20 ms pieces "
        "of their first 0.6 s (concealment or comfort noise), each piece found in the play "
        "(PCMU only: Speex does not keep the wave closely enough); by "
        "the pause before them: put in/spurts; start: the spurt's start heard against the call's "
        "delay (median, at its end); shorter: spurts heard 10 ms or more shorter than spoken "
        "(onset lost, or trimmed; median); heard: of the spoken time. goal: at most 5 %% of "
        "spurts put in, for every pause length, start +0, heard >= 95 %% at -40 dBFS and >= 98 "
        "%% above\n");
}

// A minute of a steady tone (1 kHz at peak 4000) and of continuous voiced
// talk in each codec, one datagram of alice's lost every 2 s (LossCall):
// after each loss, the 20 ms windows louder than 1.5 times the sent level,
// how far the delay moved, and the gaps at comfort-noise level.
void LossCalls(Bench& bench, int seconds) {
    std::printf("bench_call: single losses, one datagram every 2 s, calls of %d s\n", seconds);
    std::printf("  %-6s %-6s %7s %16s %9s %16s %12s %11s\n", "codec", "sound", "losses",
                "louder (losses)", "loudest", "delay moved", "gaps in 10ms", "tone share");
    ImpairedLink link(0, 0);
    if (!UseLink(bench, link)) {
        return;
    }
    const size_t n = static_cast<size_t>(seconds) * kRate;
    std::vector<int16_t> tone(n);
    for (size_t i = 0; i < n; ++i) {
        tone[i] = static_cast<int16_t>(std::lround(4000 * std::sin(2 * M_PI * 1000 * i / kRate)));
    }
    const std::vector<int16_t> voice = VoiceSignal(n);
    for (const Codec& codec : kCodecs) {
        for (const bool isTone : {true, false}) {
            const LossFigures f = LossCall(
                *bench.alice, *bench.bob, link, bench.dir, codec, isTone ? tone : voice,
                isTone ? 1000 : 0, [](ContactPeer& peer, const std::vector<std::string>& command) {
                    return Command(peer, command);
                });
            if (!f.error.empty()) {
                Fail(std::string(codec.name) + " loss call: " + f.error);
                continue;
            }
            char louder[32], moved[32], share[16];
            std::snprintf(louder, sizeof louder, "%d (%d)", f.louder, f.louderLosses);
            std::snprintf(moved, sizeof moved, isTone ? "-" : "%d (%+.0f ms)", f.shifted,
                          f.shiftMs);
            std::snprintf(share, sizeof share, isTone ? "%.2f" : "-", f.toneShare);
            std::printf("  %-6s %-6s %7d %16s %8.2fx %16s %12d %11s\n", codec.name,
                        isTone ? "tone" : "talk", f.losses, louder, f.loudest, moved, f.gapped,
                        share);
        }
    }
    Command(*bench.alice, {"via", "0"});
    Command(*bench.bob, {"via", "0"});
    std::printf(
        "  louder: 20 ms windows after a lost packet's own 60 ms, within 1 s, over 1.5 times the "
        "sent level there (the codec's rendering of it; losses followed by one); delay moved: "
        "losses after which the play's lag moved 10 ms or more (mean move); gaps: losses with 10 "
        "ms at comfort-noise level where the sound is loud; tone share: the least share of a "
        "100 ms at the tone's frequency after the losses. goal: no louder window beyond one in 100 "
        "losses, no move, at most one gap in 20 losses, share >= 0.9\n");
}

// Fifty calls in a row, half a second of speech each, the codecs taking
// turns: the resident memory and threads of both processes once the first
// call has ended and once the last has.
bool CallsInARow(Bench& bench) {
    // Speech both ways: the soft square wave of the click calls.
    std::vector<Click> clicks;
    const std::vector<int16_t> signal = CaptureSignal(&clicks, kCodecs[0]);
    const std::string speech = bench.dir + "/speech.wav";
    if (!WriteWav(speech, std::vector<int16_t>(signal.begin() + kRate * 8 + kRate / 10,
                                               signal.begin() + kRate * 9)) ||
        !Command(*bench.alice, {"audio", bench.dir + "/alice-row.wav", speech}) ||
        !Command(*bench.bob, {"audio", bench.dir + "/bob-row.wav", speech})) {
        Fail("cannot set the row's audio up");
        return false;
    }
    const pid_t pids[2] = {bench.alice->pid(), bench.bob->pid()};
    long first[2] = {-1, -1};
    int firstThreads[2] = {-1, -1};
    int underruns = 0;
    size_t a = bench.alice->LineCount(), b = bench.bob->LineCount();
    const double from = NowMs();
    for (int n = 0; n < kRowCalls; ++n) {
        const std::string id = PlaceCall(bench, kCodecs[n % 2], a, b);
        if (id.empty()) {
            Fail("call " + std::to_string(n + 1) + " of the row failed");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto dry = EndCall(bench, id, a, b);
        underruns += std::max(dry.first, 0) + std::max(dry.second, 0);
        if (n == 0) {
            for (int i = 0; i < 2; ++i) {
                first[i] = ResidentKiB(pids[i]);
                firstThreads[i] = ThreadsOf(pids[i]);
            }
        }
    }
    const double seconds = (NowMs() - from) / 1000;
    std::printf(
        "bench_call: %d calls in a row (PCMU and Speex in turn, 0.5 s of speech each), "
        "%.1f s\n",
        kRowCalls, seconds);
    const char* names[2] = {"alice (calls)", "bob (answers)"};
    for (int i = 0; i < 2; ++i) {
        const long last = ResidentKiB(pids[i]);
        std::printf(
            "  %-14s resident after call 1: %ld KiB, after call %d: %ld KiB, growth "
            "%+ld KiB (%+.1f KiB a call); threads %d then %d\n",
            names[i], first[i], kRowCalls, last, last - first[i],
            static_cast<double>(last - first[i]) / (kRowCalls - 1), firstThreads[i],
            ThreadsOf(pids[i]));
    }
    std::printf("  play device under-runs over the row, both sides: %d\n", underruns);
    return true;
}

// ZEL_BENCH_PARTS, when set, names the parts to run (comma-separated:
// clicks, disturbed, speech, talk, loss, row); unset, all of them run.
bool PartRuns(const char* part) {
    const char* parts = std::getenv("ZEL_BENCH_PARTS");
    if (parts == nullptr) {
        return true;
    }
    const std::string list = std::string(",") + parts + ",";
    return list.find(std::string(",") + part + ",") != std::string::npos;
}

}  // namespace

int main() {
    PeerServer server("prosody");
    if (!server.ok()) {
        return Fail("prosody did not start: " + server.error());
    }
    Bench bench{CallPeer(server, "alice"), CallPeer(server, "bob"), server.dir()};
    if (bench.alice->FullJid().empty() || bench.bob->FullJid().empty()) {
        return Fail("a call peer did not log in");
    }
    std::printf("  fixed buffers: a 60 ms packet + three 60 ms output buffers = %.0f ms\n",
                kFixedMs);
    std::vector<std::pair<const Codec*, CodecFigures>> rows;
    for (const Codec& codec : kCodecs) {
        if (!PartRuns("clicks")) {
            break;
        }
        CodecFigures figures = ClickCall(bench, codec);
        if (!figures.ok) {
            return 1;
        }
        rows.emplace_back(&codec, figures);
    }
    if (PartRuns("disturbed")) {
        const auto disturbed = DisturbedCalls(bench);
        if (!rows.empty()) {
            PrintRows(rows);
        }
        if (disturbed.empty()) {
            return 1;
        }
        PrintRecoveryRows(disturbed);
    } else if (!rows.empty()) {
        PrintRows(rows);
    }
    const char* speechSeconds = std::getenv("ZEL_BENCH_SPEECH_SECONDS");
    const int seconds = speechSeconds != nullptr ? std::atoi(speechSeconds) : 60;
    if (PartRuns("speech")) {
        SpeechCalls(bench, seconds);
    }
    if (PartRuns("talk")) {
        // At least 100 spurts a row at -28 dBFS: 330 s of them.
        const char* talkSeconds = std::getenv("ZEL_BENCH_TALK_SECONDS");
        TalkCalls(bench, seconds, talkSeconds != nullptr ? std::atoi(talkSeconds) : 330);
    }
    if (PartRuns("loss")) {
        LossCalls(bench, seconds);
    }
    const bool row = !PartRuns("row") || CallsInARow(bench);
    bench.alice.reset();
    bench.bob.reset();
    return row ? 0 : 1;
}
