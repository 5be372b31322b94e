#pragma once

#include <cstdint>

namespace rtp {

// What the receiver knows of a peer's RTP sequence numbers: the newest one
// and which of the 64 before it have come. It tells each packet's place in
// the stream: the next one (and how many were lost before it), one that
// comes late, one that came before, or the start of a new stream. A sender
// that starts again (a new process, a new call leg) counts from anywhere:
// a far jump, or three packets in a row that follow one another but lie
// behind the newest, take their number as the new base instead of being
// dropped as late or repeated until the new stream passes the old one.
//
// Threads: one object belongs to the receive thread.
class SequenceTrack {
  public:
    enum class Place { kNext, kLate, kRepeat, kNewBase };

    // Where sequence stands; for kNext, *lost is the count of numbers
    // skipped since the newest (0 in order). A late packet is remembered, so
    // that a copy of it is a repeat.
    Place Take(uint16_t sequence, int* lost);

  private:
    void Restart(uint16_t sequence);

    bool started_ = false;
    uint16_t newest_ = 0;
    // Bit k: newest_ - k has come (bit 0 is newest_ itself).
    uint64_t seen_ = 0;
    // The run of packets just turned away that follow one another.
    uint16_t lastRefused_ = 0;
    int refusedRun_ = 0;
};

}  // namespace rtp
