#pragma once

// Routing of a call's sound on a phone: to the handset's earpiece and
// microphone, away from them for the loudspeaker, or to a Bluetooth headset.
// This platform has neither the radio interface layer nor the Bluetooth
// audio gateway that do it, so every operation answers "failed" (0) and the
// sound stays where the audio devices put it.
//
// Threads: any; they keep no state.

// Routes the call audio to the handset: 1 done, 0 failed.
int RilAudioOn();
// Releases that routing: 1 done, 0 failed.
int RilAudioOff();
// Asks the Bluetooth audio gateway to take the audio: 1 done, 0 failed.
int OpenBluetoothAudio();
