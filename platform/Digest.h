#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Message digests computed by the system's crypto library. Digests are raw
// bytes in a std::string (16 for MD5, 20 for SHA-1).
class DigestContext {
  public:
    enum class Kind { Md5, Sha1 };

    explicit DigestContext(Kind kind);
    ~DigestContext();
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    // Starts a new message, dropping anything fed so far.
    void Reset();
    void Update(const void* data, size_t size);
    // The digest of everything fed since the last Reset; starts a new message.
    std::string Finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One-shot digests of the given bytes.
std::string Md5Digest(const std::string& bytes);
std::string Sha1Digest(const std::string& bytes);
