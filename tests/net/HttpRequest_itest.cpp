/*
 * Runs HttpRequest and HttpPostForm against real servers. The fixture's tests share one web server
 * that speaks HTTP and HTTPS; the others each start an HttpTestPeer, which gives a canned answer
 * or stays silent and records what it received. Nearly every request goes through PerformBounded,
 * so a perform that hangs becomes a failure. The trust file and the traffic hook belong to the
 * whole process, so a test that changes one puts it back.
 */
#include "net/HttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/HttpTestPeer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Runs perform on a thread of its own and waits for it at most
// kHttpPeerWaitMs; a perform still running then is aborted, so that a fault
// shows as a failed test rather than a hang.
int PerformBounded(HttpRequest& request) {
    std::promise<int> done;
    std::future<int> result = done.get_future();
    std::thread worker([&] { done.set_value(request.perform()); });
    if (result.wait_for(std::chrono::milliseconds(kHttpPeerWaitMs)) != std::future_status::ready) {
        ADD_FAILURE() << "perform did not return";
        request.abort();
    }
    // The worker uses done and request by reference, so it must have ended before this function
    // returns, also after an abort.
    worker.join();
    return result.get();
}

std::string Bytes(const String& text) {
    return text.bytes();
}

class HttpRequestTest : public testing::Test {
  protected:
    // Runs once for the whole fixture. A server that did not start is only noted here; SetUp then
    // fails each test with the server's error.
    static void SetUpTestSuite() {
        web_ = new PeerServer("http");
        if (!web_->ok()) {
            return;
        }
        for (int i = 0; i < 40 * 256; ++i) {
            file_ += static_cast<char>(i % 256);  // every byte value, several blocks long
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the first request for it.
        std::ofstream(web_->value("www") + "/data.bin", std::ios::binary) << file_;
        TlsTrust::SetExtraTrustFile(web_->value("ca_file"));
    }
    static void TearDownTestSuite() {
        // The extra trust file is global and would otherwise stay in force for tests outside this
        // fixture.
        TlsTrust::SetExtraTrustFile("");
        delete web_;
        web_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(web_->ok()) << web_->error(); }

    static String Url(const std::string& scheme, const std::string& host, const std::string& path) {
        int port = web_->port(scheme == "https" ? "https_port" : "http_port");
        return String((scheme + "://" + host + ":" + std::to_string(port) + path).c_str());
    }
    static String PlainUrl(const std::string& path) { return Url("http", "127.0.0.1", path); }

    static PeerServer* web_;
    static std::string file_;
};

PeerServer* HttpRequestTest::web_ = nullptr;
std::string HttpRequestTest::file_;

TEST_F(HttpRequestTest, GetBringsTheWholeBodyOverHttpAndHttps) {
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        HttpRequest request;
        ASSERT_EQ(request.open(Url(scheme, "localhost", "/data.bin"), "", "GET"), 0);
        EXPECT_EQ(PerformBounded(request), HttpRequest::kOk);
        EXPECT_EQ(request.isOk(), 1);
        EXPECT_EQ(request.getStatus(), 200);
        EXPECT_EQ(Bytes(request.getResponse()), file_);
    }
}

TEST_F(HttpRequestTest, FormPostIsAnsweredWithTheServersBody) {
    // The form is already encoded and must go out as it is; encoding it again would turn %40 into
    // %2540 and the echo would differ.
    std::string form = "Email=a%40b.example&Passwd=p+w&service=mail";
    EXPECT_EQ(Bytes(HttpPostForm(Url("https", "localhost", "/echo"), form.c_str(), "POST")), form);
}

TEST_F(HttpRequestTest, ErrorStatusFailsButKeepsTheServersBody) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        HttpRequest request;
        request.open(PlainUrl("/status/" + std::to_string(status)), "", "GET");
        EXPECT_EQ(PerformBounded(request), HttpRequest::kFailed);
        EXPECT_EQ(request.isOk(), 0);
        EXPECT_EQ(request.getStatus(), status);
        EXPECT_EQ(Bytes(request.getResponse()), "status " + std::to_string(status) + "\n");
    }
    // A form post's caller reads why the server refused (a refused login says so in its body).
    EXPECT_EQ(Bytes(HttpPostForm(PlainUrl("/status/403"), "", "GET")), "status 403\n");
    // The text of this error page is the server's own, so only the status number in it is looked
    // for.
    EXPECT_EQ(
        Bytes(HttpPostForm(PlainUrl("/missing.txt"), "", "GET")).find("404") != std::string::npos,
        true);
}

