#pragma once

#include <cstdint>

#include "foundation/String.h"

class Vibrator;

// Notification sounds and vibration. The request functions only fill one
// pending request (a newer one replaces it); the main form's once-a-second
// tick hands it to the sound queue and the vibrator with PlayPendingSound,
// so a sound starts up to a second after its request. Both workers are made
// on first use and live until ShutdownSounds.
//
// Threads: every function on the GUI thread.

struct PendingSound {
    String file;            // full path; empty: no sound
    int32_t volume = 0;     // 0 to 100; 0: no sound
    int32_t vibration = 0;  // ms; 0: no vibration
    int32_t repeatCount = 1;
    int32_t interval = 0;  // ms of silence before each play
};

// The settings values the requests read, copied by the caller from the
// user's settings.
struct SoundSettings {
    int32_t volumeChat = 0;
    int32_t volumePopup = 0;
    int32_t volumeIncomeCallRing = 0;
    bool vibrateChat = false;
    bool vibratePopup = false;
};

// kind is the contact kind of the sender's network (3 ICQ, 4 AIM, 5 Yahoo,
// 9 MSN; others get "message.mp3").
void PlayChatMessageSound(int kind, const SoundSettings& settings);
void PlayPopupMessageSound(int kind, const SoundSettings& settings);
// A gateway contact of one of the four networks came by; other kinds leave
// the request as it is.
void PlayNetworkSound(int kind, const SoundSettings& settings);
void PlayRing(const SoundSettings& settings);
void PlayRandomTones();
// Stops the queue (when it exists) and clears the request.
void StopSound();
// StopSound, then a request for a 50 ms pulse only.
void StopSoundAndBuzz();

// The tick: takes the pending request and clears it; a sound (volume above
// 0 and a file) replaces whatever the queue still plays, a vibration starts
// a pulse.
void PlayPendingSound();

// The request not taken yet.
const PendingSound& CurrentPendingSound();
// The vibrator, null before the first vibration.
Vibrator* SoundVibrator();

// Stops and deletes the sound queue and the vibrator, waiting for their
// threads; the next request makes them again. Called at teardown.
void ShutdownSounds();
