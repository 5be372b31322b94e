#pragma once

#include <string>

// Seals short secrets (passwords, tokens) with AES-256-GCM under a random
// key that belongs to the user: the key lives in a file of mode 0600 that
// is made on first use, never in the program. A sealed value is the 12-byte
// nonce, the cipher text and the 16-byte tag, as raw bytes.
class SecretBox {
  public:
    SecretBox() = default;
    ~SecretBox();
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    // Reads the key from keyPath, or makes a new random key there when no
    // file exists. False when the key can be neither read nor made, or the
    // file does not hold a key; the box then seals and opens nothing.
    bool loadKey(const std::string& keyPath);
    bool hasKey() const { return hasKey_; }
    // For a key file that is there but holds no key: moves it to keptPath
    // (replacing an older copy there), so that nothing sealed under it is
    // lost for good, and makes a new key at keyPath. False when the file
    // cannot be moved or the new key cannot be made; the box then has no key.
    bool replaceKey(const std::string& keyPath, const std::string& keptPath);

    // The sealed form of plain; empty without a key or on failure.
    std::string seal(const std::string& plain) const;
    // The plain bytes of a sealed value; false when it was not sealed under
    // this key, was changed, or there is no key.
    bool open(const std::string& sealed, std::string& plain) const;

    // Overwrites the bytes of a string that held a secret, then empties it.
    static void Wipe(std::string& secret);

    static constexpr int KeySize = 32;
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;

  private:
    unsigned char key_[KeySize] = {};
    bool hasKey_ = false;
};
