#pragma once

#include <map>

#include "foundation/String.h"

// The client side of SASL DIGEST-MD5 (RFC 2831) without an authorization
// identity: reading the server's challenges and computing the response and
// the rspauth value that proves the server knows the password too.

// The directives of a decoded challenge (name=value or name="value", joined
// by commas; a backslash in a quoted value escapes the next character). The
// first occurrence of a name wins; a malformed rest is ignored.
std::map<String, String> ParseSaslDirectives(const String& challenge);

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
