// support: foundation/TempFolder
// The own service's server list against the harness's web server: address
// pages fetched over HTTPS, and the stored list (ip.txt) whose age decides
// whether they are fetched before a login.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/ServerAddresses.h"
#include "net/HttpRequest.h"
#include "platform/net/TlsTrust.h"
#include "tests/app/ConnectorFakes.h"
#include "tests/integration/PeerServer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Two servers, between tags as a web page has them.
const char kTwoServers[] =
    "<html><body><p>addresses: 127.0.0.1:5222 127.0.0.2:5223 </p></body></html>";

class WebServer {
  public:
    WebServer() {
        if (web.ok()) {
            std::ofstream(web.value("www") + "/two.html") << kTwoServers;
            std::ofstream(web.value("www") + "/none.html") << "<html>No list today.</html>";
        }
    }
    String url(const char* scheme, const char* path) const {
        const int port = web.port(std::string(scheme) == "https" ? "https_port" : "http_port");
        return String(scheme) + "://localhost:" + String::fromUtf8Bytes(std::to_string(port)) +
               path;
    }
    PeerServer web{"http"};
};

std::string Listed(const std::vector<HostPort>& hosts) {
    std::string out;
    for (const HostPort& host : hosts) {
        out += host.host.toUtf8Bytes() + ":" + host.port.toUtf8Bytes() + " ";
    }
    return out;
}

TEST(AddressPages, FetchedOverHttps) {
    WebServer server;
    ASSERT_TRUE(server.web.ok()) << server.web.error();
    const struct {
        const char* scheme;
        const char* path;
        bool trusted;
        int result;
        const char* servers;
    } cases[] = {
        {"https", "/two.html", true, 0, "127.0.0.1:5222 127.0.0.2:5223 "},
        {"http", "/two.html", false, 0, "127.0.0.1:5222 127.0.0.2:5223 "},
        {"https", "/none.html", true, 0, ""},
        {"https", "/missing.html", true, HttpRequest::kFailed, ""},
        // A page from a server whose certificate nobody vouches for is no list.
        {"https", "/two.html", false, HttpRequest::kFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.path);
        TlsTrust::SetExtraTrustFile(c.trusted ? server.web.value("ca_file") : "");
        std::vector<HostPort> hosts{{"10.9.9.9", "1"}};  // left from an earlier page
        HttpRequest request;
        EXPECT_EQ(FetchServerAddresses(request, server.url(c.scheme, c.path), hosts), c.result);
        EXPECT_EQ(Listed(hosts), c.servers);
    }
    TlsTrust::SetExtraTrustFile("");
}

// The host's address pages come from the web server, the rest stays fake.
struct WebHost : FakeHost {
    int fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) override {
        {
            std::lock_guard<std::mutex> lock(fetchMutex);
            fetched.push_back(url.toUtf8Bytes());
        }
        return FetchServerAddresses(request, url, hosts);
    }
    void abortFetch() override { request.abort(); }
    HttpRequest request;  // the server-list thread's; abort from any thread
};

// ip.txt as stored by an earlier run: one server, dated by the test.
class StoredList : public ConnectingWith<WebHost>, public testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pages.web.ok()) << pages.web.error();
        TlsTrust::SetExtraTrustFile(pages.web.value("ca_file"));
        folder.write("ip.txt",
                     "#date=" + std::to_string(kNow + GetParam()) + "\r\n10.9.9.9:5222\r\n");
        folder.write("url.txt", (pages.url("https", "/missing.html") + "\r\n" +
                                 pages.url("https", "/none.html") + "\r\n" +
                                 pages.url("https", "/two.html") + "\r\n")
                                    .toUtf8Bytes());
        servers.loadIpCache();
        servers.loadUrlCache();
    }
    void TearDown() override { TlsTrust::SetExtraTrustFile(""); }
    // Runs the queued calls until the server-list thread has posted its
    // result and the login it starts has begun.
    void awaitLogin() {
        for (int i = 0; i < 1000 && host.logins.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            tick();
        }
    }

    WebServer pages;
};

// Up to four hours old (14400 s) the stored server serves; older, or dated
// in the future, the pages are fetched in turn until one lists servers:
// they are stored before the older entry with today's date, and a server
// that fails gives its place to the next.
TEST_P(StoredList, AgeDecidesWhetherThePagesAreFetched) {
    const bool fresh = GetParam() == -14400;
    connector.connect();
    awaitLogin();
    if (fresh) {
        EXPECT_EQ(host.logins, (std::vector<std::string>{"10.9.9.9:5222 SSL socket /"}));
        EXPECT_TRUE(host.fetched.empty());
        EXPECT_EQ(folder.read("ip.txt"),
                  "#date=" + std::to_string(kNow - 14400) + "\r\n10.9.9.9:5222\r\n");
        return;
    }
    EXPECT_EQ(host.fetched.size(), 3u);
    EXPECT_EQ(host.logins, (std::vector<std::string>{"127.0.0.1:5222 SSL socket /"}));
    EXPECT_EQ(folder.read("ip.txt"), "#date=" + std::to_string(kNow) +
                                         "\r\n127.0.0.1:5222\r\n127.0.0.2:5223\r\n"
                                         "10.9.9.9:5222\r\n");
    failOpen();
    failOpen();
    EXPECT_EQ(host.logins, (std::vector<std::string>{"127.0.0.1:5222 SSL socket /",
                                                     "127.0.0.2:5223 SSL socket /",
                                                     "10.9.9.9:5222 SSL socket /"}));
    EXPECT_EQ(host.fetched.size(), 3u);  // the fresh list serves the retries
}

INSTANTIATE_TEST_SUITE_P(Ages, StoredList, testing::Values(-14400, -14401, 60));

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
