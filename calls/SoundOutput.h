#pragma once

#include <cstdint>
#include <functional>

#include "platform/audio/AudioDevice.h"

class EngineClockTicket;
class ZThread;

// Scales 16-bit little-endian samples by volume / 100, clipped to 16 bits;
// 100 leaves them as they are.
void ScaleSoundVolume(uint8_t* pcm, int bytes, int volume);

// What a sound's source gives for one device buffer: a byte count above 0,
// kSoundNotYet when nothing is ready, kSoundEnded when nothing more comes.
constexpr int kSoundNotYet = 0;
constexpr int kSoundEnded = -1;

// Plays one notification sound through the wave output at format on
// thread's behalf (ticket is the thread's): three 16384-byte buffers of
// silence first, then every buffer that comes back is refilled from next and
// scaled by volume. While next has nothing ready the thread sleeps 20 ms
// before it asks again. Returns once next has ended and every buffer handed
// to the device has played, or soon after stopped() turns true. False when
// the device cannot be opened (nothing plays).
bool PlayThroughWaveOutput(const ZThread& thread, EngineClockTicket& ticket, AudioFormat format,
                           int volume, const std::function<int(uint8_t*, int)>& next,
                           const std::function<bool()>& stopped);