TEST_F(HttpRequestTest, HttpsRefusesACertificateForAnotherNameOrFromAnUnknownAuthority) {
    HttpRequest wrongName;
    wrongName.open(Url("https", "wrong.localhost", "/data.bin"), "", "GET");
    EXPECT_EQ(PerformBounded(wrongName), HttpRequest::kFailed);
    // Status 0 and an empty response show that the refusal came before any HTTP answer was taken.
    EXPECT_EQ(wrongName.getStatus(), 0);
    EXPECT_EQ(wrongName.getResponse(), String());

    // Without the extra trust file the server's authority is unknown, while the host name is the
    // one that succeeds elsewhere; so only the authority can be the reason for this failure.
    TlsTrust::SetExtraTrustFile("");
    HttpRequest untrusted;
    untrusted.open(Url("https", "localhost", "/data.bin"), "", "GET");
    int result = PerformBounded(untrusted);
    TlsTrust::SetExtraTrustFile(web_->value("ca_file"));
    EXPECT_EQ(result, HttpRequest::kFailed);
    // Runs after the trust file is back, so this post is refused for the name and not for the
    // authority.
    EXPECT_EQ(HttpPostForm(Url("https", "wrong.localhost", "/echo"), "x=1", "POST"), String());
}

TEST_F(HttpRequestTest, TwoRequestsAtOnceEachGetTheirOwnResult) {
    HttpRequest good;
    HttpRequest bad;
    good.open(PlainUrl("/data.bin"), "", "GET");
    bad.open(PlainUrl("/status/404"), "", "GET");
    // Each future runs PerformBounded on its own thread. The requests are declared before the
    // futures, so they outlive them: the destructor of a future from std::async waits for its
    // task.
    std::future<int> goodResult =
        std::async(std::launch::async, [&] { return PerformBounded(good); });
    std::future<int> badResult =
        std::async(std::launch::async, [&] { return PerformBounded(bad); });
    EXPECT_EQ(goodResult.get(), HttpRequest::kOk);
    EXPECT_EQ(badResult.get(), HttpRequest::kFailed);
    EXPECT_EQ(Bytes(good.getResponse()), file_);
}

// Atomic because the transfer, and with it the hook, does not run on the test's thread. They are
// globals because the hook is a plain function pointer and can carry no state.
std::atomic<int> sentBytes{0};
std::atomic<int> receivedBytes{0};

void CountBytes(int sent, int received) {
    sentBytes += sent;
    receivedBytes += received;
}

TEST_F(HttpRequestTest, BodyBytesCountAsTrafficBothWays) {
    void (*saved)(int, int) = HttpCountWireBytes;
    HttpCountWireBytes = CountBytes;
    sentBytes = 0;
    receivedBytes = 0;
    std::string body(5000, 'z');
    HttpRequest request;
    request.open(PlainUrl("/echo"), body.c_str(), "POST");
    int result = PerformBounded(request);
    // Put back before the checks, so that later requests are not counted here whatever the
    // outcome.
    HttpCountWireBytes = saved;
    EXPECT_EQ(result, HttpRequest::kOk);
    // Exactly the 5000 bytes of the body: request line, status line and headers are left out of
    // both counts.
    EXPECT_EQ(sentBytes.load(), 5000);
    EXPECT_EQ(receivedBytes.load(), 5000);
}

// The request as the server sees it.
std::string RecordedRequest(const String& method, const String& body, bool formPost) {
    HttpTestPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    String url = String(("http://127.0.0.1:" + std::to_string(peer.port()) + "/p?q=1").c_str());
    if (formPost) {
        EXPECT_EQ(HttpPostForm(url, body, method), String("ok"));
    } else {
        HttpRequest request;
        request.open(url, body, method);
        // X-b is set before and after X-A with different values, so the recorded request shows
        // both the order of the headers and which value wins.
        request.setHeader("X-b", "2");
        request.setHeader("X-A", "1");
        request.setHeader("X-b", "3");
        EXPECT_EQ(PerformBounded(request), HttpRequest::kOk);
    }
    std::string seen;
    EXPECT_TRUE(peer.WaitForRequest(&seen));
    return seen;
}

// The search is case-sensitive, which lets the callers tell "Content-type" from "Content-Type".
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(HttpRequestHeaders, AgentHeadersAndContentTypeAsSent) {
    std::string post = RecordedRequest("POST", "a=1", true);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(post.rfind("POST /p?q=1 HTTP/1.1\r\n", 0), 0u) << post;
    EXPECT_NE(post.find("\r\nUser-Agent: Zelvorant\r\n"), std::string::npos) << post;
    EXPECT_EQ(Count(post, "\r\nContent-type: application/x-www-form-urlencoded\r\n"), 1u) << post;
    // The other spelling would mean that a second content type had been added beside the program's
    // own.
    EXPECT_EQ(Count(post, "\r\nContent-Type:"), 0u) << post;
    EXPECT_EQ(post.substr(post.size() - 3), "a=1");

    std::string get = RecordedRequest("GET", "", true);
    EXPECT_EQ(get.rfind("GET /p?q=1 HTTP/1.1\r\n", 0), 0u) << get;
    // Leaving out the first letter matches both "Content-" and "content-": a GET without a body
    // sends no content header of either spelling.
    EXPECT_EQ(Count(get, "ontent-"), 0u) << get;

    std::string headers = RecordedRequest("GET", "", false);
    // X-A comes first although it was set later, so headers go out in order of name; the second
    // X-b replaces the first instead of adding a line.
    size_t a = headers.find("\r\nX-A: 1\r\n");
    size_t b = headers.find("\r\nX-b: 3\r\n");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && a < b) << headers;
    EXPECT_EQ(Count(headers, "X-b:"), 1u) << headers;
}

