#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "foundation/String.h"

// The client side of SASL DIGEST-MD5 (RFC 2831) without an authorization
// identity: reading the server's challenges and computing the response and
// the rspauth value that proves the server knows the password too.

// The directives of a challenge (or of the data of a success), names in
// lower case, or why the payload cannot be read.
struct SaslDirectives {
    std::map<String, String> values;
    const char* refusal = nullptr;  // for the log; null when read whole
    size_t bytes = 0;               // the length of the payload read

    // The value of a directive; empty when absent.
    String get(const char* name) const;
};

// Reads decoded directive bytes by RFC 2831 section 7.1: name=token or
// name="quoted-string" (a backslash takes the next byte as it is), joined by
// commas, white space allowed around "=" and ",", names in any case. Refused
// whole: a NUL or bytes that are not well-formed UTF-8, a broken syntax, and
// a second instance of a directive that may appear once. Of several realms
// the first is kept.
SaslDirectives ParseSaslDirectives(const std::string& bytes);

// The Base64 payload of a challenge or success (RFC 4648 section 4; "="
// alone for no data), decoded strictly and read as above.
SaslDirectives ReadSaslPayload(const String& base64);

// Why a first challenge cannot be answered by this client: 2048 bytes or
// more (RFC 2831 section 2.1.1), no nonce or an empty one, an algorithm other
// than "md5-sess" or none, a charset other than utf-8, a maxbuf that is no
// number from 17 to 16777215, a stale or an rspauth (which only follow a
// response), or a quality of protection offered without "auth". Null when it
// can.
const char* DigestChallengeRefusal(const SaslDirectives& challenge);

// The value as a quoted-string: itself in quotes, its quotes and
// backslashes escaped.
String SaslQuoted(const String& value);

// The 32 lower-case hex digits of the response value. user, realm and
// password are taken in ISO-8859-1 when all their characters fit, else in
// UTF-8; nonce, cnonce and the rest are bytes as they came.
String DigestMd5Response(const String& user, const String& realm, const String& password,
                         const String& nonce, const String& cnonce, const String& qop,
                         const String& digestUri, const String& nc);

// The rspauth value the server must send back: the response computed with
// A2 = ":" + digest-uri.
String DigestMd5RspAuth(const String& user, const String& realm, const String& password,
                        const String& nonce, const String& cnonce, const String& qop,
                        const String& digestUri, const String& nc);
