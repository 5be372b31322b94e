#pragma once

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "xmpp/XmppClientListener.h"

// A listener for tests and tools: writes every event as one line, the
// operation's name followed by its arguments (an XmlView as its text), e.g.
// "onXmppSrvResolved xmpp.example.org 5222". Any thread may call it; a test
// waits for an event with a bounded wait instead of sleeping.
class RecordingListener : public XmppClientListener {
  public:
    // Copies of the lines so far, in order.
    std::vector<String> Events() const;
    // Only the operation names, in order.
    std::vector<String> Names() const;
    // Waits up to timeoutMs for a line that starts with prefix; true when one
    // came (also before the call).
    bool WaitFor(const String& prefix, int timeoutMs) const;
    bool Has(const String& prefix) const;
    // Counts the lines that start with prefix.
    int Count(const String& prefix) const;
    void Clear();

    void onXmppError() override;
    void onXmppOpenConnection() override;
    void onXmppConnect() override;
    void onXmppReady() override;
    void onXmppAuthFailed() override;
    void onXmppRoster(XmlView iq) override;
    void onXmppPresence(XmlView presence) override;
    void onXmppSubscribe(const String& jid) override;
    void onXmppMessage(const String& from, const String& body) override;
    void onXmppComposeMessageStart(const String& from) override;
    void onXmppComposeMessageStop(const String& from) override;
    void onXmppClose() override;
    void onXmppRoomMessage(const String& from, const String& body, const String& stamp,
                           const String& subject) override;
    void onXmppMessageError(const String& from, const String& condition,
                            const String& text) override;
    void onXmppRoomPresence(XmlView presence) override;
    void onXmppMucList(const String& from, XmlView query) override;
    void onXmppRoomConfiguration(const String& from, XmlView x) override;
    void onXmppVCard(const String& from, XmlView vCard) override;
    void onXmppVCardError(const String& from, XmlView error) override;
    void onXmppVCardUpdateError(const String& from, XmlView error) override;
    void onXmppFileTransferOffer(const String& from, const String& id, XmlView si) override;
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override;
    void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) override;
    void onXmppIbbClose(const String& from, const String& id, XmlView close) override;
    void onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) override;
    void onXmppIbbOpened(const String& from, const String& id) override;
    void onXmppFileTransferError(const String& from, const String& id, XmlView error) override;
    void onXmppStreamHost(const String& from, const String& id, XmlView streamhost) override;
    void onXmppBytestreamProxy(const String& jid) override;
    void onXmppStreamHostUsed(const String& jid, const String& id) override;
    void onXmppStreamActivated(const String& from, const String& id) override;
    void onXmppStreamHostOffer(const String& from, const String& id, XmlView query) override;
    void onXmppJingleSession(XmlView iq) override;
    void onXmppGoogleTokenSuccess(const String& token) override;
    void onXmppMorvellinkMessage(const String& body, const String& from) override;
    void onXmppTransportError(const String& from, XmlView error) override;
    void onXmppErrorMessage(const String& from, const String& condition,
                            const String& text) override;
    void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& items) override;
    void onXmppDiscoItemsError(const String& from, XmlView error) override;
    void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& identities,
                         const std::map<String, String>& features) override;
    void onXmppDiscoInfoError(const String& from, XmlView error) override;
    void onXmppRegisterForm(const String& from, XmlView query) override;
    void onXmppRegisterFormError(const String& from, XmlView error) override;
    void onXmppRegisterSubmitError(const String& from, XmlView error) override;
    void onXmppExecuteCommandResult(const String& from, XmlView command) override;
    void onXmppExecuteCommandError(const String& from, XmlView error) override;
    void onXmppSearchForm(const String& from, XmlView query) override;
    void onXmppSearchFormError(const String& from, XmlView error) override;
    void onXmppSearchResult(const String& from, XmlView query) override;
    void onXmppSearchResultError(const String& from, XmlView error) override;
    void onXmppDiscoInfoQuery(const String& from, const String& id, const String& node) override;
    void onXmppFileTransferPeerInfo(const String& from, const String& id, XmlView query) override;
    void onXmppSharedStatus() override;
    void onXmppVersionRequest(const String& from, const String& id) override;
    void onXmppErrorUserCancel() override;
    void onXmppGoogleCaptcha(const String& captchaToken) override;
    void onXmppSrvResolved(const String& host, const String& port) override;
    void onXmppOpenConnectionFailed() override;
    void onXmppClientVersion(const String& from, const String& name, const String& version,
                             const String& os) override;
    void onXmppClientVersionError(const String& from, XmlView error) override;
    void onXmppRegisterSubmitOk(const String& from) override;
    void onXmppLastRequest(const String& from, const String& id) override;
    void onXmppMessageNotSent(const String& to, const String& body) override;
    void onXmppStanzaDropped(int count, const String& from) override;

  private:
    void Record(const char* name, std::initializer_list<String> args);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<String> events_;  // guarded by lock_
};
