// support: platform/NetTestPeers
#include "net/TCPSocket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/FakeDataBearer.h"
#include "net/ZConnection.h"
#include "platform/net/TlsTrust.h"
#include "platform/net/ZlibStream.h"
#include "tests/net/LogCollector_support.h"
#include "tests/platform/NetTestPeers.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The length bounds the copy, so bytes that an earlier, longer read left in the buffer stay out of
// the text, and a zero byte does not end it.
std::string Text(const Buffer& buffer) {
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length));
}

// The compressed stream is left open after the text: TheEndOfTheCompressedStreamEndsReading
// appends a final block of its own to this output. The deflater is the caller's because it holds
// the stream's state from one call to the next.
std::string Compress(Deflater& deflater, const std::string& text) {
    std::vector<uint8_t> out;
    deflater.Deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &out);
    return std::string(out.begin(), out.end());
}

// Text that compresses only a little, so it makes many compressed chunks.
std::string Noise(size_t size) {
    // The fixed seed gives the same text on every run, so the compressed sizes the tests compare
    // do not vary. With 26 equally likely letters a byte carries about 4.7 bits, so 3000 letters
    // cannot be expected to shrink much below 1760 bytes.
    std::mt19937 random(7);
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char>('a' + random() % 26));
    }
    return text;
}

class TCPSocketTest : public ::testing::Test {
  protected:
    // The certificate authority has to be in place before a socket starts a TLS handshake. A
    // failed ASSERT here keeps the test body from running on a connection that did not start.
    void SetUp() override {
        TlsTrust::SetExtraTrustFile(certs.caFile);
        ASSERT_EQ(0, connection.Start(NetworkGuid()));
        ASSERT_EQ(0, logged.Start(NetworkGuid()));
    }
    // The trust file is set through TlsTrust and not through an object of the fixture, so it is
    // replaced here instead of being left to the tests that follow in the same process.
    void TearDown() override { TlsTrust::SetExtraTrustFile(""); }

    // A socket to the listener, opened.
    std::unique_ptr<TCPSocket> Opened(const char* host = "127.0.0.1", int ssl = 0,
                                      const Buffer* peerName = nullptr,
                                      ZConnection* through = nullptr) {
        // A default argument cannot name a non-static member, so null stands for the fixture's own
        // connection.
        auto socket = std::make_unique<TCPSocket>(
            through != nullptr ? through : &connection, Buffer(host),
            Buffer(std::to_string(listener.port()).c_str()), ssl, peerName);
        // ASSERT needs a function that returns void, so a failed open is recorded but the socket
        // is still returned. Tests that cannot go on without it check its state themselves.
        EXPECT_EQ(2, socket->Open());
        return socket;
    }
    // Reads until count bytes came or a read gives nothing.
    std::string ReadSome(TCPSocket& socket, size_t count) {
        // TCP may split an answer over several reads, so the pieces are joined. The result may be
        // longer than count, since a read takes what has come, and it is shorter when a read times
        // out (0) or fails or meets the end (-1).
        std::string got;
        Buffer buffer(4096);
        while (got.size() < count && socket.Read(&buffer) > 0) {
            got += Text(buffer);
        }
        return got;
    }

    const TestCertificates& certs = TestCertificates::Get();
    // Members are destroyed in reverse order, so the collector and the bearer must stay above the
    // two connections to outlive them.
    LogCollector collector;
    FakeDataBearer bearer;
    ZConnection connection{0};  // counts only the sockets' traffic
    ZConnection logged{1};      // sends diagnostics to the collector
    LoopbackListener listener;
};

