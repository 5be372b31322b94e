// support: platform/NetTestPeers
#include "xmpp/HttpRequestBindClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "net/Endpoints.h"
#include "platform/net/TlsTrust.h"
#include "tests/platform/NetTestPeers.h"
#include "tests/xmpp/WatchedClock_support.h"
#include "tests/xmpp/XmppTestPrint.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"
#include "xmpp/XmppTransport.h"

namespace {
namespace ZEL_TEST_FILE {

// The empty body and the close end the exchange at once, so a client that did get past the
// handshake would finish with a 200 instead of waiting.
std::string Ok(const TestHttpServer::Request&) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The URL uses the name localhost rather than an address, because the certificate's name is
// checked against the host given here.
String BindUrl(uint16_t port) {
    return String::fromUtf8Bytes("https://localhost:" + std::to_string(port) + "/http-bind");
}

// An https binding address whose certificate is refused gives the reason the
// user is told over TCP, from the request up to the session's failure, and
// nothing of the login is sent.
TEST(HttpBindingCertificates, RefusalsKeepTheirReasons) {
    const TestCertificates& certs = TestCertificates::Get();
    // With the test CA trusted, the name and date cases fail for their own reason and not as
    // untrusted.
    TlsTrust::SetExtraTrustFile(certs.caFile);
    const struct {
        const char* what;
        const CertPair* pair;
        int failure;
    } cases[] = {
        {"another name", &certs.wrongHost, XmppTransport::kCertificateOtherName},
        {"expired", &certs.expired, XmppTransport::kCertificateExpired},
        {"not yet valid", &certs.notYetValid, XmppTransport::kCertificateNotYetValid},
        {"not trusted", &certs.otherCa, XmppTransport::kCertificateUntrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server(Ok, c.pair);
        {
            // The same refusal is checked twice: first on a bare request, then below on a whole
            // session that must pass the code on unchanged.
            HttpRequestBindClient client;
            String reply;
            int status = 0;
            EXPECT_EQ(client.Post(BindUrl(server.port()), {}, "<body/>", &reply, &status),
                      c.failure);
        }
        // Set anew in each round, since each server listens on its own port.
        Endpoints::Set("HttpBindEndpoint", BindUrl(server.port()));
        RecordingListener listener;
        XmppClient session(&listener);
        // A resolver that reports failure keeps the session from depending on DNS.
        session.SetSrvResolver([](const String&, String*, String*) { return -1; });
        ASSERT_EQ(session.Connect("Jabber", "alice@localhost", "alicepw", "", "HTTP binding",
                                  "localhost", "5222", "", "", 1, 0, 1, "", ""),
                  0);
        // Connect has already returned 0 by now. The refusal arrives later as an event, so
        // LastFailure is read only after this wait.
        ASSERT_TRUE(listener.WaitFor("onXmppError", 10000));
        EXPECT_TRUE(listener.Has("onXmppOpenConnectionFailed"));
        EXPECT_EQ(session.LastFailure(), c.failure);
        session.Stop();
        // The refusal falls within the TLS handshake, before any HTTP is written, so neither the
        // bare request nor the session leaves one here.
        EXPECT_TRUE(server.requests().empty());
    }
    Endpoints::Reload();
    TlsTrust::SetExtraTrustFile("");
}

// A manager that takes the connection and never answers is told as such
// after the request's 30 s, on the request's clock; an abort is no such
// answer.
TEST(HttpBindingNoAnswer, ToldAfterThirtySeconds) {
    TestHttpServer silent(Ok, nullptr, true);
    const String url =
        String::fromUtf8Bytes("http://localhost:" + std::to_string(silent.port()) + "/http-bind");
    WatchedClock clock;
    HttpRequestBindClient client(clock);
    // Post blocks until it has a result, so it runs on its own thread while this one moves the
    // clock.
    auto post = std::async(std::launch::async, [&] {
        String reply;
        int status = 0;
        return client.Post(url, {}, "<body/>", &reply, &status);
    });
    // Advancing before the request has read its starting time would shift the start as well, and
    // the 30 s would be counted from too late.
    ASSERT_TRUE(clock.WaitForReads(2)) << "the request never looked at its clock";
    clock.advance(29'999);
    // New reads after the advance show that the request has seen 29,999 ms, so a post still
    // waiting has decided to wait.
    ASSERT_TRUE(clock.WaitForReads(2));
    EXPECT_EQ(post.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "given up before 30 s";
    // 29,999 + 1 makes exactly 30,000 ms, which must already be enough.
    clock.advance(1);
    ASSERT_EQ(post.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(post.get(), XmppTransport::kBindingNoAnswer);

    HttpRequestBindClient aborted(clock);
    auto abortedPost = std::async(std::launch::async, [&] {
        String reply;
        int status = 0;
        return aborted.Post(url, {}, "<body/>", &reply, &status);
    });
    // The clock stands still from here on, so only the abort can end this post.
    ASSERT_TRUE(clock.WaitForReads(2));
    aborted.Abort();
    ASSERT_EQ(abortedPost.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(abortedPost.get(), XmppTransport::kBindingNoAnswer);
    silent.Stop();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
