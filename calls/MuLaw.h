#pragma once

#include <cstdint>

// G.711 µ-law on 16-bit samples.

// Codes byteCount / 2 samples into codes; *capacity is the room in codes and
// becomes the number written. 0, nothing written, when they do not fit.
int MuLawEncode(const int16_t* samples, int byteCount, uint8_t* codes, int* capacity);
// Expands count codes into samples; *capacity is the room in bytes and
// becomes the number written (2 x count). 0, nothing written, when they do
// not fit.
int MuLawDecode(const uint8_t* codes, int count, int16_t* samples, int* capacity);

// One sample or code.
uint8_t MuLawFromLinear(int16_t sample);
int16_t LinearFromMuLaw(uint8_t code);
