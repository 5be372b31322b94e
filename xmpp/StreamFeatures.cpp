#include "xmpp/StreamFeatures.h"

#include "foundation/StringUtil.h"

void StreamFeatures::Clear() {
    mechanisms_.clear();
    zlib_ = false;
    startTls_ = false;
    legacyAuth_ = false;
}

String StreamFeatures::MechanismList() const {
    String list;
    for (const String& name : mechanisms_) {
        list += (list.isEmpty() ? "" : "\n") + OutsideText(name, name.length());
    }
    return list;
}

void StreamFeatures::Read(XmlView features) {
    Clear();
    XmlView mechanisms = features.Child("mechanisms");
    XmlView item;
    while (!mechanisms.IsEmpty() && mechanisms.NextChild(item)) {
        mechanisms_.insert(item.Text());
    }
    XmlView compression = features.Child("compression");
    if (compression.Attribute("xmlns") == String("http://jabber.org/features/compress")) {
        while (compression.NextChild(item)) {
            if (item.Text() == String("zlib")) {
                zlib_ = true;
                break;
            }
        }
    }
    XmlView starttls = features.Child("starttls");
    startTls_ = starttls.Attribute("xmlns") == String("urn:ietf:params:xml:ns:xmpp-tls");
    legacyAuth_ =
        features.Child("auth").Attribute("xmlns") == String("http://jabber.org/features/iq-auth");
}
