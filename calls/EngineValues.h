#pragma once

#include <atomic>

// The engine-wide values: one word each, written by the GUI thread (and the
// comfort-noise generator) and read by the media threads without a lock.
extern std::atomic<int> loudspeaker;       // 0 off, 1 on
extern std::atomic<int> volume;            // 0 to 100; 80 at start, 100 once a manager exists
extern std::atomic<int> speexQuality;      // 0, 1, 2, 4 or 5
extern std::atomic<int> rtpHeaderMode;     // 2 the 12-byte header, 3 the 2-byte compact one
extern std::atomic<int> captureShift;      // constant 3
extern std::atomic<int> comfortNoiseSeed;  // advanced by the comfort-noise generator
