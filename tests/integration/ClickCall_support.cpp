#include "tests/integration/ClickCall_support.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/calls/CallPeerLine_support.h"
#include "tests/calls/PlayMatch.h"
#include "tests/integration/ImpairedLink.h"
#include "tests/xmpp/ContactPeer_support.h"

const ClickCodec kClickCodecs[2] = {{"PCMU", 0, 40, false, 16000}, {"speex", 98, 80, true, 8000}};

namespace {

// call_peer plays at the engine's default volume, in percent.
constexpr int kCallPeerVolume = 80;

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntilMs(double at) {
    const double left = at - NowMs();
    if (left > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(left * 1000)));
    }
}

}  // namespace

void AddSoftSpeech(std::vector<int16_t>& samples, size_t from, size_t to) {
    for (size_t i = from; i < std::min(to, samples.size()); ++i) {
        samples[i] = (i / 10) % 2 == 0 ? 2000 : -2000;
    }
}

void AddClick(std::vector<int16_t>& samples, size_t at, const ClickCodec& codec) {
    // 1 kHz at 8 kHz: 0, 21213, 30000, 21213, 0, -21213 ...
    static const int16_t kSine[8] = {0, 21213, 30000, 21213, 0, -21213, -30000, -21213};
    for (size_t i = 0; i < static_cast<size_t>(codec.clickSamples) && at + i < samples.size();
         ++i) {
        samples[at + i] = codec.sineClick ? kSine[i % 8] : (i % 2 == 0 ? 30000 : -30000);
    }
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kClickRate, 4);
    PutLe(out, kClickRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) {
        PutLe(out, static_cast<uint16_t>(s), 2);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

std::vector<int16_t> ReadWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 4);
        const size_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (size_t{p[3]} << 24);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<int16_t> samples;
            for (size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
                samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
            }
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

