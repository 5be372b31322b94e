#pragma once

// The call volume, 0 to 100: 80 at start, never saved, shared by the call
// and video-call forms and the main form's volume keys. GUI thread only.
extern int callVolume;

// Volume key codes: the main window maps the device's keys to them.
namespace VolumeKey {
constexpr int Up = -100102;
constexpr int Down = -100101;
}  // namespace VolumeKey

// callVolume moved by 10 for a volume key (kept within 0 and 100) and handed
// to the engine; false for any other key.
bool StepCallVolume(int key);

// The label of the key that switches the loudspeaker: "Speaker on" (480)
// while it is off, "Speaker off" (481) while it is on.
int LoudspeakerLabel();
// Switches the loudspeaker over and sets the engine volume to 80 (not
// callVolume); the new label.
int SwitchLoudspeaker();
