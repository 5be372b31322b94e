#include "xmpp/XmppTransports.h"

#include "xmpp/XmppSession.h"

std::unique_ptr<XmppTransport> MakeXmppTransport(const TransportSetup& setup) {
    return nullptr;
}

int ResolveXmppServer(const String& domain, String* host, String* port) {
    *host = String();
    *port = String();
    return -1;
}

String PostXmppForm(const String& url, const String& body) {
    return String();
}