int FindClick(const std::vector<int16_t>& samples, int from, int to, int threshold) {
    const size_t end = std::min(samples.size(), static_cast<size_t>(std::max(to, 0)));
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < end; ++i) {
        if (std::abs(samples[i]) >= threshold) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<int> FindClicks(const std::vector<int>& spoken, const std::vector<int16_t>& played,
                            double captureStartMs, double playStartMs, int heardAt) {
    std::vector<int> found;
    int search = 0;
    for (int sample : spoken) {
        const double mouth = captureStartMs + sample * 1000.0 / kClickRate;
        // The played file starts with the play device: a click cannot be
        // heard before it is spoken.
        search = std::max(search, static_cast<int>((mouth - playStartMs) * kClickRate / 1000));
        const int at = FindClick(played, search, search + kClickRate, heardAt);
        found.push_back(at);
        if (at >= 0) {
            search = at + kClickRate / 2;
        }
    }
    return found;
}

double DeviceStartMs(ContactPeer& peer, size_t mark, const char* direction) {
    std::string line = peer.WaitAfter(mark, "device\t" + std::string(direction) + "\t");
    return line.empty() ? -1 : std::atof(FieldOf(line, 2).c_str()) / 1000.0;
}

namespace {

constexpr double kCallSeconds = 35;
constexpr double kBaselineFrom = 3;
struct Disturbance {
    const char* what;
    double at;        // s into alice's capture
    double lastsFor;  // s
};
constexpr Disturbance kDisturbances[] = {
    {"receiver stopped 300 ms", 8, 0.3},
    {"network stalled 600 ms", 16, 0.6},
    {"1 % of packets twice", 24, 0},
};
// The goal: back within this much of the delay before the disturbances
// within 5 s.
constexpr double kBackWithinMs = 20;

void Disturb(int which, ContactPeer& bob, ImpairedLink& link) {
    switch (which) {
        case 0:
            kill(bob.pid(), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(bob.pid(), SIGCONT);
            break;
        case 1:
            link.Stall(600);
            break;
        default:
            link.Duplicate(0.01);
            break;
    }
}

}  // namespace

namespace {

// Soft speech from 1 s to the end of `seconds`, with the codec's click every
// `every` s from 2 s until `until`; *spoken gets where the clicks are.
std::vector<int16_t> SpeechWithClicks(double seconds, int every, double until,
                                      const ClickCodec& codec, std::vector<int>* spoken) {
    std::vector<int16_t> signal(static_cast<size_t>(kClickRate * seconds), 0);
    AddSoftSpeech(signal, kClickRate, signal.size());
    spoken->clear();
    for (int second = 2; second < until; second += every) {
        spoken->push_back(second * kClickRate);
        AddClick(signal, static_cast<size_t>(second * kClickRate), codec);
    }
    return signal;
}

// A call placed from alice to bob with the files given, and when its
// devices started; error says why not.
struct PlacedCall {
    std::string error;
    std::string id;
    double captureStart = -1;  // alice's
    double playStart = -1;     // bob's
    size_t a = 0, b = 0;       // the peers' lines read so far
};

PlacedCall PlaceCall(ContactPeer& alice, ContactPeer& bob, const std::string& dir,
                     const ClickCodec& codec, const std::string& what,
                     const std::vector<int16_t>& signal, const PeerCommand& command) {
    PlacedCall call;
    const std::string capture = dir + "/" + what + "-" + codec.name + ".wav";
    const std::string quiet = dir + "/" + what + "-quiet.wav";
    const std::string bobPlays = dir + "/" + what + "-bob-" + codec.name + ".wav";
    const std::string alicePlays = dir + "/" + what + "-alice-" + codec.name + ".wav";
    if (!WriteWav(capture, signal) ||
        !WriteWav(quiet, std::vector<int16_t>(signal.size() + kClickRate, 0))) {
        call.error = "cannot write the capture files in " + dir;
        return call;
    }
    // A play file that is there is continued: a call before this one's
    // sound would be measured in its place.
    std::remove(bobPlays.c_str());
    std::remove(alicePlays.c_str());
    if (!command(alice, {"audio", alicePlays, capture}) ||
        !command(bob, {"audio", bobPlays, quiet})) {
        call.error = "a call peer refused its audio files";
        return call;
    }
    call.a = alice.LineCount();
    call.b = bob.LineCount();
    const size_t aliceFrom = call.a, bobFrom = call.b;
    if (!command(alice, {"call", bob.FullJid(), codec.name})) {
        call.error = "alice refused the call";
        return call;
    }
    call.id = FieldOf(alice.WaitAfter(call.a, "event\tOutgoingCall", {bob.FullJid()}), 2);
    if (call.id.empty() || bob.WaitAfter(call.b, "event\tIncomingCall", {call.id}).empty() ||
        !command(bob, {"accept", call.id, codec.name}) ||
        alice.WaitAfter(call.a, "event\tOutgoingEstablished", {call.id}).empty() ||
        bob.WaitAfter(call.b, "event\tIncomingEstablished", {call.id}).empty()) {
        call.error = "the call was not established";
        return call;
    }
    call.captureStart = DeviceStartMs(alice, aliceFrom, "capture");
    call.playStart = DeviceStartMs(bob, bobFrom, "play");
    if (call.captureStart < 0 || call.playStart < 0) {
        call.error = "a call peer did not say when its devices started";
    }
    return call;
}

// Hangs the call up once alice's capture has run for seconds; what bob
// played.
std::vector<int16_t> EndCall(ContactPeer& alice, ContactPeer& bob, PlacedCall& call,
                             const std::string& dir, const ClickCodec& codec,
                             const std::string& what, double seconds, const PeerCommand& command) {
    SleepUntilMs(call.captureStart + seconds * 1000);
    command(alice, {"hangup", call.id});
    alice.WaitAfter(call.a, "event\tReleasedCall", {call.id});
    bob.WaitAfter(call.b, "event\tReleasedCall", {call.id});
    return ReadWav(dir + "/" + what + "-bob-" + codec.name + ".wav");
}

// Each click spoken (at the capture samples): when, in s into the call, and
// its mouth-to-ear in ms (-1: not heard).
std::vector<std::pair<double, double>> ClickDelays(const std::vector<int>& spoken,
                                                   const std::vector<int16_t>& played,
                                                   const PlacedCall& call, int heardAt) {
    const std::vector<int> heard =
        FindClicks(spoken, played, call.captureStart, call.playStart, heardAt);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < spoken.size(); ++i) {
        const double at = spoken[i] / static_cast<double>(kClickRate);
        out.emplace_back(at, heard[i] < 0 ? -1
                                          : call.playStart + heard[i] * 1000.0 / kClickRate -
                                                (call.captureStart + at * 1000));
    }
    return out;
}

// The mean mouth-to-ear of the clicks heard of those spoken in [from, to)
// s into the call; -1 when none was heard.
double MeanClickMs(const std::vector<std::pair<double, double>>& clicks, double from, double to) {
    double sum = 0;
    int count = 0;
    for (const auto& [at, ms] : clicks) {
        if (ms >= 0 && at >= from && at < to) {
            sum += ms;
            ++count;
        }
    }
    return count == 0 ? -1 : sum / count;
}

// The sample of bob's file that plays what alice spoke at s into the call,
// given the call's mouth-to-ear.
size_t PlayedAt(const PlacedCall& call, double s, double delayMs) {
    const double ms = call.captureStart + s * 1000 + delayMs - call.playStart;
    return ms <= 0 ? 0 : static_cast<size_t>(ms * kClickRate / 1000);
}

}  // namespace

DisturbedFigures DisturbedCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                               const std::string& dir, const ClickCodec& codec,
                               const PeerCommand& command) {
    DisturbedFigures figures;
    std::vector<int> spoken;
    const std::vector<int16_t> signal =
        SpeechWithClicks(kCallSeconds, 1, kCallSeconds - 1, codec, &spoken);
    link.Duplicate(0);
    PlacedCall call = PlaceCall(alice, bob, dir, codec, "disturbed", signal, command);
    if (!call.error.empty()) {
        figures.error = call.error;
        return figures;
    }
    const double captureStart = call.captureStart;
    for (int i = 0; i < 3; ++i) {
        SleepUntilMs(captureStart + kDisturbances[i].at * 1000);
        Disturb(i, bob, link);
    }
    const std::vector<int16_t> played =
        EndCall(alice, bob, call, dir, codec, "disturbed", kCallSeconds + 0.5, command);
    link.Duplicate(0);
    figures.clicks = ClickDelays(spoken, played, call, codec.heardAt);
    figures.undisturbedMs = MeanClickMs(figures.clicks, kBaselineFrom, kDisturbances[0].at);
    figures.beforeMs = MeanClickMs(figures.clicks, kDisturbances[0].at - 1, kDisturbances[0].at);
    if (figures.undisturbedMs < 0 || figures.beforeMs < 0) {
        figures.error = "no click was heard before the first disturbance";
        return figures;
    }
    auto at = [&](double s) { return PlayedAt(call, s, figures.undisturbedMs); };
    figures.undisturbedGaps = GapsInSpeech(played, at(kBaselineFrom), at(kDisturbances[0].at));
    for (int d = 0; d < 3; ++d) {
        Recovery row;
        row.what = kDisturbances[d].what;
        row.atSeconds = kDisturbances[d].at;
        const double end = kDisturbances[d].at + kDisturbances[d].lastsFor;
        const double next = d + 1 < 3 ? kDisturbances[d + 1].at : kCallSeconds;
        double after = 0;
        int afterCount = 0;
        for (const auto& [at, ms] : figures.clicks) {
            if (at < kDisturbances[d].at || at >= next) {
                continue;
            }
            // Later than before by more than the goal; sooner is fine.
            const bool off = ms < 0 || ms - figures.beforeMs > kBackWithinMs;
            row.worstMs = std::max(row.worstMs, ms);
            row.lost += ms < 0 ? 1 : 0;
            if (off) {
                row.backAfterSeconds = -1;
            } else if (row.backAfterSeconds < 0) {
                row.backAfterSeconds = std::max(0.0, at - end);
            }
            if (at >= end + 5) {
                const double offBy = ms < 0 ? 1e9 : ms - figures.beforeMs;
                row.after5sWorstOffMs = std::max(row.after5sWorstOffMs, offBy);
                after += ms;
                ++afterCount;
            }
        }
        row.after5sMs = afterCount > 0 ? after / afterCount : -1;
        row.gaps = GapsInSpeech(played, at(end + 1), at(std::min(next, kCallSeconds - 0.5)));
        figures.rows.push_back(row);
    }
    return figures;
}

