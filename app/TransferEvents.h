#pragma once

#include "foundation/String.h"
#include "foundation/XmlView.h"

// The file transfer's part of the client's events: the peer's stream
// requests and the answers to our own, handled where they arrive, on the
// connection thread, because in-band data must be written in order and at
// once. The stubs hand them on while they live.
class TransferEvents {
  public:
    virtual ~TransferEvents() = default;
    virtual void onXmppIbbOpen(const String& from, const String& id, XmlView open) = 0;
    virtual void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) = 0;
    virtual void onXmppIbbClose(const String& from, const String& id, XmlView close) = 0;
    virtual void onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) = 0;
    virtual void onXmppIbbOpened(const String& from, const String& id) = 0;
    virtual void onXmppFileTransferError(const String& from, const String& id, XmlView error) = 0;
    virtual void onXmppStreamHost(const String& from, const String& id, XmlView streamhost) = 0;
    virtual void onXmppBytestreamProxy(const String& jid) = 0;
    virtual void onXmppStreamHostUsed(const String& jid, const String& id) = 0;
    virtual void onXmppStreamActivated(const String& from, const String& id) = 0;
    virtual void onXmppStreamHostOffer(const String& from, const String& id, XmlView query) = 0;
    virtual void onXmppFileTransferPeerInfo(const String& from, const String& id,
                                            XmlView query) = 0;
};
