#include "platform/Digest.h"
#include "platform/OpenSslInit.h"

#include <openssl/evp.h>

#include <new>

struct DigestContext::Impl {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
};

DigestContext::DigestContext(Kind kind) : impl_(std::make_unique<Impl>()) {
    impl_->md = kind == Kind::Md5 ? EVP_md5() : EVP_sha1();
    impl_->ctx = EVP_MD_CTX_new();
    if (impl_->ctx == nullptr) {
        throw std::bad_alloc();
    }
    Reset();
}

DigestContext::~DigestContext() {
    EVP_MD_CTX_free(impl_->ctx);
}

void DigestContext::Reset() {
    // Fails only when the library cannot allocate.
    if (EVP_DigestInit_ex(impl_->ctx, impl_->md, nullptr) != 1) {
        throw std::bad_alloc();
    }
}

void DigestContext::Update(const void* data, size_t size) {
    if (size > 0) {
        EVP_DigestUpdate(impl_->ctx, data, size);
    }
}

std::string DigestContext::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &size);
    Reset();
    return std::string(reinterpret_cast<const char*>(digest), size);
}

namespace {

std::string digestOf(DigestContext::Kind kind, const std::string& bytes) {
    DigestContext context(kind);
    context.Update(bytes.data(), bytes.size());
    return context.Finish();
}

}  // namespace

std::string Md5Digest(const std::string& bytes) {
    return digestOf(DigestContext::Kind::Md5, bytes);
}

std::string Sha1Digest(const std::string& bytes) {
    return digestOf(DigestContext::Kind::Sha1, bytes);
}