std::vector<int16_t> VoiceSignal(size_t n) {
    std::vector<int16_t> samples(n);
    const double scale = 32768 * std::pow(10, -20.0 / 20) / 1.2;
    double phase = 0;
    size_t at = 0;
    for (int k = 0; at < n; ++k) {
        const size_t length = static_cast<size_t>((150 + 37 * (k % 5)) * kClickRate / 1000);
        const double pitch = 100 + 15 * (k % 7);
        for (size_t i = 0; i < length && at < n; ++i, ++at) {
            phase += 2 * M_PI * pitch / kClickRate;
            const double swing = 0.67 + 0.33 * std::sin(M_PI * static_cast<double>(i) / length);
            double v = 0;
            for (int h = 1; h <= 4; ++h) {
                v += std::sin(h * phase) / h;
            }
            samples[at] = static_cast<int16_t>(std::lround(scale * swing * v));
        }
    }
    return samples;
}

namespace {

double WindowLevel(const std::vector<int16_t>& s, size_t from, size_t count) {
    double energy = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) {
        energy += static_cast<double>(s[i]) * s[i];
    }
    return std::sqrt(energy / static_cast<double>(count));
}

double ShareAt(const std::vector<int16_t>& s, size_t from, size_t count, double hertz) {
    double c = 0, q = 0, energy = 0;
    for (size_t i = 0; i < count && from + i < s.size(); ++i) {
        const double v = s[from + i];
        const double phase = 2 * M_PI * hertz * static_cast<double>(i) / kClickRate;
        c += v * std::cos(phase);
        q += v * std::sin(phase);
        energy += v * v;
    }
    return energy > 0 ? 2 * (c * c + q * q) / (static_cast<double>(count) * energy) : 0;
}

}  // namespace

