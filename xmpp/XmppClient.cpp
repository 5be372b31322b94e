#include "xmpp/XmppClient.h"

XmppClient::XmppClient(XmppClientListener* listener) : XmppSession(listener) {}

// Stops the connection before the fields go, so no dispatch runs on them.
XmppClient::~XmppClient() {
    Stop();
}
