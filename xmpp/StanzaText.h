#pragma once

#include "foundation/Encoding.h"
#include "foundation/String.h"
#include "xmpp/XmppSession.h"

// Small pieces shared by the stanza builders of the client.

// A new stanza id of the session, as its decimal text.
inline String NewStanzaId(XmppSession& session) {
    return String() + session.NextStanzaId();
}

// "<iq id='I' to='T' type='X'" with id and to escaped; the caller closes it.
inline String IqHead(const String& id, const String& to, const char* type) {
    return "<iq id='" + XmlEscape(id) + "' to='" + XmlEscape(to) + "' type='" + type + "'";
}
