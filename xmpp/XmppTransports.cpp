#include "xmpp/XmppTransports.h"

#include "net/DnsSrvResolver.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "xmpp/HttpBindTransport.h"
#include "xmpp/HttpRequestBindClient.h"
#include "xmpp/SocketTransport.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppSocketConnection.h"

std::unique_ptr<XmppTransport> MakeXmppTransport(const TransportSetup& setup) {
    if (setup.httpBinding) {
        return std::make_unique<HttpBindTransport>(
            setup.accountType, Endpoints::Get("HttpBindEndpoint"),
            [] { return std::make_unique<HttpRequestBindClient>(); });
    }
    return std::make_unique<SocketTransport>(std::make_unique<XmppSocketConnection>());
}

int ResolveXmppServer(const String& domain, String* host, String* port) {
    return ResolveXmppSrv(domain, host, port);
}

String PostXmppForm(const String& url, const String& body) {
    return HttpPostForm(url, body, "POST");
}
