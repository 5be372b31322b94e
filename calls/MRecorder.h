#pragma once

#include "calls/EngineClock.h"
#include "foundation/Buffer.h"
#include "foundation/Mutex.h"
#include "foundation/ZThread.h"

class VornixSession;
struct AudioBlock;

// Captures a call's microphone: 8 kHz mono 16-bit PCM from the wave input in
// three rotating 40 ms device buffers, kept for the send thread in a buffer
// of 140 ms that starts with 60 ms of silence (the oldest audio goes when it
// is full). Each captured block has its lowest captureShift bits cleared.
//
// Threads: its own (Main), and the send thread (Read, Length).
class MRecorder : public ZThread {
  public:
    static constexpr int kCaptureBytes = 2240;
    static constexpr int kStartSilenceBytes = 960;
    static constexpr int kDeviceBytes = 640;

    // session is for logging only.
    explicit MRecorder(VornixSession& session);
    ~MRecorder() override;

    // Fills out's whole capacity from the front of what is captured; when
    // less is there, out gets all of it (length set to it, the rest zero)
    // and the underrun is logged.
    void Read(Buffer& out);
    // The captured bytes held now.
    int Length();

  protected:
    void Main() override;

  private:
    // Takes a filled device buffer: quantising, keeping.
    void Take(AudioBlock& block);

    VornixSession& session_;
    Mutex mutex_;
    Buffer capture_{kCaptureBytes};  // guarded by mutex_: length is what is held
    EngineClockTicket ticket_;
};

// Switches the microphone's automatic gain: there is no such switch on this
// platform, so it does nothing and answers 1 as the switch always did.
int SetMicrophoneAGC(int value);