TEST_F(TCPSocketTest, PlainBytesFlowBothWaysAndCountOnTheWire) {
    // Declared before the peer thread, which writes to it, so that it is destroyed after the
    // thread object. The same order is kept wherever a peer fills a string of the test.
    std::string request;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        if (server.ReadExactly(&request, 5)) {
            server.Write("world!");
        }
    });
    auto socket = Opened();
    // The default is in microseconds, so a quiet peer holds a read for one second.
    EXPECT_EQ(1000000u, socket->readTimeoutUs.load());
    Buffer hello("hello");
    EXPECT_EQ(5, socket->Write(&hello));
    EXPECT_EQ("world!", ReadSome(*socket, 6));
    // The peer's orderly end is reported, so a read loop ends.
    Buffer buffer(16);
    EXPECT_EQ(-1, socket->Read(&buffer));
    // Comparing from this thread is sound because the peer filled the string before it sent the
    // answer read above.
    EXPECT_EQ("hello", request);
    EXPECT_EQ(5, connection.txWireSinceReset.load());
    EXPECT_EQ(6, connection.rxWireSinceReset.load());
    // Without TLS or compression the text and the wire bytes are the same, and they are counted as
    // wire traffic alone.
    EXPECT_EQ(0, connection.txPayloadSinceReset.load());
}

TEST_F(TCPSocketTest, AReadTimeOutGivesZeroAndSaysSo) {
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        std::string never;
        // The peer waits for a byte that is never sent. This keeps the connection open, so that
        // the read meets silence (0) and not the end of the stream (-1).
        server.ReadExactly(&never, 1);
    });
    auto socket = Opened("127.0.0.1", 0, nullptr, &logged);
    // One millisecond, set after the open so that it affects the read alone. The diagnostic
    // expected below repeats this number.
    socket->readTimeoutUs.store(1000);
    Buffer buffer(16);
    EXPECT_EQ(0, socket->Read(&buffer));
    EXPECT_TRUE(collector.WaitFor(
        "TCPSocket() Connecting to: 127.0.0.1:" + std::to_string(listener.port()) + "\n"));
    EXPECT_TRUE(collector.WaitFor("TCPSocket::Read() timeout, 1000\n"));
    // Closing ends the peer's wait, which lets its thread finish.
    socket->Close();
}

TEST_F(TCPSocketTest, OpenFailsWithItsReason) {
    struct Case {
        const char* what;
        const char* host;
        const char* port;  // null: the listener's
        bool bearerUp;
        // State 0 is left when there is no data connection or the connect itself fails, and 1 when
        // the host gives no address to connect to.
        int stateAfter;
        const char* line;
    } cases[] = {
        {"no data connection", "127.0.0.1", nullptr, false, 0,
         "TCPSocket() is not ready for opening!\n"},
        {"address 0.0.0.0", "0.0.0.0", nullptr, true, 1,
         "TCPSocket() cannot resolve, addr = 0.0.0.0!\n"},
        {"no host", "", nullptr, true, 1, "TCPSocket() cannot resolve!\n"},
        {"nobody listens", "127.0.0.1", "1", true, 0, "TCPSocket() Connect() error = "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // SetUp has already started this connection. It is invalidated so that the first case,
        // with the bearer down, depends on the bearer and not on that earlier start.
        logged.Invalidate();
        bearer.up = test.bearerUp;
        std::string port = test.port != nullptr ? test.port : std::to_string(listener.port());
        TCPSocket socket(&logged, Buffer(test.host), Buffer(port.c_str()), 0, nullptr);
        EXPECT_EQ(0, socket.Open());
        EXPECT_EQ(test.stateAfter, socket.state);
        Buffer data("x");
        EXPECT_EQ(-1, socket.Write(&data));
        EXPECT_EQ(-1, socket.Read(&data));
        // The last case gives just the start of its line, because the error number that follows
        // depends on the system.
        EXPECT_TRUE(collector.WaitFor(test.line));
    }
}

TEST_F(TCPSocketTest, TlsFromTheFirstByteCountsPayloadWithTheWireUnknown) {
    std::string request;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        if (server.StartTls(certs.good) && server.ReadExactly(&request, 4)) {
            server.Write("pong");
        }
    });
    // The name localhost is the one the good certificate carries; no separate peer name is passed
    // here.
    auto socket = Opened("localhost", 1);
    EXPECT_EQ(1, socket->ssl.load());
    ASSERT_EQ(2, socket->state);
    Buffer ping("ping");
    EXPECT_EQ(4, socket->Write(&ping));
    EXPECT_EQ("pong", ReadSome(*socket, 4));
    EXPECT_EQ("ping", request);
    // Minus one marks a wire count that is unknown: under TLS the socket knows the 4 bytes of text
    // it moved each way, which go to the payload counters, but not the size of the records around
    // them.
    EXPECT_EQ(-1, connection.txWireSinceReset.load());
    EXPECT_EQ(-1, connection.rxWireSinceReset.load());
    EXPECT_EQ(4, connection.txPayloadSinceReset.load());
    EXPECT_EQ(4, connection.rxPayloadSinceReset.load());
}

