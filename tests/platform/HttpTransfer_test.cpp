#include "platform/net/HttpTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/net/TlsTrust.h"
#include "tests/platform/NetTestPeers.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::string Url(const char* scheme, uint16_t port, const char* path) {
    return std::string(scheme) + "://localhost:" + std::to_string(port) + path;
}

TEST(HttpTransferTest, GetSendsItsHeadersAndReturnsStatusAndBodyBytes) {
    const std::string body("binary\0body", 11);
    TestHttpServer server([&](const TestHttpServer::Request&) { return HttpResponse(200, body); });
    HttpCall call;
    call.url = Url("http", server.port(), "/echo?q=1");
    call.headers = {{"X-Test", "yes"}};
    size_t counted = 0;
    call.onReceived = [&](size_t n) { counted += n; };
    HttpTransfer transfer;
    HttpReply reply;
    ASSERT_EQ(HttpTransfer::kOk, transfer.Perform(call, &reply)) << transfer.LastErrorText();
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ(body, reply.body);
    EXPECT_EQ(body.size(), counted);
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    const std::string& head = requests[0].head;
    EXPECT_EQ(0u, head.find("GET /echo?q=1 HTTP/1.1\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nX-Test: yes\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: Zelvorant\r\n")) << head;
}

TEST(HttpTransferTest, PostSendsItsBodyAndAnyStatusCountsAsAResponse) {
    TestHttpServer server(
        [](const TestHttpServer::Request&) { return HttpResponse(404, "missing"); });
    HttpCall call;
    call.method = "POST";
    call.url = Url("http", server.port(), "/form");
    call.headers = {{"Content-type", "application/x-www-form-urlencoded"}};
    call.body = "a=1&b=%20";
    HttpTransfer transfer;
    HttpReply reply;
    ASSERT_EQ(HttpTransfer::kOk, transfer.Perform(call, &reply)) << transfer.LastErrorText();
    EXPECT_EQ(404, reply.status);
    EXPECT_EQ("missing", reply.body);
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].head.find("POST /form HTTP/1.1\r\n"));
    EXPECT_EQ("a=1&b=%20", requests[0].body);
}

TEST(HttpTransferTest, HttpsTrustsOnlyCertificatesThatProveTheHost) {
    const TestCertificates& certs = TestCertificates::Get();
    TlsTrust::SetExtraTrustFile(certs.caFile);
    const struct {
        const char* what;
        const CertPair* pair;
        int result;
        CertificateRefusal refusal;  // the reason the user is told
    } cases[] = {
        {"issued to localhost", &certs.good, HttpTransfer::kOk, CertificateRefusal::kNone},
        {"another host's name", &certs.wrongHost, HttpTransfer::kFailed,
         CertificateRefusal::kOtherName},
        {"expired", &certs.expired, HttpTransfer::kFailed, CertificateRefusal::kExpired},
        {"not yet valid", &certs.notYetValid, HttpTransfer::kFailed,
         CertificateRefusal::kNotYetValid},
        {"self-signed", &certs.selfSigned, HttpTransfer::kFailed, CertificateRefusal::kUntrusted},
        {"unknown authority", &certs.otherCa, HttpTransfer::kFailed,
         CertificateRefusal::kUntrusted},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        TestHttpServer server(
            [](const TestHttpServer::Request&) { return HttpResponse(200, "secure"); }, test.pair);
        HttpCall call;
        call.url = Url("https", server.port(), "/");
        HttpTransfer transfer;
        HttpReply reply;
        EXPECT_EQ(test.result, transfer.Perform(call, &reply)) << transfer.LastErrorText();
        EXPECT_EQ(test.result == HttpTransfer::kOk ? "secure" : "", reply.body);
        EXPECT_EQ(transfer.LastCertificateRefusal(), test.refusal);
    }
    TlsTrust::SetExtraTrustFile("");
}

TEST(HttpTransferTest, RedirectFromHttpsToHttpIsNotFollowed) {
    const TestCertificates& certs = TestCertificates::Get();
    TlsTrust::SetExtraTrustFile(certs.caFile);
    TestHttpServer plain([](const TestHttpServer::Request&) { return HttpResponse(200, "plain"); });
    const std::string target = Url("http", plain.port(), "/");
    TestHttpServer secure(
        [&](const TestHttpServer::Request&) {
            return "HTTP/1.1 302 Found\r\nLocation: " + target +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        },
        &certs.good);
    HttpCall call;
    call.url = Url("https", secure.port(), "/");
    HttpTransfer transfer;
    HttpReply reply;
    EXPECT_EQ(HttpTransfer::kFailed, transfer.Perform(call, &reply));
    EXPECT_TRUE(plain.requests().empty());
    TlsTrust::SetExtraTrustFile("");
}

TEST(HttpTransferTest, ASilentServerEndsInTimeOutOrAbort) {
    TestHttpServer server([](const TestHttpServer::Request&) { return std::string(); }, nullptr,
                          true);
    HttpCall call;
    call.url = Url("http", server.port(), "/");
    call.totalTimeoutMs = 100;
    HttpReply reply;
    HttpTransfer timed;
    EXPECT_EQ(HttpTransfer::kTimedOut, timed.Perform(call, &reply)) << timed.LastErrorText();

    TestHttpServer second([](const TestHttpServer::Request&) { return std::string(); }, nullptr,
                          true);
    call.url = Url("http", second.port(), "/");
    call.totalTimeoutMs = kPeerWaitMs;
    HttpTransfer aborted;
    int result = 1;
    std::thread performer([&] { result = aborted.Perform(call, &reply); });
    aborted.Abort();
    performer.join();
    EXPECT_EQ(HttpTransfer::kAborted, result);
    EXPECT_EQ(HttpTransfer::kAborted, aborted.Perform(call, &reply));
}

TEST(HttpTransferTest, RefusesWhatIsNotAnHttpUrlOrHeader) {
    HttpTransfer transfer;
    HttpReply reply;
    for (const char* url : {"ftp://localhost/", "localhost/", ""}) {
        HttpCall call;
        call.url = url;
        EXPECT_EQ(HttpTransfer::kFailed, transfer.Perform(call, &reply)) << url;
    }
    HttpCall call;
    call.url = "http://localhost:1/";
    call.headers = {{"X-Injected", "a\r\nHost: elsewhere"}};
    EXPECT_EQ(HttpTransfer::kFailed, transfer.Perform(call, &reply));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