LossFigures LossCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                     const std::string& dir, const ClickCodec& codec,
                     const std::vector<int16_t>& sound, double toneHertz,
                     const PeerCommand& command) {
    LossFigures figures;
    const double seconds = static_cast<double>(sound.size()) / kClickRate;
    // Talk carries a click 0.5 s before and after each loss, which times
    // the delay there.
    std::vector<int16_t> said = sound;
    std::vector<int> clicks;
    for (double at = 3; toneHertz <= 0 && at + 1.5 < seconds; at += 2) {
        for (const double click : {at - 0.5, at + 0.5}) {
            clicks.push_back(static_cast<int>(click * kClickRate));
            AddClick(said, static_cast<size_t>(clicks.back()), codec);
        }
    }
    PlacedCall call = PlaceCall(alice, bob, dir, codec, "loss", said, command);
    if (!call.error.empty()) {
        figures.error = call.error;
        return figures;
    }
    std::vector<double> lossesAt;  // s into the sound
    for (double at = 3; at + 1.5 < seconds; at += 2) {
        SleepUntilMs(call.captureStart + at * 1000);
        link.DropNextMediaFrom(0);
        lossesAt.push_back(at);
    }
    const std::vector<int16_t> played =
        EndCall(alice, bob, call, dir, codec, "loss", seconds + 0.5, command);
    // The call's delay: where its second second, before any loss, plays.
    const int expected = static_cast<int>(PlayedAt(call, 0, 0));
    const int delay = BestLag(said, kClickRate, 1600, played, expected, expected + 4000);
    // How the codec renders the sound's level: before the first loss.
    const double gain = WindowLevel(played, static_cast<size_t>(kClickRate + delay), kClickRate) /
                        std::max(1.0, WindowLevel(said, kClickRate, kClickRate));
    double shifts = 0;
    const std::vector<int> heard =
        FindClicks(clicks, played, call.captureStart, call.playStart, codec.heardAt);
    for (size_t k = 0; k + 1 < heard.size(); k += 2) {
        if (heard[k] >= 0 && heard[k + 1] >= 0) {
            const int moved = (heard[k + 1] - clicks[k + 1]) - (heard[k] - clicks[k]);
            if (std::abs(moved) >= 80) {
                ++figures.shifted;
                shifts += moved / 8.0;
            }
        }
    }
    figures.toneShare = toneHertz > 0 ? 1 : -1;
    for (const double at : lossesAt) {
        const size_t lost = static_cast<size_t>(at * kClickRate);
        if (lost + kClickRate + static_cast<size_t>(delay) > played.size()) {
            break;
        }
        ++figures.losses;
        // The packet lost is the first alice sent after the drop was asked
        // for: it holds the 60 ms captured up to then, give or take 20.
        const int before = BestLag(said, lost - 2400, 1600, played, delay - 800, delay + 800);
        bool louder = false, gap = false;
        for (size_t w = lost; w + 160 <= lost + kClickRate; w += 160) {
            const size_t p = w + static_cast<size_t>(before);
            const double sent =
                gain * std::max(WindowLevel(said, w, 160), WindowLevel(said, w - 160, 480));
            const double level = WindowLevel(played, p, 160);
            // The lost packet's own time is the concealment's.
            if (w >= lost + 480 && level > 1.5 * sent + 100) {
                ++figures.louder;
                louder = true;
            }
            if (w >= lost + 480) {
                figures.loudest = std::max(figures.loudest, level / std::max(sent, 1.0));
            }
        }
        for (size_t w = lost - 800; w + 80 <= lost + 1600; w += 40) {
            const size_t p = w + static_cast<size_t>(before);
            int most = 0;
            for (size_t i = p; i < p + 80 && i < played.size(); ++i) {
                most = std::max(most, std::abs(static_cast<int>(played[i])));
            }
            gap = gap || (most < 64 && WindowLevel(said, w, 80) > 500);
        }
        if (toneHertz > 0) {
            for (size_t w = lost + 2400; w + 800 <= lost + kClickRate * 2 - 2400 &&
                                         w + 800 + static_cast<size_t>(before) <= played.size();
                 w += 800) {
                figures.toneShare =
                    std::min(figures.toneShare,
                             ShareAt(played, w + static_cast<size_t>(before), 800, toneHertz));
            }
        }
        figures.louderLosses += louder ? 1 : 0;
        figures.gapped += gap ? 1 : 0;
    }
    figures.shiftMs = figures.shifted > 0 ? shifts / figures.shifted : 0;
    return figures;
}