TEST_F(TCPSocketTest, StartSslAfterPlainBytesOnTheSameConnection) {
    std::string plain;
    std::string secret;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        // The order of this chain is the protocol: the answer must leave as plain text before the
        // peer begins its side of the handshake.
        if (server.ReadUntil(&plain, "<starttls/>") && server.Write("<proceed/>") &&
            server.StartTls(certs.good) && server.ReadExactly(&secret, 6)) {
            server.Write("ok");
        }
    });
    // The certificate names localhost; the socket is told so while it
    // connects to the address.
    Buffer peerName("localhost");
    auto socket = Opened("127.0.0.1", 0, &peerName);
    Buffer starttls("<starttls/>");
    ASSERT_EQ(11, socket->Write(&starttls));
    // All 10 bytes of the answer must be read before StartSSL(). A plain byte left in the stream
    // would be taken for the start of a TLS record and break the handshake.
    ASSERT_EQ("<proceed/>", ReadSome(*socket, 10));
    EXPECT_EQ(11, connection.txWireSinceReset.load());
    ASSERT_EQ(1, socket->StartSSL());
    Buffer text("secret");
    EXPECT_EQ(6, socket->Write(&text));
    EXPECT_EQ("ok", ReadSome(*socket, 2));
    EXPECT_EQ("secret", secret);
    // The 11 plain bytes counted before are given up, not kept as a partial sum: once TLS begins,
    // the total is unknown.
    EXPECT_EQ(-1, connection.txWireSinceReset.load());
}

TEST_F(TCPSocketTest, RefusesCertificatesThatDoNotProveTheServer) {
    struct Case {
        const char* what;
        CertPair TestCertificates::*pair;
    } cases[] = {
        {"another host's name", &TestCertificates::wrongHost},
        {"expired", &TestCertificates::expired},
        {"self-signed", &TestCertificates::selfSigned},
        {"unknown authority", &TestCertificates::otherCa},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case has a listener of its own, so a connection left from the case before cannot be
        // accepted by this one's peer.
        LoopbackListener server;
        PeerThread peer([&] {
            PeerConnection serverSide(server.Accept());
            // The result is ignored, since the client is expected to break off the handshake.
            serverSide.StartTls(certs.*test.pair);
        });
        TCPSocket socket(&logged, Buffer("localhost"),
                         Buffer(std::to_string(server.port()).c_str()), 1, nullptr);
        EXPECT_EQ(0, socket.Open());
        EXPECT_EQ(1, socket.state);
        // The TCP connection was made, yet the refused handshake must leave no way to send:
        // Write() has to fail and not fall back to plain text.
        Buffer secret("password");
        EXPECT_EQ(-1, socket.Write(&secret));
        EXPECT_TRUE(collector.WaitFor("StartSSL() SO_SSL_PERFORM_HANDSHAKE error: "));
        EXPECT_TRUE(collector.WaitFor("TCPSocket() StartSSL() faled!\n"));
        socket.Close();
    }
}

