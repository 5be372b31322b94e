#pragma once

#include <map>
#include <vector>

#include "foundation/String.h"
#include "foundation/XmlView.h"

struct DiscoItem;

// Everything the XMPP client has to tell the application, one operation per
// event, in a fixed order. The session and the dispatcher call them on the
// connection thread, one at a time; the error operations (onXmppError,
// onXmppAuthFailed, onXmppErrorUserCancel, onXmppGoogleCaptcha) also on a
// thread whose send failed. An XmlView argument points into the stanza being
// handled and is valid only during the call; copy it (XmlElement) to keep it.
// A missing attribute or text arrives as the empty String.
class XmppClientListener {
  public:
    virtual ~XmppClientListener() = default;

    virtual void onXmppError() = 0;
    virtual void onXmppOpenConnection() = 0;
    virtual void onXmppConnect() = 0;
    virtual void onXmppReady() = 0;
    virtual void onXmppAuthFailed() = 0;
    virtual void onXmppRoster(XmlView iq) = 0;
    virtual void onXmppPresence(XmlView presence) = 0;
    virtual void onXmppSubscribe(const String& jid) = 0;
    virtual void onXmppMessage(const String& from, const String& body) = 0;
    virtual void onXmppComposeMessageStart(const String& from) = 0;
    virtual void onXmppComposeMessageStop(const String& from) = 0;
    virtual void onXmppClose() = 0;
    virtual void onXmppRoomMessage(const String& from, const String& body, const String& stamp,
                                   const String& subject) = 0;
    // A presence refused (a room join): the condition as for an error message.
    virtual void onXmppMessageError(const String& from, const String& condition,
                                    const String& text) = 0;
    virtual void onXmppRoomPresence(XmlView presence) = 0;
    virtual void onXmppMucList(const String& from, XmlView query) = 0;
    virtual void onXmppRoomConfiguration(const String& from, XmlView x) = 0;
    virtual void onXmppVCard(const String& from, XmlView vCard) = 0;
    virtual void onXmppVCardError(const String& from, XmlView error) = 0;
    virtual void onXmppVCardUpdateError(const String& from, XmlView error) = 0;
    virtual void onXmppFileTransferOffer(const String& from, const String& id, XmlView si) = 0;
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
    virtual void onXmppJingleSession(XmlView iq) = 0;
    virtual void onXmppGoogleTokenSuccess(const String& token) = 0;
    virtual void onXmppMorvellinkMessage(const String& body, const String& from) = 0;
    virtual void onXmppTransportError(const String& from, XmlView error) = 0;
    virtual void onXmppErrorMessage(const String& from, const String& condition,
                                    const String& text) = 0;
    virtual void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) = 0;
    virtual void onXmppDiscoItemsError(const String& from, XmlView error) = 0;
    virtual void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                                 const std::map<String, String>& features) = 0;
    virtual void onXmppDiscoInfoError(const String& from, XmlView error) = 0;
    virtual void onXmppRegisterForm(const String& from, XmlView query) = 0;
    virtual void onXmppRegisterFormError(const String& from, XmlView error) = 0;
    virtual void onXmppRegisterSubmitError(const String& from, XmlView error) = 0;
    virtual void onXmppExecuteCommandResult(const String& from, XmlView command) = 0;
    virtual void onXmppExecuteCommandError(const String& from, XmlView error) = 0;
    virtual void onXmppSearchForm(const String& from, XmlView query) = 0;
    virtual void onXmppSearchFormError(const String& from, XmlView error) = 0;
    virtual void onXmppSearchResult(const String& from, XmlView query) = 0;
    virtual void onXmppSearchResultError(const String& from, XmlView error) = 0;
    // node: the query's "node" attribute (empty without one), which the
    // answer echoes.
    virtual void onXmppDiscoInfoQuery(const String& from, const String& id, const String& node) = 0;
    virtual void onXmppFileTransferPeerInfo(const String& from, const String& id,
                                            XmlView query) = 0;
    virtual void onXmppSharedStatus() = 0;
    virtual void onXmppVersionRequest(const String& from, const String& id) = 0;
    virtual void onXmppErrorUserCancel() = 0;
    virtual void onXmppGoogleCaptcha(const String& captchaToken) = 0;
    virtual void onXmppSrvResolved(const String& host, const String& port) = 0;
    virtual void onXmppOpenConnectionFailed() = 0;
    virtual void onXmppClientVersion(const String& from, const String& name, const String& version,
                                     const String& os) = 0;
    virtual void onXmppClientVersionError(const String& from, XmlView error) = 0;
    virtual void onXmppRegisterSubmitOk(const String& from) = 0;
    virtual void onXmppLastRequest(const String& from, const String& id) = 0;
    // A chat message that a send took but that never went out, because the
    // connection failed first (HTTP binding queues other threads' stanzas);
    // on the connection thread, after onXmppClose and before the error.
    virtual void onXmppMessageNotSent(const String& /*to*/, const String& /*body*/) {}
    // count stanzas over the stream reader's limit were dropped, the last
    // one from the sender given (empty when unknown), and the stream goes
    // on after them.
    virtual void onXmppStanzaDropped(int /*count*/, const String& /*from*/) {}
};
