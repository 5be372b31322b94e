#pragma once

#include <functional>

#include "platform/audio/AudioDevice.h"

class VornixSession;
class ZThread;

// The device loop both call audio threads run on their own thread: opens the
// wave output or input at 8 kHz mono 16-bit, hands it three rotating buffers
// of blockBytes (silence to play, or empty to fill; capture is started),
// then gives every buffer that comes back to turn and hands it back, until
// thread is asked to stop. who ("MPlayer", "MRecorder") starts its
// diagnostic lines.
void RunCallAudioLoop(const ZThread& thread, VornixSession& session, AudioDirection direction,
                      int blockBytes, const char* who,
                      const std::function<void(AudioBlock&)>& turn);
