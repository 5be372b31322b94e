#pragma once

#include <cstdint>

// Writes bytes / 2 samples of low noise (values 0 to 63, 16-bit
// little-endian) that fill a gap in the received speech. The generator is a
// 23-bit shift register kept in the engine-wide comfortNoiseSeed, so the
// noise runs on from call to call; only playback threads call it.
void FillComfortNoise(uint8_t* area, int bytes);
