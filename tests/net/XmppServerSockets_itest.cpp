// The stream and SOCKS5 sockets against real XMPP servers on loopback:
// STARTTLS on the client port, TLS from the first byte on the TLS port, the
// servers' SOCKS5 bytestream proxy, and no secret in the remote log.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/Socks5Socket.h"
#include "net/ZConnection.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/LogCollector_support.h"
#include "tests/net/RawXmpp_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Text(const std::string& text) {
    return String(text.c_str());
}

String PortOf(const PeerServer& server, const char* key) {
    return Text(std::to_string(server.port(key)));
}

class XmppServerTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    }
    void TearDown() override { TlsTrust::SetExtraTrustFile(""); }

    PeerServer server{GetParam()};
};

TEST_P(XmppServerTest, StartTlsOnTheClientPortAndTlsFromTheFirstByte) {
    XmppSocket starttls;
    ASSERT_EQ(0, starttls.Connect("localhost", PortOf(server, "c2s_port"), 0));
    EXPECT_TRUE(StartTlsByHand(starttls));
    starttls.Close();

    XmppSocket direct;
    ASSERT_EQ(0, direct.Connect("localhost", PortOf(server, "tls_port"), 1));
    std::string features = OpenStream(direct);
    EXPECT_NE(std::string::npos, features.find("<mechanisms")) << features;
    EXPECT_EQ(std::string::npos, features.find("<starttls")) << features;
    direct.Close();
}

TEST_P(XmppServerTest, AServerNotProvenByATrustedAuthorityIsRefused) {
    TlsTrust::SetExtraTrustFile("");
    XmppSocket direct;
    EXPECT_EQ(-1, direct.Connect("localhost", PortOf(server, "tls_port"), 1));

    XmppSocket starttls;
    ASSERT_EQ(0, starttls.Connect("localhost", PortOf(server, "c2s_port"), 0));
    EXPECT_FALSE(StartTlsByHand(starttls));
    // Nothing more leaves the refused connection.
    EXPECT_EQ(-1, WriteText(starttls, "<auth/>"));
}

// Both parties of a transfer connect to the proxy with the same stream
// address; alice, logged in, activates the stream; then bytes cross in both
// directions, and the file ends with the end of the sender's stream: the
// receiver reads to that end and has every byte (a proxy may hold back the
// last bytes for as long as the sender keeps its side open). alice's
// password must not reach the remote log on the way.
TEST_P(XmppServerTest, Socks5StreamThroughTheServersProxy) {
    std::unique_ptr<LogCollector> collector;
    if (TheZConnection == nullptr) {
        collector = std::make_unique<LogCollector>();
        SetRemoteLogEnabled(1);
    }
    XmppSocket session;
    ASSERT_EQ(0, session.Connect("localhost", PortOf(server, "c2s_port"), 0));
    ASSERT_TRUE(StartTlsByHand(session));
    std::string alice = LoginPlain(session, "alice", "alicepw", "transfer");
    ASSERT_FALSE(alice.empty());

    const String sid = "itest-stream-1";
    const String target = "bob@localhost/receiver";
    const String proxyHost = "127.0.0.1";
    const String proxyPort = PortOf(server, "proxy_port");
    Socks5Socket receiver;
    ASSERT_EQ(0, receiver.ConnectSOCKS5(proxyHost, proxyPort, sid, Text(alice), target));
    Socks5Socket sender;
    ASSERT_EQ(0, sender.ConnectSOCKS5(proxyHost, proxyPort, sid, Text(alice), target));

    std::string answer =
        Exchange(session,
                 "<iq type='set' id='act1' to='proxy.localhost'><query "
                 "xmlns='http://jabber.org/protocol/bytestreams' sid='" +
                     sid.bytes() + "'><activate>" + target.bytes() + "</activate></query></iq>",
                 "act1");
    bool activated = answer.find("type='result'") != std::string::npos ||
                     answer.find("type=\"result\"") != std::string::npos;
    ASSERT_TRUE(activated) << answer;

    ASSERT_EQ(5, WriteText(receiver, "ready"));
    EXPECT_EQ("ready", ReadUntil(sender, "ready"));

    std::string file(100000, '\0');
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<char>(i * 7 % 251);
    }
    // The receiver reads to the stream's end while the sender writes, as a
    // transfer does.
    auto toTheEnd = [](const std::string&) { return false; };
    std::string received;
    std::thread reading([&] { received = ReadUntilDone(receiver, toTheEnd); });
    for (size_t at = 0; at < file.size(); at += 2048) {
        std::string chunk = file.substr(at, 2048);
        EXPECT_EQ(static_cast<int>(chunk.size()), WriteText(sender, chunk));
    }
    EXPECT_EQ(0, sender.EndStream());
    reading.join();
    EXPECT_TRUE(received == file) << received.size();
    // The proxy passes the end on and closes the sender's side too.
    EXPECT_EQ("", ReadUntilDone(sender, toTheEnd));
    receiver.Close();
    sender.Close();
    WriteText(session, "</stream:stream>");
    session.Close();

    if (collector != nullptr) {
        const std::vector<std::string>& lines = collector->Drain();
        EXPECT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_EQ(std::string::npos, line.find("alicepw")) << line;
            EXPECT_EQ(std::string::npos, line.find("AGFsaWNlAGFsaWNlcHc=")) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, XmppServerTest, ::testing::Values("ejabberd", "prosody"));

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