// It adds nothing to its parent, but its name lets the compression tests be selected as a group.
class ZlibSocketTest : public TCPSocketTest {};

TEST_F(ZlibSocketTest, CompressionNeedsItsSetUpAndABuffer) {
    PeerThread peer([&] { PeerConnection server(listener.Accept()); });
    auto socket = Opened("127.0.0.1", 0, nullptr, &logged);
    Buffer data("x");
    EXPECT_EQ(TCPSocket::kZlibNotReady, socket->ZLibWrite(&data));
    EXPECT_EQ(TCPSocket::kZlibNotReady, socket->ZLibRead(&data));
    ASSERT_EQ(0, socket->InitZLib());
    // A second set-up also reports success, so callers may repeat the call.
    ASSERT_EQ(0, socket->InitZLib());
    EXPECT_EQ(TCPSocket::kZlibNotReady, socket->ZLibWrite(nullptr));
    EXPECT_EQ(TCPSocket::kZlibNotReady, socket->ZLibRead(nullptr));
    EXPECT_TRUE(
        collector.WaitFor("TCPSocket::ZLibWrite() ZLib deflation stream is not ready!!!\n"));
    socket->Close();
}

// A large write leaves in many chunks; the peer inflates it and answers with
// a compressed text of its own, which the first read only primes for.
TEST_F(ZlibSocketTest, CompressedWritesAndReadsCarryTheTextAndCountBothSizes) {
    // The text is 9 + 3000 + 10 = 3019 bytes, long enough to compress into more than two chunks.
    const std::string stanza = "<message>" + Noise(3000) + "</message>";
    std::string inflated;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        Inflater inflater;
        Deflater deflater;
        uint8_t in[4096];
        uint8_t out[8192];
        while (inflated.size() < stanza.size()) {
            int n = server.Read(in, sizeof in);
            if (n <= 0) {
                return;
            }
            inflater.Feed(in, static_cast<size_t>(n));
            // One piece of input can inflate to more than the output array holds, so the inflater
            // is drained before the next bytes are fed.
            for (int m; (m = inflater.Read(out, sizeof out)) > 0;) {
                inflated.append(reinterpret_cast<char*>(out), m);
            }
        }
        // The answer starts a fresh zlib stream, because the two directions are compressed
        // independently of each other.
        server.Write(Compress(deflater, "<answer/>"));
        std::string rest;
        server.ReadExactly(&rest, 1);
    });
    auto socket = Opened();
    ASSERT_EQ(0, socket->InitZLib());
    Buffer data(stanza.c_str());
    ASSERT_EQ(static_cast<int>(stanza.size()), socket->ZLibWrite(&data));
    int32_t wire = connection.txWireSinceReset.load();
    // The return value above is the size of the text; the compressed size shows up in this
    // counter. More than two full chunks means at least three, so the loop over chunks is
    // exercised.
    EXPECT_GT(wire, 2 * TCPSocket::kZlibChunk);
    EXPECT_LT(wire, static_cast<int32_t>(stanza.size()));
    EXPECT_EQ(static_cast<int32_t>(stanza.size()), connection.txPayloadSinceReset.load());

    Buffer buffer(64);
    EXPECT_EQ(0, socket->ZLibRead(&buffer));
    EXPECT_EQ(0, connection.rxWireSinceReset.load());  // the socket was not read
    std::string answer;
    while (answer.size() < 9) {
        int n = socket->ZLibRead(&buffer);
        ASSERT_GE(n, 0);
        // The text is added even when the read gave 0, so such a read must leave the buffer's
        // length at zero.
        answer += Text(buffer);
    }
    EXPECT_EQ("<answer/>", answer);
    EXPECT_EQ(9, connection.rxPayloadSinceReset.load());
    EXPECT_GT(connection.rxWireSinceReset.load(), 0);
    EXPECT_EQ(stanza, inflated);
    socket->Close();
}

