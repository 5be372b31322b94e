#include "xmpp/XmppTransport.h"

#include <cstdio>

#include "xmpp/Namespaces.h"

int XmppTransport::StreamErrorFailure(XmlView element) {
    if (!element.Is("error", kStreamsNamespace)) {
        return 0;
    }
    auto named = [&](const char* condition) {
        return !element.Child(condition, kStreamErrorsNamespace).IsEmpty();
    };
    if (named("conflict")) {
        return kSignedInElsewhere;
    }
    return named("host-unknown") || named("host-gone") ? kHostUnknown : -1;
}

int XmppTransport::ReadElement(XmlView& out) {
    const int err = ReadStanza(out);
    if (err != 0) {
        return err;
    }
    const int failure = StreamErrorFailure(out);
    if (failure != 0) {
        XmlView condition;
        out.ResetChildCursor();
        out.NextChild(condition);
        std::fprintf(stderr, "XmppTransport::ReadElement() the server ended the stream: %s\n",
                     condition.Name().toUtf8Bytes().c_str());
        out = XmlView();
    }
    return failure;
}
