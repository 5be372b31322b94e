/*
 * Generates noise with a linear feedback shift register, sixteen steps per sample, and stores its
 * state at the end for the next call.
 */
#include "calls/ComfortNoise.h"

#include "calls/EngineValues.h"

void FillComfortNoise(uint8_t* area, int bytes) {
    uint32_t reg = static_cast<uint32_t>(comfortNoiseSeed.load());
    for (int i = 0; i + 1 < bytes; i += 2) {
        uint32_t word = 0;
        // Feedback from bits 0 and 20: a(n+23) = a(n) xor a(n+20).
        for (int step = 0; step < 16; ++step) {
            const uint32_t out = reg & 1;
            const uint32_t feedback = (reg ^ (reg >> 20)) & 1;
            reg = (reg >> 1) | (feedback << 22);
            word = (word << 1) | out;
        }
        // Keeps the top six of the sixteen bits: 0xFFFF gives 63.
        const uint16_t sample = static_cast<uint16_t>(word >> 10);
        area[i] = static_cast<uint8_t>(sample);
        area[i + 1] = static_cast<uint8_t>(sample >> 8);
    }
    comfortNoiseSeed = static_cast<int>(reg);
}
