#include "platform/audio/CallRouting.h"

int RilAudioOn() {
    return 0;
}

int RilAudioOff() {
    return 0;
}

int OpenBluetoothAudio() {
    return 0;
}
