#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "platform/Digest.h"

// MD5 (RFC 1321) fed in pieces: the SASL DIGEST-MD5 exchange.
class Md5 {
  public:
    Md5() : context_(DigestContext::Kind::Md5) {}

    // Starts a new message.
    void Init() { context_.Reset(); }
    // Feeds n bytes; nothing for n of 0 or less.
    void Update(const uint8_t* bytes, int n);
    // Writes the 16-byte digest and starts a new message.
    void Final(uint8_t digest[16]);

  private:
    DigestContext context_;
};

// SHA-1 (RFC 3174) fed in pieces: SOCKS5 stream addresses, avatar hashes.
class Sha1 {
  public:
    Sha1() : context_(DigestContext::Kind::Sha1) {}

    // Starts a new message.
    void Reset();
    // Feeds n bytes. Input after Result, or beyond 2^64 bits in all, marks the
    // context corrupted; a corrupted context ignores further input.
    void Input(const uint8_t* bytes, int n);
    // Finishes the message once: 1 with the digest available, 0 when the
    // context is corrupted. Later calls return 1 and keep the digest.
    int Result();
    // The 20 digest bytes (H0 to H4, each big-endian) after a successful Result.
    const uint8_t* Digest() const { return digest_; }

  private:
    DigestContext context_;
    uint8_t digest_[20] = {};
    uint64_t bytesFed_ = 0;
    bool computed_ = false;
    bool corrupted_ = false;
};

// 32 lower-case hexadecimal digits of the MD5 of the String's bytes.
String Md5Hex(const String& bytes);
// 40 lower-case hexadecimal digits of the SHA-1 of the String's bytes.
String Sha1Hex(const String& bytes);
