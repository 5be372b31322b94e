#include "xmpp/SaslDigestMd5.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "foundation/Encoding.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A byte of an RFC 2616 token: US-ASCII but controls and separators.
bool IsTokenByte(char c) {
    return static_cast<unsigned char>(c) < 0x80 && !IsControl(c) &&
           std::strchr("()<>@,;:\\\"/[]?={} \t", c) == nullptr;
}

// The directives that may appear once in a challenge (RFC 2831 section
// 2.1.1; rspauth in 2.1.3): a server that sends two of one is not answered.
bool IsSingle(const std::string& name) {
    static const char* const kSingle[] = {"nonce",   "qop",       "stale",  "maxbuf",
                                          "charset", "algorithm", "cipher", "rspauth"};
    for (const char* single : kSingle) {
        if (name == single) {
            return true;
        }
    }
    return false;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

// A server's maxbuf (RFC 2831 section 2.1.1): digits only, of a buffer that
// can hold a protected message and whose size its four-octet length field
// can carry (more than 16, at most 2^24 - 1, the bounds of its revision).
bool IsMaxbuf(const std::string& value) {
    std::uint32_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        if (n > 0xFFFFFF) {
            return false;
        }
    }
    return n > 16;
}

// RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF, no cut
// sequence.
bool IsWellFormedUtf8(const std::string& bytes) {
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(more) >= n) {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// RFC 4648 section 4 without line breaks: whole groups of four, "=" only to
// pad the last one.
bool IsStrictBase64(const std::string& text) {
    if (text.size() % 4 != 0) {
        return false;
    }
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (padding > 0 || !(letter || c == '+' || c == '/')) {
            return false;
        }
    }
    return padding <= 2;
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

SaslDirectives ParseSaslDirectives(const std::string& bytes) {
    SaslDirectives out;
    out.bytes = bytes.size();
    auto refuse = [&out](const char* why) {
        out.values.clear();
        out.refusal = why;
        return out;
    };
    if (bytes.find('\0') != std::string::npos) {
        return refuse("a NUL byte");
    }
    if (!IsWellFormedUtf8(bytes)) {
        return refuse("bytes that are not UTF-8");
    }
    const size_t n = bytes.size();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlank(bytes[i])) {
            ++i;
        }
    };
    auto token = [&] {
        const size_t start = i;
        while (i < n && IsTokenByte(bytes[i])) {
            ++i;
        }
        return bytes.substr(start, i - start);
    };
    for (;;) {
        skipBlanks();
        if (i == n) {
            return out;
        }
        if (bytes[i] == ',') {  // "#" lists allow empty elements
            ++i;
            continue;
        }
        std::string name = token();
        if (name.empty()) {
            return refuse("a directive without a name");
        }
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        skipBlanks();
        if (i == n || bytes[i] != '=') {
            return refuse("a directive without a value");
        }
        ++i;
        skipBlanks();
        std::string value;
        if (i < n && bytes[i] == '"') {
            for (++i;; ++i) {
                if (i == n) {
                    return refuse("a quoted value without its end");
                }
                char c = bytes[i];
                if (c == '"') {
                    ++i;
                    break;
                }
                if (c == '\\') {
                    if (++i == n) {
                        return refuse("a quoted value without its end");
                    }
                    c = bytes[i];
                }
                if (IsControl(c) && !IsBlank(c)) {
                    return refuse("a control character in a quoted value");
                }
                value += c;
            }
        } else {
            value = token();
            if (value.empty()) {
                return refuse("an empty unquoted value");
            }
        }
        skipBlanks();
        if (i < n && bytes[i] != ',') {
            return refuse("no comma after a directive");
        }
        const String key = String::fromUtf8Bytes(name);
        if (out.values.count(key) != 0 && IsSingle(name)) {
            return refuse("a directive repeated that may appear once");
        }
        out.values.emplace(key, String::fromUtf8Bytes(value));
    }
}

SaslDirectives ReadSaslPayload(const String& base64) {
    const std::string text = base64.toUtf8Bytes();
    std::string bytes;
    if (text != "=") {
        if (!IsStrictBase64(text)) {
            SaslDirectives out;
            out.refusal = "a payload that is not Base64";
            return out;
        }
        std::vector<uint8_t> decoded(3 * text.size() / 4 + 1);
        const int length = Base64Decode(text.data(), decoded.data(), static_cast<int>(text.size()));
        bytes.assign(reinterpret_cast<const char*>(decoded.data()), static_cast<size_t>(length));
    }
    return ParseSaslDirectives(bytes);
}

const char* DigestChallengeRefusal(const SaslDirectives& challenge) {
    // A larger one is no challenge a server may send; answering it would
    // echo whatever it holds back in the response.
    if (challenge.bytes >= 2048) {
        return "a challenge of 2048 bytes or more";
    }
    if (challenge.get("nonce").isEmpty()) {
        return "no nonce";
    }
    if (!(challenge.get("algorithm") == String("md5-sess"))) {
        return "no algorithm=md5-sess";
    }
    auto has = [&](const char* name) { return challenge.values.count(String(name)) != 0; };
    if (has("charset") && !EqualsIgnoringCase(challenge.get("charset").toUtf8Bytes(), "utf-8")) {
        return "a charset other than utf-8";
    }
    if (has("maxbuf") && !IsMaxbuf(challenge.get("maxbuf").toUtf8Bytes())) {
        return "a maxbuf that is no number from 17 to 16777215";
    }
    // Both answer a response, and none was sent yet.
    if (has("stale")) {
        return "stale in the first challenge";
    }
    if (has("rspauth")) {
        return "rspauth in the first challenge";
    }
    auto qop = challenge.values.find(String("qop"));
    if (qop == challenge.values.end()) {
        return nullptr;  // "auth" by default
    }
    const std::string offered = qop->second.toUtf8Bytes();
    size_t at = 0;
    while (at <= offered.size()) {
        size_t comma = offered.find(',', at);
        if (comma == std::string::npos) {
            comma = offered.size();
        }
        std::string option = offered.substr(at, comma - at);
        option.erase(0, option.find_first_not_of(" \t\r\n"));
        option.erase(option.find_last_not_of(" \t\r\n") + 1);
        if (EqualsIgnoringCase(option, "auth")) {
            return nullptr;
        }
        at = comma + 1;
    }
    return "no \"auth\" quality of protection offered";
}

String SaslQuoted(const String& value) {
    String out = "\"";
    for (char16_t u : value.units()) {
        if (u == '"' || u == '\\') {
            out += '\\';
        }
        out += u;
    }
    return out + "\"";
}

String SaslDirectives::get(const char* name) const {
    auto it = values.find(String(name));
    return it == values.end() ? String() : it->second;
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
