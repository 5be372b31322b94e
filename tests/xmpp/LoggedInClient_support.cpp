/*
 * Brings an XmppClient to the logged-in state over a scripted server, so that tests can feed it
 * stanzas and read what it writes. The answers of a whole PLAIN login are queued first, in the
 * order the client asks, and only then does the client connect through a factory that shares the
 * transport. Once login is over, its output is marked as seen, and TakeSent returns what was added
 * since.
 */
#include "tests/xmpp/LoggedInClient_support.h"

#include "foundation/XmlElement.h"

void ScriptAliceLogin(ScriptedTransport& server) {
    server.SetEncrypted(true);
    server.SetBlockingReads(true);
    server.PushFeatures(
        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN"
        "</mechanism></mechanisms></stream:features>");
    server.PushAnswer("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    server.PushFeatures("<stream:features><bind/></stream:features>");
    server.PushAnswer(
        "<iq type='result' id='1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>"
        "Alice@Localhost/r</jid></bind></iq>");
    server.PushAnswer("<iq type='result' id='2'/>");
}

LoggedInClient::LoggedInClient(const char* accountType)
    : server(std::make_shared<ScriptedTransport>()), client(&listener) {
    ScriptAliceLogin(*server);
    client.SetTransportFactory(
        [this](const TransportSetup&) { return ScriptedTransport::Share(server); });
    client.SetSrvResolver([](const String&, String*, String*) { return -1; });
    client.Connect(accountType, "alice@localhost", "alicepw", "", "TCP", "127.0.0.1", "5222", "",
                   "", 1, 0, 0, "", "");
    // The ready event alone is not enough: once the connection thread is blocked in a read, its
    // login writes are done and can be counted into seen_.
    ready = listener.WaitFor("onXmppReady", 10000) && server->WaitUntilBlocked(10000);
    seen_ = server->Sent().size();
    listener.Clear();
}

LoggedInClient::~LoggedInClient() {
    client.Stop();
}

void LoggedInClient::Feed(const String& stanza) {
    XmlView view;
    view.Init(stanza.c_str(), 0, stanza.length());
    client.OnElement(view);
}

std::vector<String> LoggedInClient::TakeSent() {
    std::vector<String> all = server->Sent();
    std::vector<String> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())),
                              all.end());
    seen_ = all.size();
    return fresh;
}