int GapsInSpeech(const std::vector<int16_t>& played, size_t from, size_t to, size_t* samples) {
    constexpr int kQuiet = 64;                 // comfort noise stays below
    constexpr size_t kGap = kClickRate / 100;  // 10 ms
    to = std::min(to, played.size());
    int gaps = 0;
    bool spoke = false;
    size_t quiet = 0;
    for (size_t i = from; i < to; ++i) {
        if (std::abs(static_cast<int>(played[i])) < kQuiet) {
            ++quiet;
            continue;
        }
        if (spoke && quiet >= kGap) {
            ++gaps;
            if (samples != nullptr) {
                *samples += quiet;
            }
        }
        spoke = true;
        quiet = 0;
    }
    return gaps;
}

namespace {

// The RMS of each 20 ms window of played[from, to); *median becomes the
// median window's (0 when there is none).
std::vector<double> WindowLevels(const std::vector<int16_t>& played, size_t from, size_t to,
                                 double* median) {
    constexpr size_t kWindow = kClickRate / 50;  // 20 ms
    to = std::min(to, played.size());
    std::vector<double> levels;
    for (size_t w = from; w + kWindow <= to; w += kWindow) {
        double energy = 0;
        for (size_t i = w; i < w + kWindow; ++i) {
            energy += static_cast<double>(played[i]) * played[i];
        }
        levels.push_back(std::sqrt(energy / kWindow));
    }
    *median = 0;
    if (!levels.empty()) {
        std::vector<double> sorted = levels;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        *median = sorted[sorted.size() / 2];
    }
    return levels;
}

}  // namespace

