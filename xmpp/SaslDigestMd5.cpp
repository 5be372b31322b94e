#include "xmpp/SaslDigestMd5.h"

#include "foundation/Digest.h"
#include "foundation/Encoding.h"

namespace {

bool IsBlank(char16_t u) {
    return u == ' ' || u == '\t' || u == '\r' || u == '\n';
}

// ISO-8859-1 when every character fits, else UTF-8 (RFC 2831, charset=utf-8).
String CredentialBytes(const String& text) {
    for (char16_t u : text.units()) {
        if (u > 0xFF) {
            return text.toUTF8();
        }
    }
    return text;
}

String Compute(const String& a2Prefix, const String& user, const String& realm,
               const String& password, const String& nonce, const String& cnonce, const String& qop,
               const String& digestUri, const String& nc) {
    std::string x =
        (CredentialBytes(user) + ":" + CredentialBytes(realm) + ":" + CredentialBytes(password))
            .bytes();
    Md5 md5;
    uint8_t digest[16];
    md5.Update(reinterpret_cast<const uint8_t*>(x.data()), static_cast<int>(x.size()));
    md5.Final(digest);
    String a1(reinterpret_cast<const char*>(digest), 0, 16);
    a1 += ":" + nonce + ":" + cnonce;
    String a2 = a2Prefix + digestUri;
    if (qop == String("auth-int") || qop == String("auth-conf")) {
        a2 += ":00000000000000000000000000000000";
    }
    return Md5Hex(Md5Hex(a1) + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" +
                  Md5Hex(a2));
}

}  // namespace

std::map<String, String> ParseSaslDirectives(const String& challenge) {
    std::map<String, String> out;
    const std::u16string& t = challenge.units();
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && (IsBlank(t[i]) || t[i] == ',')) {
            ++i;
        }
        size_t nameStart = i;
        while (i < t.size() && t[i] != '=' && t[i] != ',') {
            ++i;
        }
        if (i >= t.size() || t[i] != '=') {
            continue;
        }
        String name = String(t.data() + nameStart, static_cast<int>(i - nameStart)).trim();
        ++i;
        String value;
        if (i < t.size() && t[i] == '"') {
            ++i;
            while (i < t.size() && t[i] != '"') {
                if (t[i] == '\\' && i + 1 < t.size()) {
                    ++i;
                }
                value += t[i++];
            }
            if (i >= t.size()) {
                break;  // unterminated quote: nothing trustworthy follows
            }
            ++i;
        } else {
            size_t valueStart = i;
            while (i < t.size() && t[i] != ',') {
                ++i;
            }
            value = String(t.data() + valueStart, static_cast<int>(i - valueStart)).trim();
        }
        out.emplace(name, value);
    }
    return out;
}

String DigestMd5Response(const String& user, const String& realm, const String& password,
                         const String& nonce, const String& cnonce, const String& qop,
                         const String& digestUri, const String& nc) {
    return Compute("AUTHENTICATE:", user, realm, password, nonce, cnonce, qop, digestUri, nc);
}

String DigestMd5RspAuth(const String& user, const String& realm, const String& password,
                        const String& nonce, const String& cnonce, const String& qop,
                        const String& digestUri, const String& nc) {
    return Compute(":", user, realm, password, nonce, cnonce, qop, digestUri, nc);
}
