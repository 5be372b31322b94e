#pragma once

#include "xmpp/XmppClientListener.h"

// A listener that hears nothing: what a connection thread that is being
// stopped talks to, so that nothing it still has to say reaches the
// application after the application moved on.
class NullXmppClientListener : public XmppClientListener {
  public:
    void onXmppError() override {}
    void onXmppOpenConnection() override {}
    void onXmppConnect() override {}
    void onXmppReady() override {}
    void onXmppAuthFailed() override {}
    void onXmppRoster(XmlView) override {}
    void onXmppPresence(XmlView) override {}
    void onXmppSubscribe(const String&) override {}
    void onXmppMessage(const String&, const String&) override {}
    void onXmppComposeMessageStart(const String&) override {}
    void onXmppComposeMessageStop(const String&) override {}
    void onXmppClose() override {}
    void onXmppRoomMessage(const String&, const String&, const String&, const String&) override {}
    void onXmppMessageError(const String&, const String&, const String&) override {}
    void onXmppRoomPresence(XmlView) override {}
    void onXmppMucList(const String&, XmlView) override {}
    void onXmppRoomConfiguration(const String&, XmlView) override {}
    void onXmppVCard(const String&, XmlView) override {}
    void onXmppVCardError(const String&, XmlView) override {}
    void onXmppVCardUpdateError(const String&, XmlView) override {}
    void onXmppFileTransferOffer(const String&, const String&, XmlView) override {}
    void onXmppIbbOpen(const String&, const String&, XmlView) override {}
    void onXmppIbbData(const String&, const String&, XmlView, bool) override {}
    void onXmppIbbClose(const String&, const String&, XmlView) override {}
    void onXmppFileTransferAccepted(const String&, const String&, XmlView) override {}
    void onXmppIbbOpened(const String&, const String&) override {}
    void onXmppFileTransferError(const String&, const String&, XmlView) override {}
    void onXmppStreamHost(const String&, const String&, XmlView) override {}
    void onXmppBytestreamProxy(const String&) override {}
    void onXmppStreamHostUsed(const String&, const String&) override {}
    void onXmppStreamActivated(const String&, const String&) override {}
    void onXmppStreamHostOffer(const String&, const String&, XmlView) override {}
    void onXmppJingleSession(XmlView) override {}
    void onXmppGoogleTokenSuccess(const String&) override {}
    void onXmppMorvellinkMessage(const String&, const String&) override {}
    void onXmppTransportError(const String&, XmlView) override {}
    void onXmppErrorMessage(const String&, const String&, const String&) override {}
    void onXmppDiscoItems(const String&, const std::vector<DiscoItem>&) override {}
    void onXmppDiscoItemsError(const String&, XmlView) override {}
    void onXmppDiscoInfo(const String&, const std::vector<DiscoItem>&,
                         const std::map<String, String>&) override {}
    void onXmppDiscoInfoError(const String&, XmlView) override {}
    void onXmppRegisterForm(const String&, XmlView) override {}
    void onXmppRegisterFormError(const String&, XmlView) override {}
    void onXmppRegisterSubmitError(const String&, XmlView) override {}
    void onXmppExecuteCommandResult(const String&, XmlView) override {}
    void onXmppExecuteCommandError(const String&, XmlView) override {}
    void onXmppSearchForm(const String&, XmlView) override {}
    void onXmppSearchFormError(const String&, XmlView) override {}
    void onXmppSearchResult(const String&, XmlView) override {}
    void onXmppSearchResultError(const String&, XmlView) override {}
    void onXmppDiscoInfoQuery(const String&, const String&, const String&) override {}
    void onXmppFileTransferPeerInfo(const String&, const String&, XmlView) override {}
    void onXmppSharedStatus() override {}
    void onXmppVersionRequest(const String&, const String&) override {}
    void onXmppErrorUserCancel() override {}
    void onXmppGoogleCaptcha(const String&) override {}
    void onXmppSrvResolved(const String&, const String&) override {}
    void onXmppOpenConnectionFailed() override {}
    void onXmppClientVersion(const String&, const String&, const String&, const String&) override {}
    void onXmppClientVersionError(const String&, XmlView) override {}
    void onXmppRegisterSubmitOk(const String&) override {}
    void onXmppLastRequest(const String&, const String&) override {}
};
