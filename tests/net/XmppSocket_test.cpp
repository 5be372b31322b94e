// support: platform/NetTestPeers
#include "net/XmppSocket.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/FakeDataBearer.h"
#include "net/ZConnection.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/ZlibStream.h"
#include "tests/net/RawXmpp_support.h"
#include "tests/platform/NetTestPeers.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Stops at the first 0 or negative Read, so a lost connection gives a short string that fails the
// caller's comparison. It may return more than count bytes, because the last Read takes whatever
// has come, up to 246 bytes.
std::string ReadText(XmppSocket& socket, size_t count) {
    std::string got;
    uint8_t buffer[256];
    while (got.size() < count) {
        // Reading at offset 10 makes every use of this helper check that Read honours its offset:
        // data written at 0 would be missed by the append below.
        int n = socket.Read(buffer, 10, sizeof buffer - 10);
        if (n <= 0) {
            break;
        }
        got.append(reinterpret_cast<char*>(buffer) + 10, static_cast<size_t>(n));
    }
    return got;
}

class XmppSocketTest : public ::testing::Test {
  protected:
    // The trust file is a process-wide setting, so TearDown must clear it again. The recheck flag
    // makes the next Connect ask this test's bearer, even if an earlier test left the program's
    // connection up.
    void SetUp() override {
        TlsTrust::SetExtraTrustFile(TestCertificates::Get().caFile);
        // The program's connection comes up through the fake bearer.
        ConnectionRecheck.store(1);
    }
    void TearDown() override { TlsTrust::SetExtraTrustFile(""); }

    String Port() const { return String(std::to_string(listener.port()).c_str()); }

    FakeDataBearer bearer;
    LoopbackListener listener;
};

// Close and Abort have no result to check; here they only have to return on a socket that never
// connected.
TEST_F(XmppSocketTest, WithoutAConnectionEverythingFails) {
    XmppSocket socket;
    uint8_t buffer[8];
    EXPECT_EQ(-1, socket.Read(buffer, 0, sizeof buffer));
    EXPECT_EQ(-1, socket.Write(buffer, 0, sizeof buffer));
    EXPECT_EQ(-1, socket.StartTLS());
    EXPECT_EQ(-1, socket.StartCompression());
    socket.Close();
    socket.Abort();
}

// The listener is ready the whole time, so the first failure can only come from the data
// connection. The flag stays 1 after it, which makes the second Connect ask the bearer again;
// success clears it.
TEST_F(XmppSocketTest, ConnectFailsWhenTheDataConnectionDoesNotComeUp) {
    bearer.up = false;
    XmppSocket socket;
    EXPECT_EQ(-1, socket.Connect("127.0.0.1", Port(), 0));
    EXPECT_EQ(1, ConnectionRecheck.load());
    bearer.up = true;
    PeerThread peer([&] { PeerConnection server(listener.Accept()); });
    EXPECT_EQ(0, socket.Connect("127.0.0.1", Port(), 0));
    EXPECT_EQ(0, ConnectionRecheck.load());
}

TEST_F(XmppSocketTest, CarriesBytesAtAnOffsetBothWays) {
    std::string request;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        if (server.ReadExactly(&request, 5)) {
            server.Write("<stream/>");
        }
    });
    XmppSocket socket;
    ASSERT_EQ(0, socket.Connect("localhost", Port(), 0));
    const uint8_t data[] = "xxhello";
    EXPECT_EQ(5, socket.Write(data, 2, 5));
    EXPECT_EQ("<stream/>", ReadText(socket, 9));
    // The peer answers only after reading all five bytes, so request is filled once the reply is
    // here. It holds "hello" without the "xx", because the write started at offset 2.
    EXPECT_EQ("hello", request);
    uint8_t buffer[4];
    EXPECT_EQ(-1, socket.Read(buffer, 0, sizeof buffer));  // the peer has gone
}

TEST_F(XmppSocketTest, ASecondConnectClosesTheFirstConnection) {
    bool firstEnded = false;
    // Optional, so that reset() can join the peer before firstEnded is read.
    std::optional<PeerThread> peer;
    peer.emplace([&] {
        PeerConnection first(listener.Accept());
        PeerConnection second(listener.Accept());
        std::string rest;
        // The socket writes nothing, so this wait for one byte can only fail, and it does so when
        // the first connection ends.
        firstEnded = !first.ReadExactly(&rest, 1);
    });
    XmppSocket socket;
    ASSERT_EQ(0, socket.Connect("127.0.0.1", Port(), 0));
    ASSERT_EQ(0, socket.Connect("127.0.0.1", Port(), 0));
    socket.Close();
    peer.reset();  // joined: the first connection saw its end before the second closed
    EXPECT_TRUE(firstEnded);
}

