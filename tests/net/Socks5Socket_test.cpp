/*
 * Checks the SOCKS5 client handshake without a network: a FakeInputStream plays the proxy's bytes
 * and a RecordingOutputStream keeps what the client sends. The tests pin the digest used as
 * destination name, the exact bytes of greeting and request, and how far the reply is read. They
 * also fix the result codes: 0 for a connection, -2 when the proxy refuses, -1 when its bytes run
 * out early.
 */
#include "net/Socks5Socket.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/FakeInputStream.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Keeps everything written to it.
class RecordingOutputStream : public OutputStream {
  public:
    int Write(const uint8_t* buffer, int offset, int count) override {
        // The full count is reported as written, so these tests do not exercise partial writes.
        written.append(reinterpret_cast<const char*>(buffer) + offset, static_cast<size_t>(count));
        return count;
    }
    std::string written;
};

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// What is left of the proxy's bytes once the handshake has read its part.
std::string Rest(FakeInputStream& in) {
    std::string rest;
    uint8_t buffer[64];
    for (int n; (n = in.Read(buffer, 0, sizeof buffer)) > 0;) {
        rest.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return rest;
}

// Version 5 and method 0, which is no authentication.
const std::string kAccept = Bytes({5, 0});
// Version 5, reply code 0 for success and a reserved byte; the address type comes next, so the
// tests append it with the address and port.
const std::string kConnected = Bytes({5, 0, 0});

TEST(Socks5Socket, TheStreamAddressIsTheHexDigestOfIdAndJids) {
    // Digests computed with python3's hashlib over the UTF-8 text.
    EXPECT_EQ(String("98b8d688d0f5d895fd41c5e7309a2e9e33ba32ff"),
              Socks5Socket::StreamAddress("vxf9n471bn46", "requester@example.com/foo",
                                          "target@example.org/bar"));
    // U+00EF is one UTF-16 unit but two bytes in UTF-8, so the expected digest is met only if the
    // text is converted before hashing.
    const String::Unit iUmlaut[] = {u'a', u'l', 0x00EF, u'c', u'e'};
    EXPECT_EQ(String("34ee43b41f02624da33bc297c82304af2ff8d61d"),
              Socks5Socket::StreamAddress("s1", String(iUmlaut, 5) + "@example.com/r",
                                          "bob@example.org/x"));
}

TEST(Socks5Socket, SendsTheGreetingAndA47ByteConnectRequest) {
    FakeInputStream in(kAccept + kConnected + Bytes({1, 127, 0, 0, 1, 0, 0}), 64);
    RecordingOutputStream out;
    uint8_t work[Socks5Socket::kWorkSize];
    String address = Socks5Socket::StreamAddress("sid", "a@x/r", "b@y/s");
    ASSERT_EQ(0, Socks5Socket::Handshake(in, out, address, work));
    // The greeting takes 3 bytes; the request takes 4 for its head, 1 for the name length, 40 for
    // the hex digest and 2 for the port, 47 in all.
    ASSERT_EQ(3u + 47u, out.written.size());
    EXPECT_EQ(Bytes({5, 1, 0}), out.written.substr(0, 3));
    EXPECT_EQ(Bytes({5, 1, 0, 3, 40}) + address.bytes() + Bytes({0, 0}), out.written.substr(3));
}

// The proxy's replies, whole or a byte at a time: the handshake reads exactly
// its own bytes, so the file's first bytes stay for the reader.
TEST(Socks5Socket, ReadsThroughTheReplyAndNoFurther) {
    // An IPv4 reply is 3 + 1 + 4 + 2 = 10 bytes, after which DATA must still be unread. Type 0 is
    // expected to work like a name, with a length byte, that many characters and two port bytes.
    // For type 9 nothing past the type byte may be consumed.
    struct Case {
        const char* what;
        std::string reply;  // after the greeting's answer
        int result;
        std::string rest;
    } cases[] = {
        {"IPv4 bound address", kConnected + Bytes({1, 10, 0, 0, 1, 0x1F, 0x90}) + "DATA", 0,
         "DATA"},
        {"a 10-byte name", kConnected + Bytes({3, 10}) + "proxy.host" + Bytes({0, 0}) + "DATA", 0,
         "DATA"},
        {"address type 0 read as a name",
         kConnected + Bytes({0, 2}) + "px" + Bytes({0, 1}) + "DATA", 0, "DATA"},
        {"IPv6 bound address",
         kConnected + Bytes({4}) + std::string(16, '\1') + Bytes({0, 1}) + "DATA", 0, "DATA"},
        {"an unknown address type is taken as it is", kConnected + Bytes({9}) + "DATA", 0, "DATA"},
        {"the longest name",
         kConnected + Bytes({3, 255}) + std::string(255, 'n') + Bytes({0, 0}) + "D", 0, "D"},
        {"refused: connection refused", Bytes({5, 5, 0, 1}), -2, ""},
        {"reply cut in its head", Bytes({5, 0}), -1, ""},
        {"reply cut in the address", kConnected + Bytes({1, 10, 0}), -1, ""},
        {"reply cut in the name", kConnected + Bytes({3, 10}) + "prox", -1, ""},
    };
    for (const Case& test : cases) {
        // Pieces of one byte force short reads, which catches a handshake that expects a field to
        // arrive in a single Read.
        for (int piece : {64, 1}) {
            SCOPED_TRACE(std::string(test.what) + (piece == 1 ? ", byte by byte" : ""));
            FakeInputStream in(kAccept + test.reply, piece);
            RecordingOutputStream out;
            uint8_t work[Socks5Socket::kWorkSize];
            EXPECT_EQ(test.result, Socks5Socket::Handshake(in, out, "addr", work));
            // After a failure the position in the stream is not part of what is checked.
            if (test.result == 0) {
                EXPECT_EQ(test.rest, Rest(in));
            }
        }
    }
}

TEST(Socks5Socket, AProxyWithoutAnAcceptableMethodRefuses) {
    // 0xFF is the SOCKS5 answer for no acceptable method. It must give -2, the same code as a
    // refused connect request, and not the -1 of a broken stream.
    FakeInputStream in(Bytes({5, 0xFF}), 64);
    RecordingOutputStream out;
    uint8_t work[Socks5Socket::kWorkSize];
    EXPECT_EQ(-2, Socks5Socket::Handshake(in, out, "addr", work));
    EXPECT_EQ(3u, out.written.size());  // no request after the refusal
}

TEST(Socks5Socket, AProxyThatSaysNothingFails) {
    // The stream ends before the greeting's answer, the earliest point at which the proxy can fall
    // silent.
    FakeInputStream in("", 64);
    RecordingOutputStream out;
    uint8_t work[Socks5Socket::kWorkSize];
    EXPECT_EQ(-1, Socks5Socket::Handshake(in, out, "addr", work));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