// A few kilobytes that inflate to megabytes come out at most
// kMaxInflatePerRead at a time, however large the reader's buffer.
TEST_F(ZlibSocketTest, OneReadInflatesToABoundedSize) {
    const size_t total = 8 << 20;
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        Deflater deflater;
        server.Write(Compress(deflater, std::string(total, '<')));
        std::string rest;
        server.ReadExactly(&rest, 1);
    });
    auto socket = Opened();
    ASSERT_EQ(0, socket->InitZLib());
    // The buffer is 4 MiB, half of the whole text, so that the socket's own limit and not the
    // buffer's size decides how much a read gives.
    Buffer buffer(4 << 20);
    size_t got = 0;
    int largest = 0;
    while (got < total) {
        int n = socket->ZLibRead(&buffer);
        ASSERT_GE(n, 0);
        largest = std::max(largest, n);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(total, got);
    // Equality checks both sides: no read went over the limit, and at least one reached it.
    EXPECT_EQ(TCPSocket::kMaxInflatePerRead, largest);
    socket->Close();
}

// A peer that ends its compressed stream and sends more: the text before the
// end is read, then the connection reads as ended; what followed is never
// delivered, and no read spins on it.
TEST_F(ZlibSocketTest, TheEndOfTheCompressedStreamEndsReading) {
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        Deflater deflater;
        const std::string text = "<presence/>";
        std::string wire = Compress(deflater, text);
        // An empty final block, then the Adler-32 of the text, end the stream.
        uint32_t a = 1, b = 0;
        for (unsigned char c : text) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        const uint32_t check = b << 16 | a;
        // The final block takes 10 bits: the final flag, two bits for the fixed code and seven
        // zero bits that end the block, padded to two bytes. It can be appended like this because
        // the deflater's output ends on a byte boundary. The checksum follows with its high byte
        // first.
        wire += {0x03,
                 0x00,
                 static_cast<char>(check >> 24),
                 static_cast<char>(check >> 16),
                 static_cast<char>(check >> 8),
                 static_cast<char>(check)};
        // End and stray text go out in one write, so they can reach the socket in the same read.
        server.Write(wire + "<message>stray</message>");
        std::string rest;
        server.ReadExactly(&rest, 1);
    });
    auto socket = Opened("127.0.0.1", 0, nullptr, &logged);
    ASSERT_EQ(0, socket->InitZLib());
    Buffer buffer(256);
    std::string got;
    int n = 0;
    // The limit of 100 reads turns a socket that keeps giving 0 into a failed check on n instead
    // of a test that never returns.
    for (int reads = 0; reads < 100 && (n = socket->ZLibRead(&buffer)) >= 0; ++reads) {
        if (n > 0) {
            got += Text(buffer);
        }
    }
    EXPECT_EQ(-1, n);
    EXPECT_EQ("<presence/>", got);
    EXPECT_TRUE(collector.WaitFor("TCPSocket::ZLibRead() compressed stream ended by the peer\n"));
    socket->Close();
}

TEST_F(ZlibSocketTest, CorruptCompressedInputIsAnError) {
    PeerThread peer([&] {
        PeerConnection server(listener.Accept());
        // A zlib stream names method 8 in the low four bits of its first byte. Here that byte is
        // 't', 0x74, which names 4, so the header is already refused.
        server.Write("this is not a zlib stream at all");
        std::string rest;
        server.ReadExactly(&rest, 1);
    });
    auto socket = Opened();
    ASSERT_EQ(0, socket->InitZLib());
    Buffer buffer(256);
    int n = 0;
    // Reads that give 0, such as the first one, which only primes, are passed over until the error
    // shows.
    while ((n = socket->ZLibRead(&buffer)) == 0) {
    }
    EXPECT_EQ(TCPSocket::kZlibNotReady, n);
    socket->Close();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
