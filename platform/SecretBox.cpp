#include "platform/SecretBox.h"
#include "platform/OpenSslInit.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool ReadAll(int fd, unsigned char* out, int count) {
    int done = 0;
    while (done < count) {
        ssize_t n = read(fd, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<int>(n);
    }
    // The file must hold the key and nothing more.
    unsigned char extra;
    return read(fd, &extra, 1) == 0;
}

bool WriteAll(int fd, const unsigned char* data, int count) {
    int done = 0;
    while (done < count) {
        ssize_t n = write(fd, data + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<int>(n);
    }
    return true;
}

bool ReadKeyFile(const std::string& path, unsigned char* key) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ReadAll(fd, key, SecretBox::KeySize);
    close(fd);
    return ok;
}

// Writes a new key beside the target and links it into place, so that two
// processes starting at once agree on one key and a crash never leaves a
// half-written key file.
bool CreateKeyFile(const std::string& path) {
    unsigned char key[SecretBox::KeySize];
    if (RAND_bytes(key, sizeof key) != 1) {
        return false;
    }
    std::string temp = path + ".new" + std::to_string(getpid());
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && WriteAll(fd, key, sizeof key) && fsync(fd) == 0;
    OPENSSL_cleanse(key, sizeof key);
    if (fd >= 0) {
        ok = close(fd) == 0 && ok;
    }
    // EEXIST: another process made the key first; its key is the one read.
    ok = ok && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temp.c_str());
    return ok;
}

}  // namespace

SecretBox::~SecretBox() {
    OPENSSL_cleanse(key_, sizeof key_);
}

bool SecretBox::loadKey(const std::string& keyPath) {
    hasKey_ = false;
    struct stat st;
    if (lstat(keyPath.c_str(), &st) != 0 && (errno != ENOENT || !CreateKeyFile(keyPath))) {
        return false;
    }
    hasKey_ = ReadKeyFile(keyPath, key_);
    if (!hasKey_) {
        OPENSSL_cleanse(key_, sizeof key_);
    }
    return hasKey_;
}

bool SecretBox::replaceKey(const std::string& keyPath, const std::string& keptPath) {
    hasKey_ = false;
    if (rename(keyPath.c_str(), keptPath.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return loadKey(keyPath);
}

std::string SecretBox::seal(const std::string& plain) const {
    if (!hasKey_) {
        return {};
    }
    std::string out(NonceSize + plain.size() + TagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    bool ok = ctx && RAND_bytes(bytes, NonceSize) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, bytes) == 1 &&
              EVP_EncryptUpdate(ctx.get(), bytes + NonceSize, &n,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), bytes + NonceSize + n, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize,
                                  bytes + NonceSize + plain.size()) == 1;
    if (!ok) {
        Wipe(out);
    }
    return out;
}

bool SecretBox::open(const std::string& sealed, std::string& plain) const {
    plain.clear();
    if (!hasKey_ || sealed.size() < static_cast<size_t>(NonceSize + TagSize)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    int length = static_cast<int>(sealed.size()) - NonceSize - TagSize;
    std::string out(static_cast<size_t>(length), '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    unsigned char tag[TagSize];
    std::copy(bytes + NonceSize + length, bytes + sealed.size(), tag);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    int tail = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key_, bytes) == 1 &&
              EVP_DecryptUpdate(ctx.get(), outBytes, &n, bytes + NonceSize, length) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), outBytes + n, &tail) == 1;
    if (!ok) {
        Wipe(out);
        return false;
    }
    plain = std::move(out);
    return true;
}

void SecretBox::Wipe(std::string& secret) {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}
