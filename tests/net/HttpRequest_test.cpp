#include "net/HttpRequest.h"
#include "net/HttpResults.h"

#include <gtest/gtest.h>

#include "foundation/ThreadIdentity.h"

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
