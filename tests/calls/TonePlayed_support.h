#pragma once

// The tone the call tests send through loss, and what they measure of what
// a call played: level, pitch and gaps, frame by frame over the whole of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// n samples at 8 kHz of a 1 kHz tone at half scale whose pitch wavers by
// 20 Hz five times a second, as a held voice does. A tone of a perfectly
// steady pitch is what a speech codec's pitch predictor repeats from its own
// past without end: Speex never recovers from a single lost packet on one,
// nor does a decoder that starts in the middle of it.
std::vector<int16_t> WaveringTone(size_t n);

// What was played, in 20 ms frames, from the first to the last frame that
// holds the tone: frames without it in between are gaps. Levels are RMS with
// full scale 1; frames next to a gap hold its edge and are left out of level
// and pitch.
struct Played {
    int frames = 0;
    int gapFrames = 0;
    int longestGap = 0;    // frames
    int fullScale = 0;     // samples at either end of the range, all of them
    double meanRms = 0;    // of the frames clear of gaps
    double lowestRms = 0;  // the same frames' lowest and highest
    double highestRms = 0;
    int weakFrames = 0;        // clear frames below half the mean
    double hertz = 0;          // zero crossings of the clear frames
    int stretches = 0;         // 100 ms stretches of clear frames
    int offStretches = 0;      // those more than 50 Hz from 1 kHz
    double worstHertz = 1000;  // the stretch furthest from 1 kHz
};

Played MeasurePlayed(const std::vector<int16_t>& samples);

// The figures on one line, for failure messages.
std::string Describe(const Played& p);

// The played tone is whole: never at full scale, at about the level sent
// (0.354), never much louder, few frames faded, at 1 kHz over all of it and
// in nearly every 100 ms, gaps short and at most maxGapPercent of it.
void ExpectWholeTone(const Played& p, int maxGapPercent);
