#pragma once

#include "foundation/XmlStreamReader.h"

// The next element of a client session, as a session reads it: after the
// stanzas that restart the stream (STARTTLS proceed, SASL success, the start
// of compression) a new stream header is asked for.
inline bool NextSessionStanza(XmlStreamReader& reader, XmlView& view) {
    if (!reader.NextStanza(view)) {
        return false;
    }
    const String name = view.Name();
    if (name == String("success") || name == String("proceed") || name == String("compressed")) {
        reader.ExpectHeader();
    }
    return true;
}
