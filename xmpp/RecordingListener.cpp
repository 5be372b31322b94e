#include "xmpp/RecordingListener.h"

#include <chrono>

namespace {

String Text(XmlView view) {
    return view.ToString();
}

String Text(bool flag) {
    return flag ? String("true") : String("false");
}

}  // namespace

void RecordingListener::Record(const char* name, std::initializer_list<String> args) {
    String line(name);
    for (const String& a : args) {
        line += " ";
        line += a;
    }
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(line);
    changed_.notify_all();
}

std::vector<String> RecordingListener::Events() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

std::vector<String> RecordingListener::Names() const {
    std::vector<String> names;
    for (const String& e : Events()) {
        int blank = e.indexOf(" ");
        names.push_back(blank < 0 ? e : e.substring(0, blank));
    }
    return names;
}

int RecordingListener::Count(const String& prefix) const {
    int n = 0;
    for (const String& e : Events()) {
        n += e.startsWith(prefix) ? 1 : 0;
    }
    return n;
}

bool RecordingListener::Has(const String& prefix) const {
    return Count(prefix) > 0;
}

bool RecordingListener::WaitFor(const String& prefix, int timeoutMs) const {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        for (const String& e : events_) {
            if (e.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    });
}

void RecordingListener::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
}

void RecordingListener::onXmppError() {
    Record("onXmppError", {});
}

void RecordingListener::onXmppOpenConnection() {
    Record("onXmppOpenConnection", {});
}

void RecordingListener::onXmppConnect() {
    Record("onXmppConnect", {});
}

void RecordingListener::onXmppReady() {
    Record("onXmppReady", {});
}

void RecordingListener::onXmppAuthFailed() {
    Record("onXmppAuthFailed", {});
}

void RecordingListener::onXmppRoster(XmlView iq) {
    Record("onXmppRoster", {Text(iq)});
}

void RecordingListener::onXmppPresence(XmlView presence) {
    Record("onXmppPresence", {Text(presence)});
}

void RecordingListener::onXmppSubscribe(const String& jid) {
    Record("onXmppSubscribe", {jid});
}

void RecordingListener::onXmppMessage(const String& from, const String& body) {
    Record("onXmppMessage", {from, body});
}

void RecordingListener::onXmppComposeMessageStart(const String& from) {
    Record("onXmppComposeMessageStart", {from});
}

void RecordingListener::onXmppComposeMessageStop(const String& from) {
    Record("onXmppComposeMessageStop", {from});
}

void RecordingListener::onXmppClose() {
    Record("onXmppClose", {});
}

void RecordingListener::onXmppRoomMessage(const String& from, const String& body,
                                          const String& stamp, const String& subject) {
    Record("onXmppRoomMessage", {from, body, stamp, subject});
}

void RecordingListener::onXmppMessageError(const String& from, const String& condition,
                                           const String& text) {
    Record("onXmppMessageError", {from, condition, text});
}

void RecordingListener::onXmppRoomPresence(XmlView presence) {
    Record("onXmppRoomPresence", {Text(presence)});
}

void RecordingListener::onXmppMucList(const String& from, XmlView query) {
    Record("onXmppMucList", {from, Text(query)});
}

void RecordingListener::onXmppRoomConfiguration(const String& from, XmlView x) {
    Record("onXmppRoomConfiguration", {from, Text(x)});
}

void RecordingListener::onXmppVCard(const String& from, XmlView vCard) {
    Record("onXmppVCard", {from, Text(vCard)});
}

void RecordingListener::onXmppVCardError(const String& from, XmlView error) {
    Record("onXmppVCardError", {from, Text(error)});
}

void RecordingListener::onXmppVCardUpdateError(const String& from, XmlView error) {
    Record("onXmppVCardUpdateError", {from, Text(error)});
}

void RecordingListener::onXmppFileTransferOffer(const String& from, const String& id, XmlView si) {
    Record("onXmppFileTransferOffer", {from, id, Text(si)});
}

void RecordingListener::onXmppIbbOpen(const String& from, const String& id, XmlView open) {
    Record("onXmppIbbOpen", {from, id, Text(open)});
}

void RecordingListener::onXmppIbbData(const String& from, const String& id, XmlView data,
                                      bool inIq) {
    Record("onXmppIbbData", {from, id, Text(data), Text(inIq)});
}

void RecordingListener::onXmppIbbClose(const String& from, const String& id, XmlView close) {
    Record("onXmppIbbClose", {from, id, Text(close)});
}

void RecordingListener::onXmppFileTransferAccepted(const String& from, const String& id,
                                                   XmlView si) {
    Record("onXmppFileTransferAccepted", {from, id, Text(si)});
}

void RecordingListener::onXmppIbbOpened(const String& from, const String& id) {
    Record("onXmppIbbOpened", {from, id});
}

void RecordingListener::onXmppFileTransferError(const String& from, const String& id,
                                                XmlView error) {
    Record("onXmppFileTransferError", {from, id, Text(error)});
}

void RecordingListener::onXmppStreamHost(const String& from, const String& id, XmlView streamhost) {
    Record("onXmppStreamHost", {from, id, Text(streamhost)});
}

void RecordingListener::onXmppBytestreamProxy(const String& jid) {
    Record("onXmppBytestreamProxy", {jid});
}

