#include "data/SecretCodec.h"

#include <string>

#include "foundation/Base64.h"
#include "platform/SecretBox.h"

namespace {

const char Prefix[] = "sealed:";
constexpr int PrefixLength = sizeof Prefix - 1;

bool IsBase64Letter(char16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
           u == '/';
}

}  // namespace

bool SecretCodec::IsProtected(const String& stored) {
    int length = stored.length() - PrefixLength;
    if (!stored.startsWith(Prefix) || length <= 0 || length % 4 != 0) {
        return false;
    }
    // Strict Base64: letters, then at most two "=" at the very end.
    int padding = 0;
    while (padding < 2 && stored.charAt(stored.length() - 1 - padding) == '=') {
        ++padding;
    }
    for (int i = PrefixLength; i < stored.length() - padding; ++i) {
        if (!IsBase64Letter(stored.charAt(i))) {
            return false;
        }
    }
    return true;
}

String SecretCodec::protect(const String& plain) const {
    if (plain.isEmpty()) {
        return String();
    }
    std::string bytes = plain.toUtf8Bytes();
    std::string sealed = box_.seal(bytes);
    SecretBox::Wipe(bytes);
    if (sealed.empty()) {
        sealFailed_ = true;
        return String();
    }
    std::string text((sealed.size() + 2) / 3 * 4 + 1, '\0');
    int length = Base64Encode(reinterpret_cast<const uint8_t*>(sealed.data()), text.data(),
                              static_cast<int>(sealed.size()));
    return String(Prefix) + String(text.data(), 0, length);
}

String SecretCodec::unprotect(const String& stored) const {
    bool opened = true;
    return unprotect(stored, opened);
}

String SecretCodec::unprotect(const String& stored, bool& opened) const {
    opened = true;
    if (!IsProtected(stored)) {
        return stored;
    }
    std::string text = stored.substring(PrefixLength).bytes();
    std::string sealed(text.size() * 3 / 4 + 1, '\0');
    int length = Base64Decode(text.data(), reinterpret_cast<uint8_t*>(sealed.data()),
                              static_cast<int>(text.size()));
    sealed.resize(static_cast<size_t>(length));
    std::string bytes;
    if (!box_.open(sealed, bytes)) {
        opened = false;
        return String();
    }
    String plain = String::fromUtf8Bytes(bytes);
    SecretBox::Wipe(bytes);
    return plain;
}
