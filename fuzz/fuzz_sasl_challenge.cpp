// links: xmpp
// SASL DIGEST-MD5 challenges as a server may send them: the directive parser
// over arbitrary bytes, and the response computed from what it found.
#include <cstddef>
#include <cstdint>

#include "xmpp/SaslDigestMd5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String bytes(reinterpret_cast<const char*>(data), 0, static_cast<int>(size));
    auto directives = ParseSaslDirectives(bytes.fromUTF8());
    String realm = directives[String("realm")];
    String nonce = directives[String("nonce")];
    DigestMd5Response("user", realm, "password", nonce, "cnonce", "auth", "xmpp/x", "00000001");
    return 0;
}
