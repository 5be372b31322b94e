#pragma once

// Mouth-to-ear latency of calls between two call peers (tests/calls/
// call_peer.cpp), measured from outside: clicks written into the caller's
// capture file are looked for in the file the callee plays into. The WAV
// devices keep time by the monotonic clock from their start, which call_peer
// prints: sample n of the capture file is spoken n / 8000 s after the capture
// device starts, and sample n of the played file heard n / 8000 s after the
// play device starts (where the device ran dry the file holds the silence a
// card played meanwhile). Shared by the call tests and bench_call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ContactPeer;
class ImpairedLink;

constexpr int kClickRate = 8000;

// A codec the calls are placed in: its name in the offer, its RTP payload
// type, and the click that comes through it: how long, its shape (a 1 kHz
// sine at nearly full scale, or full scale of alternating sign) and the
// level at which it counts as heard. Speex (quality 4) renders a 5 ms click
// at a fifth of its level and the soft speech with peaks near 3900; a 10 ms
// sine comes through at 14000 and more.
struct ClickCodec {
    const char* name;
    int payloadType;
    int clickSamples;
    bool sineClick;
    int heardAt;
};
extern const ClickCodec kClickCodecs[2];  // PCMU, Speex

// Soft speech over [from, to): a square wave at 2000, a mean level well above
// the sender's silence level and far below a click's.
void AddSoftSpeech(std::vector<int16_t>& samples, size_t from, size_t to);
// The codec's click from sample at on.
void AddClick(std::vector<int16_t>& samples, size_t at, const ClickCodec& codec);

// 8 kHz mono 16-bit WAV files.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples);
// The samples of a 16-bit mono WAV file (its "data" chunk, to the file's end
// even while it still grows); empty when it cannot be read.
std::vector<int16_t> ReadWav(const std::string& path);

// The first sample in [from, to) whose magnitude reaches threshold; -1 when
// none.
int FindClick(const std::vector<int16_t>& samples, int from, int to, int threshold);

// Where each click spoken at the capture samples was heard in played: the
// sample, or -1 when it was not heard within a second of being spoken (the
// next click must not stand in for a lost one). The clicks are in order and
// at least a second apart.
std::vector<int> FindClicks(const std::vector<int>& spoken, const std::vector<int16_t>& played,
                            double captureStartMs, double playStartMs, int heardAt);

// Gaps of 10 ms or more inside speech in played[from, to): runs of samples
// at comfort-noise level (below 64) with louder samples on both sides;
// *samples, when given, grows by their length.
int GapsInSpeech(const std::vector<int16_t>& played, size_t from, size_t to,
                 size_t* samples = nullptr);

// The 20 ms windows of played[from, to) whose RMS is under a quarter of the
// median window's (a level that dipped, as after a loss); *lowest becomes the
// quietest window's RMS as a share of the median (1: none quieter).
int WeakWindows(const std::vector<int16_t>& played, size_t from, size_t to, double* lowest);

// The times played[from, to) fell under 0.7 of the median 20 ms window's
// RMS (a loss's concealment fading), each until three windows in a row are
// back at it: their lengths in ms.
std::vector<double> LevelDips(const std::vector<int16_t>& played, size_t from, size_t to);

// The monotonic milliseconds a "device" line of the peer after mark gives
// (direction "play" or "capture"); -1 when none came.
double DeviceStartMs(ContactPeer& peer, size_t mark, const char* direction);

// Gives a call peer a command until it takes it; false when it did not.
using PeerCommand = std::function<bool(ContactPeer&, const std::vector<std::string>&)>;

// One disturbance of a disturbed call and how the latency came back after
// it: the worst mouth-to-ear from it until the next one, how long after its
// end the clicks were back within 20 ms of the delay before the first disturbance (or
// sooner) for good (-1: never before the next), and the mean of the clicks
// 5 s after its end and later.
struct Recovery {
    std::string what;
    double atSeconds = 0;
    double worstMs = -1;  // of the clicks heard
    int lost = 0;
    double backAfterSeconds = -1;
    double after5sMs = -1;
    // The most of those is later than the delay before the disturbances
    // (negative when all are sooner; a lost one counts as far off).
    double after5sWorstOffMs = -1e9;
    // Gaps inside speech from 1 s after its end until the next one begins.
    int gaps = -1;
};

struct DisturbedFigures {
    std::string error;  // empty when the call ran
    double undisturbedMs = -1;
    // The click of the last second before the first disturbance: the delay
    // the call had when it came, which recovery goes back to. A loaded
    // machine's player may have run dry earlier and added a frame to the
    // delay then, which is not the disturbances' doing.
    double beforeMs = -1;
    int undisturbedGaps = -1;  // inside speech before the first disturbance
    std::vector<Recovery> rows;
    // Each click: when it was spoken (s into the call) and its mouth-to-ear
    // (ms; -1 lost).
    std::vector<std::pair<double, double>> clicks;
};

