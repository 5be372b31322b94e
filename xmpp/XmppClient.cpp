#include "xmpp/XmppClient.h"

XmppClient::XmppClient(XmppClientListener* listener) : XmppSession(listener) {}

// No dispatch may run on the fields while they go.
XmppClient::~XmppClient() {
    StopAndWait();
}
