// Stream compression both ways against another zlib implementation: a
// python3 echo that inflates what the socket sends and answers deflated.
#include <gtest/gtest.h>
#include <stdio.h>

#include <random>
#include <string>

#include "net/XmppSocket.h"
#include "net/ZConnection.h"
#include "tests/net/RawXmpp_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The echo peer, running until the connection ends.
class ZlibEcho {
  public:
    ZlibEcho() {
        pipe_ = popen("/usr/bin/python3 " ZEL_SOURCE_DIR "/tests/integration/zlib_echo.py", "r");
        char line[32] = {};
        if (pipe_ != nullptr && fgets(line, sizeof line, pipe_) != nullptr) {
            port = std::string(line, strcspn(line, "\n"));
        }
    }
    ~ZlibEcho() {
        if (pipe_ != nullptr) {
            exitCode = pclose(pipe_);
        }
    }
    // Waits for the peer to end: its exit status (0 when it saw no error).
    int Finish() {
        exitCode = pipe_ != nullptr ? pclose(pipe_) : -1;
        pipe_ = nullptr;
        return exitCode;
    }

    std::string port;
    int exitCode = -1;

  private:
    FILE* pipe_ = nullptr;
};

TEST(ZlibPeer, CompressedStanzasGoOutAndComeBackThroughAnotherZlib) {
    ZlibEcho echo;
    ASSERT_FALSE(echo.port.empty());
    XmppSocket socket;
    ASSERT_EQ(0, socket.Connect("127.0.0.1", echo.port.c_str(), 0));
    ASSERT_EQ(0, socket.StartCompression());

    std::mt19937 random(11);
    std::string noise;
    for (int i = 0; i < 20000; ++i) {
        noise.push_back(static_cast<char>(' ' + random() % 90));
    }
    const std::string stanzas[] = {
        "<presence/>",
        "<message to='bob@localhost'><body>" + noise + "</body></message>",
        "<iq type='get' id='7'><ping xmlns='urn:xmpp:ping'/></iq>",
        "<message><body>" + std::string(50000, 'a') + "</body></message>",
    };
    std::string sent;
    for (const std::string& stanza : stanzas) {
        ASSERT_EQ(static_cast<int>(stanza.size()), WriteText(socket, stanza));
        sent += stanza;
        // Each write is flushed: its echo comes back before the next is sent.
        std::string echoed = ReadUntilDone(
            socket, [&stanza](const std::string& got) { return got.size() >= stanza.size(); });
        EXPECT_TRUE(echoed == stanza) << echoed.substr(0, 80);
    }
    socket.Close();
    EXPECT_EQ(0, echo.Finish());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