std::vector<double> LevelDips(const std::vector<int16_t>& played, size_t from, size_t to) {
    double median = 0;
    const std::vector<double> levels = WindowLevels(played, from, to, &median);
    std::vector<double> dips;
    size_t w = 0;
    while (w < levels.size()) {
        if (levels[w] >= 0.7 * median) {
            ++w;
            continue;
        }
        size_t back = w;
        while (back + 3 <= levels.size() &&
               !(levels[back] >= 0.7 * median && levels[back + 1] >= 0.7 * median &&
                 levels[back + 2] >= 0.7 * median)) {
            ++back;
        }
        dips.push_back(20.0 * static_cast<double>(back - w));
        w = back + 3;
    }
    return dips;
}

int WeakWindows(const std::vector<int16_t>& played, size_t from, size_t to, double* lowest) {
    double median = 0;
    const std::vector<double> levels = WindowLevels(played, from, to, &median);
    *lowest = 1;
    if (levels.empty()) {
        return 0;
    }
    int weak = 0;
    for (double level : levels) {
        weak += level < median / 4 ? 1 : 0;
        *lowest = median > 0 ? std::min(*lowest, level / median) : *lowest;
    }
    return weak;
}

SpeechFigures SpeechCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                         const std::string& dir, const ClickCodec& codec, int seconds,
                         const PeerCommand& command) {
    SpeechFigures figures;
    std::vector<int> spoken;
    const std::vector<int16_t> signal =
        SpeechWithClicks(seconds + 2, 2, seconds / 2.0, codec, &spoken);
    link.DropEvery(0);
    PlacedCall call = PlaceCall(alice, bob, dir, codec, "speech", signal, command);
    if (!call.error.empty()) {
        figures.error = call.error;
        return figures;
    }
    const double half = seconds / 2.0;
    SleepUntilMs(call.captureStart + half * 1000);
    link.DropEvery(50);
    const std::vector<int16_t> played =
        EndCall(alice, bob, call, dir, codec, "speech", seconds + 0.5, command);
    link.DropEvery(0);
    double sum = 0;
    int count = 0;
    for (const auto& [at, ms] : ClickDelays(spoken, played, call, codec.heardAt)) {
        sum += ms >= 0 ? ms : 0;
        count += ms >= 0 ? 1 : 0;
    }
    if (count == 0) {
        figures.error = "no click was heard";
        return figures;
    }
    figures.meanMs = sum / count;
    auto at = [&](double s) { return PlayedAt(call, s, figures.meanMs); };
    const double minutes = (half - 2) / 60;
    figures.gapsPerMinute = GapsInSpeech(played, at(2), at(half)) / minutes;
    const double lossyMinutes = (half - 1) / 60;
    figures.lossyGapsPerMinute = GapsInSpeech(played, at(half + 1), at(seconds)) / lossyMinutes;
    figures.weakPerMinute =
        WeakWindows(played, at(half + 1), at(seconds), &figures.lowestLevel) / lossyMinutes;
    figures.dipsMs = LevelDips(played, at(half + 1), at(seconds));
    return figures;
}

