#pragma once

#include "foundation/Clock.h"
#include "foundation/String.h"
#include "foundation/ThreadIdentity.h"
#include "platform/net/NetResult.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class WorkerThread;
struct HttpJob;

// The data connection under every request. HttpEnsureDataConnection brings it
// up before a request and returns 0, or -1 when there is none;
// HttpCountWireBytes adds a request's bytes to the traffic counters. They are
// the data connection's EnsureDataConnection and CountWireTraffic; tests
// point them elsewhere.
extern int (*HttpEnsureDataConnection)();
extern void (*HttpCountWireBytes)(int sent, int received);

// One synchronous HTTP or HTTPS request: fill in URL, method, headers and
// body, perform it, read the response body as bytes (one unit per byte). The
// transfer runs on a worker thread of its own while perform waits, so the
// caller can give it up after a time-out or abort it from another thread and
// never blocks for ever. HTTPS server certificates are always checked against
// the host name. A request is used by one thread at a time; only abort may
// come from another.
//
// Its time rules (HttpDeadlines) read the clock given: the sending phase is
// bounded, a transfer that stops moving fails, and nothing bounds a transfer
// that keeps moving. Connecting is bounded by the platform's own time-out.
class HttpRequest {
  public:
    // Results of perform.
    static constexpr int kOk = 0;
    static constexpr int kFailed = -1;   // no data connection, transfer failure or error status
    static constexpr int kGivenUp = -2;  // the time-out passed or abort was called

    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDefaultStallTimeoutMs = 60000;

    explicit HttpRequest(Clock& clock = Clock::monotonic());
    // Gives up a running transfer as abort does; its worker ends on its own.
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Resets the request and takes the URL apart into scheme, host, port and
    // path. 0 when the URL is usable (http:// or https://, or no scheme, with
    // a host, a port other than 0 and a path), -1 when not; the request is
    // prepared either way.
    int open(const String& url, const String& body, const String& method);
    // Sets or replaces one header; headers go out in ascending name order.
    void setHeader(const String& name, const String& value);
    // Bounds the sending phase: from the start of the transfer until the
    // first bytes of the response body.
    void setTimeout(int ms);
    // A transfer whose response body moves no byte for this long (checked
    // every 100 ms) fails; 0 for no limit.
    void setStallTimeout(int ms);
    // Called on the thread in perform, within a few milliseconds of the
    // request having gone out in full (it may still wait for its answer);
    // not at all when it never went out.
    void setOnSent(std::function<void()> sent) { onSent_ = std::move(sent); }

    // Runs the request and waits for it: kOk with the whole body in the
    // response, kFailed, or kGivenUp. An HTTP error status (400 or above) is
    // kFailed, its body kept in the response and its code in getStatus.
    int perform();
    // Any thread. Gives up the transfer in progress: perform returns kGivenUp
    // at once. Nothing when no transfer runs or it has already finished.
    void abort();

    String getResponse() const { return response_; }
    // Why the last perform refused the server's certificate; kNone when it
    // did not.
    CertificateRefusal certificateRefusal() const { return refusal_; }
    // The last perform was given up because the server did not answer in
    // time (not by abort).
    bool timedOut() const { return timedOut_; }
    int isOk() const { return ok_; }
    // The HTTP status of the last perform's response; 0 when none came.
    int getStatus() const { return status_; }

    const String& scheme() const { return scheme_; }
    const String& host() const { return host_; }
    const String& path() const { return path_; }
    int port() const { return port_; }
    const String& method() const { return method_; }
    const std::map<String, String>& headers() const { return headers_; }
    int timeoutMs() const { return timeoutMs_; }

  private:
    Clock& clock_;
    // Everything down to stallTimeoutMs_ belongs to the thread using the request.
    String scheme_;
    String host_;
    String path_;
    int port_ = 80;
    String method_;
    std::map<String, String> headers_;
    String body_;
    String response_;
    int ok_ = 0;
    int status_ = 0;
    CertificateRefusal refusal_ = CertificateRefusal::kNone;
    bool timedOut_ = false;
    int timeoutMs_ = kDefaultTimeoutMs;
    int stallTimeoutMs_ = kDefaultStallTimeoutMs;
    std::function<void()> onSent_;

    std::mutex lock_;                       // guards worker_, workerId_ and job_ against abort
    std::unique_ptr<WorkerThread> worker_;  // the transfer's thread while perform runs
    ThreadId workerId_ = 0;
    std::shared_ptr<HttpJob> job_;  // shared with the worker while perform runs
};

// Performs one request with the method and body and returns the response body:
// the answer of the server, also when it carries an error status (its body
// says why), and the empty text when no complete answer came. A "POST" carries
// "Content-type: application/x-www-form-urlencoded".
String HttpPostForm(const String& url, const String& body, const String& method);

// The body of a successful GET; empty otherwise (an error page is no
// picture). The toolkit fetches its pictures from the web through it.
String HttpGetBody(const String& url);
