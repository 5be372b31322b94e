#pragma once

#include "foundation/String.h"

#include "xmpp/Namespaces.h"

class XmlView;

// The defined condition of a stanza's <error/> element (RFC 6120, 8.3.3):
// the name of its first child in the stanzas namespace but <text/>, else the
// condition of its legacy code (XEP-0086); empty when it has neither.
String StanzaErrorCondition(XmlView error);
