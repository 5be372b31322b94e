#include "net/HttpRequest.h"
#include "net/HttpResults.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/FakeClock.h"
#include "foundation/ThreadIdentity.h"
#include "net/ZConnection.h"
#include "tests/net/HttpTestPeer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

struct UrlCase {
    const char* url;
    int result;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
};

// The first three rows are the worked examples of the URL rules; the path is
// split off before the port is looked for.
const UrlCase kUrlCases[] = {
    {"https://h.example/x", 0, "https://", "h.example", 443, "/x"},
    {"https://h.example:444/x", 0, "https://", "h.example", 444, "/x"},
    {"http://h.example:81/a:b", 0, "http://", "h.example", 81, "/a:b"},
    {"h.example/x?y=1", 0, "http://", "h.example", 80, "/x?y=1"},  // no scheme: http
    {"http://h.example", -1, "http://", "h.example", 80, ""},      // no path
    {"ftp://h.example/x", -1, "ftp://", "h.example", 80, "/x"},
    {"http:///x", -1, "http://", "", 80, "/x"},
    {"http://h.example:0/x", -1, "http://", "h.example", 0, "/x"},
    {"http://h.example:web/x", -1, "http://", "h.example", 0, "/x"},
};

TEST(HttpRequest, OpenTakesTheUrlApart) {
    for (const UrlCase& c : kUrlCases) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        EXPECT_EQ(request.open(c.url, "", "GET"), c.result);
        EXPECT_EQ(request.scheme(), String(c.scheme));
        EXPECT_EQ(request.host(), String(c.host));
        EXPECT_EQ(request.port(), c.port);
        EXPECT_EQ(request.path(), String(c.path));
    }
}

TEST(HttpRequest, OpenResetsTheUrlOfTheRequestBefore) {
    HttpRequest request;
    request.open("https://a.example:444/x", "", "POST");
    EXPECT_EQ(request.open("b.example/y", "", "GET"), 0);
    EXPECT_EQ(request.scheme(), String("http://"));
    EXPECT_EQ(request.port(), 80);
    EXPECT_EQ(request.method(), String("GET"));
}

int NoDataConnection() {
    return -1;
}

TEST(HttpRequest, WithoutADataConnectionPerformFailsAtOnce) {
    int (*saved)() = HttpEnsureDataConnection;
    HttpEnsureDataConnection = NoDataConnection;
    HttpRequest request;
    request.open("http://127.0.0.1:1/x", "", "GET");
    int result = request.perform();
    HttpEnsureDataConnection = saved;
    EXPECT_EQ(result, HttpRequest::kFailed);
    EXPECT_EQ(request.isOk(), 0);
}

TEST(HttpRequest, AbortWithNothingRunningDoesNothing) {
    HttpRequest request;
    request.abort();
    request.open("http://127.0.0.1:1/x", "", "GET");
    request.abort();
    EXPECT_EQ(request.perform(), HttpRequest::kFailed);  // nothing listens there
}

