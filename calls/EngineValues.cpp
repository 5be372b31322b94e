#include "calls/EngineValues.h"

std::atomic<int> loudspeaker{0};
std::atomic<int> volume{80};
std::atomic<int> speexQuality{4};
std::atomic<int> rtpHeaderMode{2};
std::atomic<int> captureShift{3};
std::atomic<int> comfortNoiseSeed{9};
