#include "xmpp/StreamFeatures.h"

#include "foundation/StringUtil.h"
#include "xmpp/Namespaces.h"

namespace {

const char* const kCompressFeature = "http://jabber.org/features/compress";

}  // namespace

void StreamFeatures::Clear() {
    mechanisms_.clear();
    zlib_ = false;
    startTls_ = false;
    legacyAuth_ = false;
    rosterVersioning_ = false;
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
    XmlView mechanisms = features.Child("mechanisms", kSaslNamespace);
    XmlView item;
    while (!mechanisms.IsEmpty() && mechanisms.NextChild(item)) {
        if (item.Is("mechanism", kSaslNamespace)) {
            mechanisms_.insert(item.Text());
        }
    }
    XmlView compression = features.Child("compression", kCompressFeature);
    while (!compression.IsEmpty() && compression.NextChild(item)) {
        if (item.Is("method", kCompressFeature) && item.Text() == String("zlib")) {
            zlib_ = true;
            break;
        }
    }
    startTls_ = !features.Child("starttls", "urn:ietf:params:xml:ns:xmpp-tls").IsEmpty();
    legacyAuth_ = !features.Child("auth", "http://jabber.org/features/iq-auth").IsEmpty();
    rosterVersioning_ = !features.Child("ver", "urn:xmpp:features:rosterver").IsEmpty();
}