std::vector<int16_t> TalkSignal(int seconds, double dbfs, std::vector<Spurt>* spurts) {
    const int spurtsMs[] = {1200, 3600, 2100, 1000, 4000, 1700, 2600, 1400, 3100};
    const int pausesMs[] = {900, 300, 2000, 450, 1100, 600, 1500, 350, 800};
    const size_t total = static_cast<size_t>(seconds) * kClickRate;
    std::vector<int16_t> signal(total, 0);
    // The RMS of the voice below at full strength.
    const double unit = std::sqrt((1 + 1 / 4.0 + 1 / 9.0 + 1 / 16.0) / 2);
    const double scale = 32768 * std::pow(10, dbfs / 20) / unit;
    spurts->clear();
    size_t at = kClickRate;
    for (int k = 0;; ++k) {
        const size_t length = static_cast<size_t>(spurtsMs[k % 9]) * kClickRate / 1000;
        if (at + length + kClickRate > total) {
            break;
        }
        spurts->push_back({at, at + length});
        const double pitch = 110 + 13 * (k % 7);
        for (size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(i) / kClickRate;
            const double edge = std::min({1.0, t / 0.04, (length - i) / (0.06 * kClickRate)});
            const double syllables = 0.65 + 0.35 * std::cos(2 * M_PI * 4 * t);
            double v = 0;
            for (int h = 1; h <= 4; ++h) {
                v += std::sin(2 * M_PI * pitch * h * t) / h;
            }
            signal[at + i] = static_cast<int16_t>(
                std::lround(scale * (0.5 - 0.5 * std::cos(M_PI * edge)) * syllables * v));
        }
        at += length + static_cast<size_t>(pausesMs[k % 9]) * kClickRate / 1000;
    }
    return signal;
}

