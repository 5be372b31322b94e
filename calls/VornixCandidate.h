#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"

// One UDP transport address at which a party of a call receives RTP, with the
// credentials that candidate checks must carry. The fields both kinds share;
// the alternatives are used by own candidates only.
struct CandidateFields {
    Buffer type;
    Buffer protocol;
    Buffer preference;
    Buffer username;  // a credential: never written to a diagnostic line
    Buffer password;  // a credential: never written to a diagnostic line
    Buffer network;
    Buffer address;
    Buffer port;
    Buffer stunAddress;  // emptied once the switch to it is made
    Buffer stunPort;
    Buffer stunType;
    Buffer relayAddress;  // emptied once the switch to it is made
    Buffer relayPort;
    Buffer relayType;
    uint32_t created = 0;               // engine µs
    std::atomic<uint32_t> lastPing{0};  // engine µs; written by the RTP send thread
    int32_t generation = 0;
};

// A candidate the peer announced, or one the media path learnt from a check.
// Its availability fields are guarded by the owning session's mutex.
class VornixCandidate : public CandidateFields {
  public:
    enum Availability { New = 0, Available = 1, Failed = 2, Error = 3 };

    // Copies each text (null leaves the field empty); generation is the
    // decimal value of its text.
    VornixCandidate(const Buffer* protocol, const Buffer* preference, const Buffer* username,
                    const Buffer* password, const Buffer* type, const Buffer* network,
                    const Buffer* generation, const Buffer* address, const Buffer* port);

    int32_t availability = New;
    uint32_t lastPong = 0;  // engine µs
};

// The session's own candidate of one socket. It starts at the socket's local
// address and moves to the STUN-mapped address, then to the relay, each step
// once and forward only, each with fresh credentials and the next generation.
// Its texts are written only by the session's thread, under the session's
// mutex, because the RTP threads read the credentials under that mutex.
class VornixMYCandidate : public CandidateFields {
  public:
    VornixMYCandidate(const char* address, const char* port, const char* protocol,
                      const char* preference, const char* type, const char* network,
                      const char* generation);

    // Moves to the STUN (relay false) or the relay alternative; the new
    // username starts with userPrefix ("AUDI", "VIDE"). Nothing when that
    // alternative's address is empty.
    void Switch(bool relay, const char* userPrefix);

    uint32_t lastSent = 0;  // engine µs; the session's thread only
    int32_t valid = 0;
};

// A fresh credential: prefix and 32 random bits as twelve upper-case hex
// digits, so always 16 characters starting with prefix and "0000".
Buffer MakeCredential(const char* prefix);

// The five slots of one stream's remote candidates, filled from the front and
// emptied only with the session. Guarded by the owning session's mutex.
class CandidateList {
  public:
    static constexpr int kSlots = 5;

    // Stores the candidate in the first free slot and takes it; false, the
    // candidate left with the caller, when all slots are taken.
    bool Add(std::unique_ptr<VornixCandidate>& candidate);
    int Count() const;
    VornixCandidate* At(int index) const;
    // The first candidate whose username equals the given one, ignoring
    // ASCII case; null when none does.
    VornixCandidate* FindByUsername(const char* username) const;
    // The first whose username, address and port all equal the given ones,
    // ignoring ASCII case.
    VornixCandidate* Find(const char* username, const char* address, const char* port) const;

  private:
    std::unique_ptr<VornixCandidate> slots_[kSlots];
};
