#pragma once

#include <cstdint>

#include "foundation/String.h"

// The <body> wrappers of XMPP over HTTP binding (XEP-0124 with XEP-0206):
// the texts the client posts and the reading of the connection manager's
// answers. Texts are Strings; answers come as UTF-8 bytes, one unit per byte.

// The session-creation request.
String HttpBindSessionRequest(const String& domain, const String& host, const String& port,
                              int64_t rid);
// One request of the session: payload inside, each of its stanzas qualified
// by jabber:client (XEP-0206), attributes (may be empty) after the namespace.
String HttpBindWrap(int64_t rid, const String& sid, const String& payload,
                    const String& attributes);
// The terminate body that ends a session whose stream the server broke, with
// the stream error condition ("restricted-xml", "policy-violation").
String HttpBindStreamError(int64_t rid, const String& sid, const char* condition);
// The stream restart after authentication (XEP-0206 xmpp:restart).
String HttpBindRestart(int64_t rid, const String& sid, const String& domain);

// What one answer of the connection manager says.
struct HttpBindAnswer {
    bool isBody = false;  // the answer was one <body> element
    String sid;
    bool terminated = false;  // type='terminate': the session is over
    String condition;         // why, when terminated
    // The child elements' texts in order, as UTF-8 bytes for the stanza reader.
    String payload;
    // The body's start tag is whole but the body is not: payload is all that
    // follows the start tag, for the reader to find where it breaks.
    bool broken = false;
};

// Reads an answer (UTF-8 bytes). Anything but an answer that starts with a
// whole body start tag gives isBody false and nothing else.
HttpBindAnswer ParseHttpBindBody(const String& bytes);

// Why a terminated session ended, as a transport's failure code: a session
// refused for its address (XEP-0124 host-unknown, host-gone,
// improper-addressing; our requests always name both) is kHostUnknown; the
// server's stream error that the manager passes on (remote-stream-error,
// XEP-0206) gives its own failure; anything else is a lost link (-1).
int HttpBindTerminateFailure(const HttpBindAnswer& answer);