TEST_F(XmppSocketTest, AbortEndsABlockedReadAndEveryLaterOne) {
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        server.Write("early");
        std::string rest;
        // Keeps the peer's side open until the socket closes. Without this wait the reader could
        // get its -1 from the peer leaving, and the test would prove nothing about Abort.
        server.ReadExactly(&rest, 1);
    });
    XmppSocket socket;
    ASSERT_EQ(0, socket.Connect("127.0.0.1", Port(), 0));
    EXPECT_EQ("early", ReadText(socket, 5));
    int result = 0;
    std::thread reader([&] {
        uint8_t buffer[16];
        result = socket.Read(buffer, 0, sizeof buffer);
    });
    // The reader may or may not be inside Read by now. Both orders must give -1, since Abort also
    // holds for reads that start after it.
    socket.Abort();
    reader.join();
    EXPECT_EQ(-1, result);
    uint8_t buffer[16];
    EXPECT_EQ(-1, socket.Read(buffer, 0, sizeof buffer));
    socket.Close();
}

TEST_F(XmppSocketTest, TlsFromTheFirstByteChecksTheHostName) {
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        if (server.StartTls(TestCertificates::Get().good)) {
            server.Write("<secure/>");
        }
    });
    XmppSocket socket;
    // The last argument 1 asks for TLS at once. The host must be given as "localhost" here, as the
    // certificate is checked against that name.
    ASSERT_EQ(0, socket.Connect("localhost", Port(), 1));
    EXPECT_EQ("<secure/>", ReadText(socket, 9));
    socket.Close();

    LoopbackListener other;
    PeerThread wrong([&] {
        PeerConnection server(other.Accept());
        server.StartTls(TestCertificates::Get().wrongHost);
    });
    EXPECT_EQ(-1, socket.Connect("localhost", String(std::to_string(other.port()).c_str()), 1));
    // The reason is checked too, so that a refusal for an untrusted issuer could not pass for a
    // name mismatch.
    EXPECT_EQ(socket.LastCertificateRefusal(), CertificateRefusal::kOtherName);
    uint8_t buffer[4];
    // A refused handshake must leave the socket unconnected, so nothing can be written to the
    // server that failed the check.
    EXPECT_EQ(-1, socket.Write(buffer, 0, sizeof buffer));
}

// Several threads write compressed stanzas at once; they share one deflate
// stream, so the peer must be able to inflate every one of them whole.
TEST_F(XmppSocketTest, CompressedWritesFromSeveralThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kStanzas = 40;
    // Each stanza is 16 + 300 + 4 = 320 bytes, so 160 of them make 51200. This needs heads of
    // equal length: one digit for the thread, two for the stanza.
    const size_t total = kThreads * kStanzas *
                         std::string("<m t='0' i='00'>" + std::string(300, 'x') + "</m>").size();
    std::string inflated;
    bool corrupt = false;
    std::optional<PeerThread> peer;
    peer.emplace([&] {
        PeerConnection server(listener.Accept());
        Inflater inflater;
        uint8_t in[4096];
        uint8_t out[16384];
        while (inflated.size() < total && !corrupt) {
            int n = server.Read(in, sizeof in);
            if (n <= 0) {
                return;
            }
            inflater.Feed(in, static_cast<size_t>(n));
            // One network read can inflate to more than out holds, so this drains the inflater
            // until it gives 0; a negative result means the deflate stream is broken.
            for (int m; (m = inflater.Read(out, sizeof out)) != 0;) {
                if (m < 0) {
                    corrupt = true;
                    break;
                }
                inflated.append(reinterpret_cast<char*>(out), static_cast<size_t>(m));
            }
        }
    });
    XmppSocket socket;
    ASSERT_EQ(0, socket.Connect("127.0.0.1", Port(), 0));
    ASSERT_EQ(0, socket.StartCompression());
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&socket, t] {
            for (int i = 0; i < kStanzas; ++i) {
                char head[32];
                snprintf(head, sizeof head, "<m t='%d' i='%02d'>", t, i);
                WriteText(socket, head + std::string(300, 'x') + "</m>");
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    socket.Close();
    // Joins the peer, after which inflated and corrupt can be read without a lock.
    peer.reset();
    EXPECT_FALSE(corrupt);
    ASSERT_EQ(total, inflated.size());
    size_t at = 0;
    for (int n = 0; n < kThreads * kStanzas; ++n) {
        size_t end = inflated.find("</m>", at);
        ASSERT_NE(std::string::npos, end);
        // Skips the 16-byte head and compares the 300 bytes before "</m>". The stanzas may come in
        // any order between threads, so the heads are not compared; a stanza cut into by another
        // would fail here.
        EXPECT_EQ(std::string(300, 'x'), inflated.substr(at + 16, end - at - 16));
        at = end + 4;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