// A call from alice to bob in the codec, whose media cross the link (each
// peer already announces its stand-in), alice speaking softly with a click
// every second, about 35 s long: undisturbed for 8 s, then bob's process is
// stopped for 300 ms, at 16 s the link stalls for 600 ms, and from 24 s on
// it sends 1 % of the datagrams twice. Files go to dir.
DisturbedFigures DisturbedCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                               const std::string& dir, const ClickCodec& codec,
                               const PeerCommand& command);

// A call of continuous speech from alice to bob through the link, a click
// every 2 s: for its first half the link as it is, for its second half one
// datagram in 50 lost as well (single losses).
struct SpeechFigures {
    std::string error;               // empty when the call ran
    double meanMs = -1;              // mouth-to-ear of the clicks of the first half
    double gapsPerMinute = -1;       // first half
    double lossyGapsPerMinute = -1;  // second half
    // Second half: 20 ms windows under a quarter of the speech's level, a
    // minute, and the quietest window as a share of that level.
    double weakPerMinute = -1;
    double lowestLevel = -1;
    // Second half: each time the level fell under 0.7 of itself, how long
    // until it was back there for 60 ms.
    std::vector<double> dipsMs;
};
SpeechFigures SpeechCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                         const std::string& dir, const ClickCodec& codec, int seconds,
                         const PeerCommand& command);

// Talk as people talk: spurts of 1 to 4 s between pauses of 0.3 to 2 s from
// 1 s on, each a voice at 110 to 190 Hz with four harmonics whose level
// swings by syllables (4 a second, down to 0.3 of the top and back), rising
// over 40 ms and falling over 60 ms; the top at an RMS of dbfs. *spurts
// gets each spurt's samples [from, to).
struct Spurt {
    size_t from;
    size_t to;
};
std::vector<int16_t> TalkSignal(int seconds, double dbfs, std::vector<Spurt>* spurts);

// A call of that talk from alice to bob (the link as the peers have it), and
// how each spurt was heard: time filled in (runs at comfort-noise level of
// 10 ms or more) in its first 0.6 s, its onset lost (the spoken length
// beyond what was heard, fillings left out), and how much sooner than its
// end (the call's delay) its start was heard. What was spoken is measured
// with the threshold the heard sound is, from its first loud sample to its
// last, so that a call that only delays the sound shows nothing lost and
// the start at the delay.
struct TalkFigures {
    std::string error;  // empty when the call ran
    int spurts = 0;
    // Each 20 ms piece of a spurt's first 0.6 s found in the play against
    // what was spoken: the spurts with 10 ms or more put in between their
    // pieces (concealment or comfort noise alike), and so by the pause before
    // the spurt: under 0.7 s (the sender never went quiet), 0.7 to 1.2 s, and
    // longer.
    int placed = 0;  // spurts whose pieces were found
    int withPutIn = 0;
    int byPause[3] = {0, 0, 0};
    int putInByPause[3] = {0, 0, 0};
    int unheard = 0;       // not heard within 0.7 s of being spoken
    int withInserted = 0;  // 10 ms or more filled in within the first 0.6 s
    double insertedMedianMs = -1;
    int withLostOnset = 0;  // 10 ms or more lost
    double lostMedianMs = -1;
    double earlyMedianMs = -1;  // the start's delay below the end's
    double heardShare = -1;     // of the spoken spurts' length
};
TalkFigures TalkCall(ContactPeer& alice, ContactPeer& bob, const std::string& dir,
                     const ClickCodec& codec, int seconds, double dbfs, const PeerCommand& command);

// A call of a sound from alice to bob through the link, one media datagram
// of alice's lost every 2 s from 3 s on (single losses), and what bob played
// against what alice said, at the call's delay: each 20 ms of the play after
// a lost packet's own 60 ms, for 1 s, against the sent level there (as the
// codec renders it: the same call's play before the first loss sets the
// ratio); each loss's effect on the delay (talk carries a click 0.5 s before
// and after each loss: the second's mouth-to-ear against the first's); and
// 10 ms at comfort-noise level within 100 ms of the loss where the sound is
// loud.
struct LossFigures {
    std::string error;  // empty when the call ran
    int losses = 0;
    int louder = 0;         // 20 ms windows over 1.5 times the sent level
    int louderLosses = 0;   // losses followed by one
    double loudest = 0;     // the loudest window against the sent level
    int shifted = 0;        // losses after which the lag moved 10 ms or more
    double shiftMs = 0;     // the mean move, signed
    int gapped = 0;         // losses with 10 ms at comfort-noise level
    double toneShare = -1;  // a tone's least share at its frequency in 100 ms
};
LossFigures LossCall(ContactPeer& alice, ContactPeer& bob, ImpairedLink& link,
                     const std::string& dir, const ClickCodec& codec,
                     const std::vector<int16_t>& sound, double toneHertz,
                     const PeerCommand& command);

// n samples of continuous voiced talk: syllables of 150-300 ms on pitches of
// 100 to 190 Hz with four harmonics, their level swinging by a third, at
// about -20 dBFS.
std::vector<int16_t> VoiceSignal(size_t n);