// The hand-over between a worker and its waiting request, in every order in
// which the two sides can meet. Nothing may be left behind, and a given-up
// worker's late report must never look like a result.
TEST(HttpResults, WorkerAndWaiterMeetInAnyOrder) {
    HttpResults& results = HttpResults::Shared();
    int value = 1;

    ThreadId reported = ThreadIdentity::allocate();
    results.Report(reported, -1);
    EXPECT_FALSE(results.GiveUp(reported));  // too late to give up
    ASSERT_TRUE(results.Take(reported, &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(results.Wait(reported, 0));  // taken once only

    // Given up; the waiter takes that before the worker ends.
    ThreadId waiterFirst = ThreadIdentity::allocate();
    EXPECT_TRUE(results.GiveUp(waiterFirst));
    EXPECT_FALSE(results.GiveUp(waiterFirst));
    ASSERT_TRUE(results.Take(waiterFirst, &value));
    EXPECT_EQ(value, HttpResults::kGivenUp);
    EXPECT_TRUE(results.Wait(waiterFirst, 0));  // still there for the worker
    results.Report(waiterFirst, 0);
    EXPECT_FALSE(results.Wait(waiterFirst, 0));

    // Given up; the aborted worker ends before the waiter looks.
    ThreadId workerFirst = ThreadIdentity::allocate();
    EXPECT_TRUE(results.GiveUp(workerFirst));
    results.Report(workerFirst, -1);
    ASSERT_TRUE(results.Take(workerFirst, &value));
    EXPECT_EQ(value, HttpResults::kGivenUp);
    EXPECT_FALSE(results.Wait(workerFirst, 0));

    EXPECT_FALSE(results.Wait(ThreadIdentity::allocate(), 1));
}

}  // namespace

namespace {

constexpr int kBoundMs = 20000;  // every real wait of these tests

// A web server on loopback that answers one request with a body of blocks,
// each sent only once the test releases it, so that the test moves its fake
// clock between them.
class TricklePeer {
  public:
    static constexpr int kBlock = 1000;

    explicit TricklePeer(int blocks) : blocks_(blocks) {
        listenFd_ = ListenOnLoopback(&port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TricklePeer() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        if (listenFd_ >= 0) {
            close(listenFd_);
        }
    }

    String Url() const {
        return String(("http://127.0.0.1:" + std::to_string(port_) + "/file").c_str());
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++released_;
        }
        changed_.notify_all();
    }

  private:
    void Serve() {
        pollfd entry{listenFd_, POLLIN, 0};
        if (poll(&entry, 1, kBoundMs) <= 0) {
            return;
        }
        int fd = accept(listenFd_, nullptr, nullptr);
        std::string head;
        char byte;
        while (head.find("\r\n\r\n") == std::string::npos && read(fd, &byte, 1) == 1) {
            head += byte;
        }
        std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(blocks_ * kBlock) + "\r\n\r\n";
        (void)!send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        const std::string block(kBlock, 'b');
        for (int sent = 0; sent < blocks_; ++sent) {
            std::unique_lock<std::mutex> hold(lock_);
            if (!changed_.wait_for(hold, std::chrono::milliseconds(kBoundMs),
                                   [&] { return stop_ || released_ > sent; }) ||
                stop_) {
                break;
            }
            hold.unlock();
            (void)!send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        }
        close(fd);
    }

    const int blocks_;
    int listenFd_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    int released_ = 0;   // guarded by lock_
    bool stop_ = false;  // guarded by lock_
    std::thread thread_;
};

// Waits (bounded) until the client has taken in `bytes` of the body since
// `base`, as the program's traffic counters show.
bool BodyReaches(std::int32_t base, int bytes) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (WireBytesReceived() - base < bytes) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A GET of six trickled blocks, performed on a thread of its own with a
// request on a fake clock.
struct TrickleDownload {
    TrickleDownload() {
        EnsureDataConnection();
        base = WireBytesReceived();
        request.open(peer.Url(), "", "GET");
        result = std::async(std::launch::async, [this] { return request.perform(); });
    }
    FakeClock clock;
    TricklePeer peer{6};
    HttpRequest request{clock};
    std::future<int> result;
    std::int32_t base = 0;
};

}  // namespace

TEST(HttpRequest, TimeRulesReadTheRequestsClock) {
    // A download that moves a block every 50 s goes on for five minutes of
    // the clock and succeeds: nothing bounds the whole of a request.
    {
        TrickleDownload d;
        for (int block = 1; block <= 6; ++block) {
            d.peer.Release();
            ASSERT_TRUE(BodyReaches(d.base, block * TricklePeer::kBlock)) << block;
            d.clock.advance(50000);
        }
        ASSERT_EQ(d.result.wait_for(std::chrono::milliseconds(kBoundMs)),
                  std::future_status::ready);
        EXPECT_EQ(d.result.get(), HttpRequest::kOk);
        EXPECT_EQ(d.request.getResponse().length(), 6 * TricklePeer::kBlock);
        EXPECT_EQ(d.clock.nowMs(), 300000);
    }

    // The same download stalls after its first block: it fails once the
    // stall limit has passed on the clock, not before.
    {
        TrickleDownload d;
        d.peer.Release();
        ASSERT_TRUE(BodyReaches(d.base, TricklePeer::kBlock));
        std::int64_t lastBytes = d.clock.nowMs();
        for (int step = 0; step < 100 && d.result.wait_for(std::chrono::milliseconds(20)) !=
                                             std::future_status::ready;
             ++step) {
            d.clock.advance(10000);
        }
        ASSERT_EQ(d.result.wait_for(std::chrono::milliseconds(kBoundMs)),
                  std::future_status::ready);
        EXPECT_EQ(d.result.get(), HttpRequest::kFailed);
        EXPECT_GE(d.clock.nowMs() - lastBytes, HttpRequest::kDefaultStallTimeoutMs);
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
