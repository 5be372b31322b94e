/*
 * Passes the recording and dropping of awaited answers, by stanza id or by owner, straight to
 * pendingRequests without taking stateLock.
 */
#include "xmpp/XmppClient.h"

void XmppClient::RecordPending(const String& id, int32_t kind, const String& to,
                               const String& owner) {
    pendingRequests.Record(id, kind, to, owner);
}

void XmppClient::ForgetPending(const String& id) {
    pendingRequests.Forget(id);
}

void XmppClient::ForgetPendingOwner(const String& owner) {
    pendingRequests.ForgetOwner(owner);
}
