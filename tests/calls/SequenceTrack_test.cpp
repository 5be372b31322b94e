/*
 * Feeds short streams of 16-bit sequence numbers to a track and checks how it places each one:
 * next, late, repeat or the base of a new stream. A table holds the streams as lists of steps, and
 * one loop plays them, giving each stream its own track, since an answer depends on the numbers
 * taken before it. The table also pins the limits at which a jump stops counting as loss or
 * lateness and starts a new stream.
 */
#include "calls/SequenceTrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

using Place = rtp::SequenceTrack::Place;

struct Step {
    uint16_t sequence;
    Place place;
    // The numbers skipped just before this packet: from 11 to 15 the skipped ones are 12, 13 and
    // 14, so 3. Steps that are late, repeated or a new base expect 0.
    int lost;
};

// Each case is one stream from a fresh track.
TEST(SequenceTrack, PlacesEachPacketInItsStream) {
    const Place next = Place::kNext, late = Place::kLate, repeat = Place::kRepeat,
                base = Place::kNewBase;
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"in order, across the wrap", {{65534, base, 0}, {65535, next, 0}, {0, next, 0}}},
        {"a gap counts the lost", {{10, base, 0}, {11, next, 0}, {15, next, 3}}},
        {"a copy, at once and later",
         {{10, base, 0}, {10, repeat, 0}, {11, next, 0}, {12, next, 0}, {11, repeat, 0}}},
        {"late once, then its copy",
         {{10, base, 0}, {12, next, 1}, {11, late, 0}, {11, repeat, 0}}},
        {"a jump far ahead", {{10, base, 0}, {500, base, 0}, {501, next, 0}}},
        {"far behind", {{1000, base, 0}, {10, base, 0}, {11, next, 0}}},
        // The edge between lost packets and a new stream: 100 numbers away.
        {"99 ahead: 98 lost", {{10, base, 0}, {109, next, 98}, {110, next, 0}}},
        {"exactly 100 ahead: a new stream", {{10, base, 0}, {110, base, 0}, {111, next, 0}}},
        {"exactly 100 ahead across the wrap", {{65500, base, 0}, {64, base, 0}, {65, next, 0}}},
        {"99 behind: late", {{200, base, 0}, {101, late, 0}, {201, next, 0}}},
        {"exactly 100 behind: a new stream", {{200, base, 0}, {100, base, 0}, {101, next, 0}}},
        // A sender that starts again from 0 while the old stream was at 50:
        // its first numbers were all seen before.
        {"a restart from zero",
         {{48, base, 0},
          {49, next, 0},
          {50, next, 0},
          {0, late, 0},
          {1, late, 0},
          {2, base, 0},
          {3, next, 0}}},
        {"a restart onto numbers seen",
         {{48, base, 0},
          {49, next, 0},
          {50, next, 0},
          {48, repeat, 0},
          {49, repeat, 0},
          {50, base, 0},
          {51, next, 0}}},
        // Reordering moves single packets: two late ones apart are no run.
        {"late packets apart",
         {{1, base, 0},
          {3, next, 1},
          {2, late, 0},
          {5, next, 1},
          {4, late, 0},
          {7, next, 1},
          {6, late, 0}}},
        {"older than the memory",
         {{100, base, 0}, {170, next, 69}, {100, late, 0}, {100, late, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtp::SequenceTrack track;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Starts at -1, a value no step expects, so a Take that left it unwritten would fail
            // the check below instead of passing as 0.
            int lost = -1;
            EXPECT_EQ(c.steps[i].place, track.Take(c.steps[i].sequence, &lost)) << "step " << i;
            EXPECT_EQ(c.steps[i].lost, lost) << "step " << i;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