TalkFigures TalkCall(ContactPeer& alice, ContactPeer& bob, const std::string& dir,
                     const ClickCodec& codec, int seconds, double dbfs,
                     const PeerCommand& command) {
    TalkFigures figures;
    std::vector<Spurt> spurts;
    const std::vector<int16_t> signal = TalkSignal(seconds, dbfs, &spurts);
    PlacedCall call = PlaceCall(alice, bob, dir, codec, "talk", signal, command);
    if (!call.error.empty()) {
        figures.error = call.error;
        return figures;
    }
    const std::vector<int16_t> played =
        EndCall(alice, bob, call, dir, codec, "talk", seconds + 0.5, command);
    constexpr int kLoud = 64;
    constexpr size_t kFirst = kClickRate * 6 / 10;  // 0.6 s
    auto loud = [&](size_t i) { return std::abs(static_cast<int>(played[i])) >= kLoud; };
    // The same threshold on what was spoken, as the callee plays it: a spurt
    // rises over 40 ms and falls over 60, so its first and last samples that
    // loud lie inside [from, to) by 6 to 20 ms each, which a call that only
    // delays the sound would show as a late start and a shorter spurt.
    auto spokenLoud = [&](size_t i) {
        return std::abs(static_cast<int>(signal[i])) * kCallPeerVolume / 100 >= kLoud;
    };
    auto ms = [](double samples) { return samples * 1000 / kClickRate; };
    std::vector<double> inserted, early, lost;
    double spoken = 0, heard = 0;
    // The call's delay, for the first spurt's search: as the call played
    // its start.
    int lag = BestLag(signal, spurts.empty() ? 0 : spurts[0].from + 320, 1600, played,
                      static_cast<int>(PlayedAt(call, 0, 0)),
                      static_cast<int>(PlayedAt(call, 0, 0)) + 6000);
    size_t pauseFrom = kClickRate;
    for (const Spurt& spurt : spurts) {
        {
            // Piece by piece: a piece heard later than one before it had
            // time put in before it.
            const size_t pause = spurt.from - pauseFrom;
            pauseFrom = spurt.to;
            const int kind = pause < 5600 ? 0 : pause <= 9600 ? 1 : 2;
            lag = BestLag(signal, spurt.from + 320, 1600, played, lag - 1600, lag + 1600);
            // Each piece, from the end of the spurt's 40 ms rise (which
            // matches poorly), is placed by the 100 ms from it on: a voice's
            // wave repeats every pitch period, and 20 ms of it match a period
            // away as well as in place.
            int least = 1 << 30, put = 0;
            for (size_t piece = spurt.from + 320; piece + 160 <= spurt.from + 4800; piece += 160) {
                double energy = 0;
                for (size_t i = piece; i < piece + 160; ++i) {
                    energy += static_cast<double>(signal[i]) * signal[i];
                }
                if (std::sqrt(energy / 160) < 100) {
                    continue;  // too quiet to place
                }
                const int at = BestLag(signal, piece, 800, played, lag - 400, lag + 400);
                least = std::min(least, at);
                put = std::max(put, at - least);
            }
            ++figures.placed;
            ++figures.byPause[kind];
            if (put >= 80) {
                ++figures.withPutIn;
                ++figures.putInByPause[kind];
            }
        }
        spoken += static_cast<double>(spurt.to - spurt.from);
        size_t saidFrom = spurt.from, saidTo = spurt.to;
        while (saidFrom < saidTo && !spokenLoud(saidFrom)) {
            ++saidFrom;
        }
        while (saidTo > saidFrom && !spokenLoud(saidTo - 1)) {
            --saidTo;
        }
        // Heard within 100 to 700 ms of being spoken.
        const size_t from = PlayedAt(call, spurt.from / double{kClickRate}, 100);
        const size_t until = std::min(played.size(), from + kClickRate * 6 / 10);
        size_t start = from;
        while (start < until && !loud(start)) {
            ++start;
        }
        if (start == until) {
            figures.unheard += 1;
            continue;
        }
        // Its end: the last loud sample before 200 ms without one.
        size_t end = start, quiet = 0;
        for (size_t i = start; i < played.size() && quiet < kClickRate / 5; ++i) {
            quiet = loud(i) ? 0 : quiet + 1;
            end = loud(i) ? i + 1 : end;
        }
        size_t gapSamples = 0;
        GapsInSpeech(played, start, std::min(end, start + kFirst), &gapSamples);
        size_t allGaps = 0;
        GapsInSpeech(played, start, end, &allGaps);
        const double heardSamples = static_cast<double>(end - start - allGaps);
        heard += std::min(heardSamples, static_cast<double>(spurt.to - spurt.from));
        inserted.push_back(ms(static_cast<double>(gapSamples)));
        lost.push_back(std::max(0.0, ms(static_cast<double>(saidTo - saidFrom) - heardSamples)));
        const double endDelay = call.playStart + ms(static_cast<double>(end)) -
                                (call.captureStart + ms(static_cast<double>(saidTo)));
        const double startDelay = call.playStart + ms(static_cast<double>(start)) -
                                  (call.captureStart + ms(static_cast<double>(saidFrom)));
        early.push_back(endDelay - startDelay);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) {
            return -1.0;
        }
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    figures.spurts = static_cast<int>(spurts.size());
    for (size_t i = 0; i < inserted.size(); ++i) {
        figures.withInserted += inserted[i] >= 10 ? 1 : 0;
        figures.withLostOnset += lost[i] >= 10 ? 1 : 0;
    }
    figures.insertedMedianMs = median(inserted);
    figures.lostMedianMs = median(lost);
    figures.earlyMedianMs = median(early);
    figures.heardShare = spoken > 0 ? heard / spoken : -1;
    return figures;
}
