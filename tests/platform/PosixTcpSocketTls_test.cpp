/*
 * Tests the TLS side of PosixTcpSocket against real handshakes on loopback: data transfer, the
 * upgrade of a plain connection, refused certificates, sources of trust, time-outs and two-way
 * traffic. In each test a peer thread plays the server with a certificate from TestCertificates
 * while the test's own thread drives the client. Variables shared with a peer are declared before
 * it, so they outlive the join in its destructor. The client socket is declared after the peer and
 * is therefore destroyed first.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/PosixTcpSocket.h"
#include "platform/net/TlsTrust.h"
#include "tests/platform/NetTestPeers.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The extra trust file is set through a static function, not per socket, so it is set anew before
// and after each test to keep one test's choice from reaching the next. The listener is a member
// and so is new, with its own port, for each test.
class TlsTest : public ::testing::Test {
  protected:
    void SetUp() override { TlsTrust::SetExtraTrustFile(certs.caFile); }
    void TearDown() override { TlsTrust::SetExtraTrustFile(""); }

    // Connects a socket to the listener.
    void Connect(PosixTcpSocket& socket) {
        // A failed ASSERT leaves this helper only; the calling test carries on to its own checks.
        ASSERT_EQ(0, socket.Connect(kLoopback, listener.port(), kPeerWaitMs))
            << socket.LastErrorText();
    }

    const TestCertificates& certs = TestCertificates::Get();
    LoopbackListener listener;
};

TEST_F(TlsTest, TlsFromTheFirstByteCarriesBytesUntilThePeerEnds) {
    std::string request;
    PeerThread peer([&] {
        PeerConnection connection(listener.Accept());
        if (connection.StartTls(certs.good) && connection.ReadExactly(&request, 4)) {
            connection.Write("pong");
        }
    });
    PosixTcpSocket socket;
    Connect(socket);
    ASSERT_EQ(0, socket.StartTls("localhost", kPeerWaitMs)) << socket.LastErrorText();
    EXPECT_TRUE(socket.IsTls());
    EXPECT_EQ(4, SendText(socket, "ping"));
    EXPECT_EQ("pong", ReceiveAll(socket, 4));
    uint8_t byte;
    // The peer's connection is closed when its body returns, right after the pong, so the next
    // read must report the end of the stream.
    EXPECT_EQ(kNetClosed, socket.Receive(&byte, 1, kPeerWaitMs)) << socket.LastErrorText();
    EXPECT_EQ("ping", request);
}

TEST_F(TlsTest, TlsStartsAfterPlainBytesOnTheSameConnection) {
    std::string plain;
    std::string secret;
    PeerThread peer([&] {
        PeerConnection connection(listener.Accept());
        // The order is the protocol: ReadUntil stops exactly at the marker, the reply leaves in
        // plain text, and only then does the handshake read from the socket.
        if (connection.ReadUntil(&plain, "<starttls/>") && connection.Write("<proceed/>") &&
            connection.StartTls(certs.good) && connection.ReadExactly(&secret, 6)) {
            connection.Write("ok");
        }
    });
    PosixTcpSocket socket;
    Connect(socket);
    SendText(socket, "<starttls/>");
    // The reply is 10 bytes long. It must be taken in full before StartTls, or its remainder would
    // be read as part of the handshake.
    ASSERT_EQ("<proceed/>", ReceiveAll(socket, 10));
    // An address as peer name is matched against the certificate's IP entry, not its DNS entry.
    ASSERT_EQ(0, socket.StartTls("127.0.0.1", kPeerWaitMs)) << socket.LastErrorText();
    SendText(socket, "secret");
    EXPECT_EQ("ok", ReceiveAll(socket, 2));
    EXPECT_EQ("secret", secret);
}

// One row of the refusal table. The pair is a pointer to member, so the table names a certificate
// without copying it, and certs.*pair looks it up.
struct RefusalCase {
    const char* what;
    CertPair TestCertificates::*pair;
    const char* peerName;
    const char* reason;  // in LastErrorText
    CertificateRefusal refusal;
};

TEST_F(TlsTest, RefusesCertificatesThatDoNotProveThePeer) {
    const RefusalCase cases[] = {
        {"another host's name", &TestCertificates::wrongHost, "localhost", "hostname mismatch",
         CertificateRefusal::kOtherName},
        {"another address", &TestCertificates::good, "127.0.0.2", "IP address mismatch",
         CertificateRefusal::kOtherName},
        {"expired", &TestCertificates::expired, "localhost", "expired",
         CertificateRefusal::kExpired},
        {"not yet valid", &TestCertificates::notYetValid, "localhost", "not yet valid",
         CertificateRefusal::kNotYetValid},
        {"self-signed", &TestCertificates::selfSigned, "localhost", "self-signed",
         CertificateRefusal::kUntrusted},
        {"unknown authority", &TestCertificates::otherCa, "localhost", "local issuer",
         CertificateRefusal::kUntrusted},
    };
    for (const RefusalCase& test : cases) {
        SCOPED_TRACE(test.what);
        LoopbackListener server;
        bool serverDone = true;
        PeerThread peer([&] {
            PeerConnection connection(server.Accept());
            serverDone = connection.StartTls(certs.*test.pair);
        });
        PosixTcpSocket socket;
        ASSERT_EQ(0, socket.Connect(kLoopback, server.port(), kPeerWaitMs));
        EXPECT_EQ(kNetFailed, socket.StartTls(test.peerName, kPeerWaitMs));
        EXPECT_NE(std::string::npos, socket.LastErrorText().find(test.reason))
            << socket.LastErrorText();
        EXPECT_EQ(socket.LastCertificateRefusal(), test.refusal);
        EXPECT_FALSE(socket.IsTls());
        // Nothing meant for the secure channel may leave in plain text.
        EXPECT_EQ(kNetFailed, SendText(socket, "password"));
        socket.Close();
    }
}

TEST_F(TlsTest, TrustComesFromTheSystemStoreItsVariableOrTheExtraFile) {
    struct Case {
        const char* what;
        bool extraFile;
        bool environment;
        bool trusted;
    } cases[] = {
        {"system store only", false, false, false},
        {"SSL_CERT_FILE", false, true, true},
        {"extra file", true, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TlsTrust::SetExtraTrustFile(test.extraFile ? certs.caFile : "");
        // The variable is set before the handshake and removed at the end of the pass, so the
        // extra-file case that follows has to succeed without it.
        if (test.environment) {
            setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
        }
        LoopbackListener server;
        PeerThread peer([&] {
            PeerConnection connection(server.Accept());
            connection.StartTls(certs.good);
        });
        PosixTcpSocket socket;
        ASSERT_EQ(0, socket.Connect(kLoopback, server.port(), kPeerWaitMs));
        // EXPECT rather than ASSERT, so a wrong result still reaches the unsetenv below.
        EXPECT_EQ(test.trusted ? 0 : kNetFailed, socket.StartTls("localhost", kPeerWaitMs))
            << socket.LastErrorText();
        unsetenv("SSL_CERT_FILE");
        socket.Close();
    }
}

TEST_F(TlsTest, HandshakeWithASilentServerEndsAtItsTimeOut) {
    SilentPeer peer;
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, peer.port(), kPeerWaitMs));
    // The peer holds the connection for up to kPeerWaitMs, so an end after 50 ms can only come
    // from the client's own limit. It counts as a failure, with the cause in the text.
    EXPECT_EQ(kNetFailed, socket.StartTls("localhost", 50));
    EXPECT_NE(std::string::npos, socket.LastErrorText().find("timed out"));
}

// The server echoes everything; the client sends a megabyte while another
// thread receives it back. Neither direction may wait for the other, and as
// the server's 16 KiB records are read 8 KiB at a time, the last half record
// is only ever seen when a read takes what TLS holds before it waits.
TEST_F(TlsTest, ReceivingAndSendingThreadsDoNotBlockEachOther) {
    PeerThread peer([&] {
        PeerConnection connection(listener.Accept());
        if (!connection.StartTls(certs.good)) {
            return;
        }
        uint8_t buffer[16384];
        int n;
        // Runs until the client closes, a read fails or the echo can no longer be written.
        while ((n = connection.Read(buffer, sizeof buffer)) > 0 &&
               connection.Write(std::string(reinterpret_cast<char*>(buffer), n))) {
        }
    });
    PosixTcpSocket socket;
    Connect(socket);
    ASSERT_EQ(0, socket.StartTls("localhost", kPeerWaitMs)) << socket.LastErrorText();
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // 253 does not divide the record size, so a lost or swapped record shows: the first 16384
        // bytes start with 0, the next with 16384 % 253 = 192.
        data[i] = static_cast<char>(i % 253);
    }
    std::string echoed;
    std::mutex lock;
    std::condition_variable changed;
    bool received = false;
    std::thread reader([&] {
        // The receive is given -1 instead of a limit, so the bound comes from the wait_for below.
        echoed = ReceiveAll(socket, data.size(), -1);
        std::lock_guard<std::mutex> hold(lock);
        received = true;
        changed.notify_all();
    });
    EXPECT_EQ(static_cast<int>(data.size()), SendText(socket, data)) << socket.LastErrorText();
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a reader that finished before this wait began. On a time-out, Abort
        // releases the blocked receive so that the join can return.
        if (!changed.wait_for(hold, std::chrono::milliseconds(kPeerWaitMs),
                              [&] { return received; })) {
            ADD_FAILURE() << "the reader is stuck";
            socket.Abort();
        }
    }
    reader.join();
    EXPECT_TRUE(echoed == data) << echoed.size();
    // Ends the peer's echo loop, which its destructor then joins.
    socket.Close();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