void RecordingListener::onXmppStreamHostUsed(const String& jid, const String& id) {
    Record("onXmppStreamHostUsed", {jid, id});
}

void RecordingListener::onXmppStreamActivated(const String& from, const String& id) {
    Record("onXmppStreamActivated", {from, id});
}

void RecordingListener::onXmppStreamHostOffer(const String& from, const String& id, XmlView query) {
    Record("onXmppStreamHostOffer", {from, id, Text(query)});
}

void RecordingListener::onXmppJingleSession(XmlView iq) {
    Record("onXmppJingleSession", {Text(iq)});
}

void RecordingListener::onXmppGoogleTokenSuccess(const String& token) {
    Record("onXmppGoogleTokenSuccess", {token});
}

void RecordingListener::onXmppMorvellinkMessage(const String& body, const String& from) {
    Record("onXmppMorvellinkMessage", {body, from});
}

void RecordingListener::onXmppTransportError(const String& from, XmlView error) {
    Record("onXmppTransportError", {from, Text(error)});
}

void RecordingListener::onXmppErrorMessage(const String& from, const String& condition,
                                           const String& text) {
    Record("onXmppErrorMessage", {from, condition, text});
}

void RecordingListener::onXmppDiscoItems(const String& from, const std::vector<DiscoItem>&) {
    Record("onXmppDiscoItems", {from});
}

void RecordingListener::onXmppDiscoItemsError(const String& from, XmlView error) {
    Record("onXmppDiscoItemsError", {from, Text(error)});
}

void RecordingListener::onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>&,
                                        const std::map<String, String>&) {
    Record("onXmppDiscoInfo", {from});
}

void RecordingListener::onXmppDiscoInfoError(const String& from, XmlView error) {
    Record("onXmppDiscoInfoError", {from, Text(error)});
}

void RecordingListener::onXmppRegisterForm(const String& from, XmlView query) {
    Record("onXmppRegisterForm", {from, Text(query)});
}

void RecordingListener::onXmppRegisterFormError(const String& from, XmlView error) {
    Record("onXmppRegisterFormError", {from, Text(error)});
}

void RecordingListener::onXmppRegisterSubmitError(const String& from, XmlView error) {
    Record("onXmppRegisterSubmitError", {from, Text(error)});
}

void RecordingListener::onXmppExecuteCommandResult(const String& from, XmlView command) {
    Record("onXmppExecuteCommandResult", {from, Text(command)});
}

void RecordingListener::onXmppExecuteCommandError(const String& from, XmlView error) {
    Record("onXmppExecuteCommandError", {from, Text(error)});
}

void RecordingListener::onXmppSearchForm(const String& from, XmlView query) {
    Record("onXmppSearchForm", {from, Text(query)});
}

void RecordingListener::onXmppSearchFormError(const String& from, XmlView error) {
    Record("onXmppSearchFormError", {from, Text(error)});
}

void RecordingListener::onXmppSearchResult(const String& from, XmlView query) {
    Record("onXmppSearchResult", {from, Text(query)});
}

void RecordingListener::onXmppSearchResultError(const String& from, XmlView error) {
    Record("onXmppSearchResultError", {from, Text(error)});
}

void RecordingListener::onXmppDiscoInfoQuery(const String& from, const String& id,
                                             const String& node) {
    Record("onXmppDiscoInfoQuery", {from, id, node});
}

void RecordingListener::onXmppFileTransferPeerInfo(const String& from, const String& id,
                                                   XmlView query) {
    Record("onXmppFileTransferPeerInfo", {from, id, Text(query)});
}

void RecordingListener::onXmppSharedStatus() {
    Record("onXmppSharedStatus", {});
}

void RecordingListener::onXmppVersionRequest(const String& from, const String& id) {
    Record("onXmppVersionRequest", {from, id});
}

void RecordingListener::onXmppErrorUserCancel() {
    Record("onXmppErrorUserCancel", {});
}

void RecordingListener::onXmppGoogleCaptcha(const String& captchaToken) {
    Record("onXmppGoogleCaptcha", {captchaToken});
}

void RecordingListener::onXmppSrvResolved(const String& host, const String& port) {
    Record("onXmppSrvResolved", {host, port});
}

void RecordingListener::onXmppOpenConnectionFailed() {
    Record("onXmppOpenConnectionFailed", {});
}

void RecordingListener::onXmppClientVersion(const String& from, const String& name,
                                            const String& version, const String& os) {
    Record("onXmppClientVersion", {from, name, version, os});
}

void RecordingListener::onXmppClientVersionError(const String& from, XmlView error) {
    Record("onXmppClientVersionError", {from, Text(error)});
}

void RecordingListener::onXmppRegisterSubmitOk(const String& from) {
    Record("onXmppRegisterSubmitOk", {from});
}

void RecordingListener::onXmppLastRequest(const String& from, const String& id) {
    Record("onXmppLastRequest", {from, id});
}
void RecordingListener::onXmppMessageNotSent(const String& to, const String& body) {
    Record("onXmppMessageNotSent", {to, body});
}
void RecordingListener::onXmppStanzaDropped(int count, const String& from) {
    Record("onXmppStanzaDropped", {String() + count, from});
}
