#include "foundation/Digest.h"

#include <cstring>

#include "foundation/Encoding.h"

void Md5::Update(const uint8_t* bytes, int n) {
    if (n > 0) {
        context_.Update(bytes, static_cast<size_t>(n));
    }
}

void Md5::Final(uint8_t digest[16]) {
    std::string d = context_.Finish();
    std::memcpy(digest, d.data(), 16);
}

void Sha1::Reset() {
    context_.Reset();
    bytesFed_ = 0;
    computed_ = false;
    corrupted_ = false;
}

void Sha1::Input(const uint8_t* bytes, int n) {
    if (n <= 0 || corrupted_) {
        return;
    }
    // 2^61 bytes are 2^64 bits, the most a SHA-1 message may hold.
    const uint64_t limit = uint64_t{1} << 61;
    if (computed_ || static_cast<uint64_t>(n) > limit - bytesFed_) {
        corrupted_ = true;
        return;
    }
    bytesFed_ += static_cast<uint64_t>(n);
    context_.Update(bytes, static_cast<size_t>(n));
}

int Sha1::Result() {
    if (corrupted_) {
        return 0;
    }
    if (!computed_) {
        std::string d = context_.Finish();
        std::memcpy(digest_, d.data(), sizeof digest_);
        computed_ = true;
    }
    return 1;
}

namespace {

String hexOf(const std::string& digest) {
    return HexBytes(reinterpret_cast<const uint8_t*>(digest.data()),
                    static_cast<int>(digest.size()));
}

}  // namespace

String Md5Hex(const String& bytes) {
    return hexOf(Md5Digest(bytes.bytes()));
}

String Sha1Hex(const String& bytes) {
    return hexOf(Sha1Digest(bytes.bytes()));
}
