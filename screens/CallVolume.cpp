/*
 * Steps the shared call volume and hands it to the engine; the loudspeaker state is not kept here
 * but asked of the engine each time.
 */
#include "screens/CallVolume.h"

#include <algorithm>

#include "calls/VornixManager.h"

int callVolume = 80;

bool StepCallVolume(int key) {
    if (key != VolumeKey::Up && key != VolumeKey::Down) {
        return false;
    }
    // 80 steps up to 90; 100 stays 100.
    callVolume = std::clamp(callVolume + (key == VolumeKey::Up ? 10 : -10), 0, 100);
    VornixManager::SetVolume(callVolume);
    return true;
}

int LoudspeakerLabel() {
    return VornixManager::IsLoudspeaker() ? 481 : 480;
}

int SwitchLoudspeaker() {
    VornixManager::SetLoudspeaker(VornixManager::IsLoudspeaker() ? 0 : 1);
    VornixManager::SetVolume(80);
    return LoudspeakerLabel();
}
