// links: xmpp
// SASL DIGEST-MD5 challenges as a server may send them, raw and in Base64.
// A first challenge taken for an answer has a nonce. What the parser accepts
// is well-formed UTF-8 without NUL, and the response
// built from it, quoted as the client quotes it, reads back to the same
// values: a server's nonce or realm can never break the response's syntax.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/Base64.h"
#include "xmpp/SaslDigestMd5.h"

namespace {

void Check(const SaslDirectives& challenge) {
    if (challenge.refusal != nullptr) {
        if (!challenge.values.empty()) {
            std::abort();  // a refused challenge must give nothing to answer with
        }
        return;
    }
    if (DigestChallengeRefusal(challenge) == nullptr && challenge.get("nonce").isEmpty()) {
        std::abort();  // nothing is answered over a nonce the server did not give
    }
    const String realm = challenge.get("realm");
    const String nonce = challenge.get("nonce");
    const String response =
        DigestMd5Response("user", realm, "password", nonce, "cnonce", "auth", "xmpp/x", "00000001");
    const String text = "username=" + SaslQuoted("user") + ",realm=" + SaslQuoted(realm) +
                        ",nonce=" + SaslQuoted(nonce) + ",cnonce=" + SaslQuoted("cnonce") +
                        ",nc=00000001,qop=auth,digest-uri=" + SaslQuoted("xmpp/x") +
                        ",response=" + response + ",charset=utf-8";
    const SaslDirectives back = ReadSaslPayload(Base64EncodeText(text.toUTF8()));
    if (back.refusal != nullptr || !(back.get("realm") == realm) || !(back.get("nonce") == nonce) ||
        !(back.get("response") == response) || back.values.size() != 9) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Check(ParseSaslDirectives(bytes));
    Check(ReadSaslPayload(String::fromUtf8Bytes(bytes)));
    return 0;
}