TEST(HttpRequestSilentServer, TheSendingPhaseIsGivenUpAfterTheTimeout) {
    HttpTestPeer silent("");
    HttpRequest request;
    request.open(String(("http://127.0.0.1:" + std::to_string(silent.port()) + "/x").c_str()), "",
                 "GET");
    request.setTimeout(300);
    // Running out of the sending phase gives kGivenUp, as an abort does, whereas a stall gives
    // kFailed.
    EXPECT_EQ(PerformBounded(request), HttpRequest::kGivenUp);
    EXPECT_EQ(request.isOk(), 0);
}

// A request that has gone out is told as such, also
// when no answer ever comes; one whose server cannot be reached never is.
TEST(HttpRequestSilentServer, SentIsToldOnceTheRequestWentOut) {
    HttpTestPeer silent("");
    HttpRequest request;
    request.open(String(("http://127.0.0.1:" + std::to_string(silent.port()) + "/x").c_str()),
                 String(std::string(100000, 'b').c_str()), "POST");
    request.setTimeout(1000);
    std::atomic<int> told{0};
    request.setOnSent([&] { ++told; });
    EXPECT_EQ(PerformBounded(request), HttpRequest::kGivenUp);
    EXPECT_EQ(told.load(), 1);
    std::string received;
    // The peer's record proves that the whole body had gone out, so the one call of the callback
    // was due.
    ASSERT_TRUE(silent.WaitForRequest(&received));
    EXPECT_NE(received.find(std::string(100000, 'b')), std::string::npos);

    int closedPort = 0;
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection is refused at once instead of timing out.
    int fd = ListenOnLoopback(&closedPort);
    ASSERT_GE(fd, 0);
    close(fd);  // nothing listens there any more
    HttpRequest refused;
    refused.open(String(("http://127.0.0.1:" + std::to_string(closedPort) + "/x").c_str()), "b",
                 "POST");
    refused.setOnSent([&] { ++told; });
    EXPECT_EQ(PerformBounded(refused), HttpRequest::kFailed);
    // The counter is shared with the first request: still 1 means that the refused one never
    // called its callback.
    EXPECT_EQ(told.load(), 1);
}

TEST(HttpRequestSilentServer, AStalledResponseFailsAtTheStallLimit) {
    // Silent from the start, and silent after a first part of the body; the
    // time-out of the sending phase is out of reach in both.
    for (const char* answer : {"", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}) {
        SCOPED_TRACE(answer);
        HttpTestPeer stalling(answer);
        HttpRequest request;
        request.open(String(("http://127.0.0.1:" + std::to_string(stalling.port()) + "/x").c_str()),
                     "", "GET");
        // Ten times what PerformBounded waits, so only the stall limit can end the request without
        // a failure.
        request.setTimeout(10 * kHttpPeerWaitMs);
        request.setStallTimeout(1000);
        EXPECT_EQ(PerformBounded(request), HttpRequest::kFailed);
        // Still 0 in the second case, although a 200 status line and 10 of 100 body bytes had
        // arrived: a stalled answer leaves no status behind.
        EXPECT_EQ(request.getStatus(), 0);
    }
}

TEST(HttpRequestSilentServer, AbortFromAnotherThreadGivesUpAtOnce) {
    HttpTestPeer silent("");
    // Held by pointer so that the test can destroy the request at a chosen moment, while the peer
    // is still there.
    auto request = std::make_unique<HttpRequest>();
    request->open(String(("http://127.0.0.1:" + std::to_string(silent.port()) + "/x").c_str()), "",
                  "GET");
    request->setTimeout(10 * kHttpPeerWaitMs);
    std::future<int> result =
        std::async(std::launch::async, [&] { return PerformBounded(*request); });
    std::string seen;
    // Once the peer has the request, perform is surely running; an abort that came before it would
    // have no effect.
    ASSERT_TRUE(silent.WaitForRequest(&seen));
    request->abort();
    // Waiting for the result first means that perform has returned and nothing in this test still
    // uses the request when it is destroyed.
    EXPECT_EQ(result.get(), HttpRequest::kGivenUp);
    request.reset();  // while its given-up worker may still be winding down
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
