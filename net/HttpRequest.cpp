#include "net/HttpRequest.h"

#include "foundation/Device.h"
#include "foundation/WorkerThread.h"
#include "net/HttpDeadlines.h"
#include "net/HttpResults.h"
#include "net/ZConnection.h"
#include "platform/net/HttpTransfer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPollMs = 100;
// How often perform looks whether the request has gone out, while it has not.
constexpr int kSentPollMs = 5;

String FromBytes(const std::string& bytes) {
    return String(bytes.data(), 0, static_cast<int>(bytes.size()));
}

// A host that would mean something else inside a URL (user name, query,
// fragment) is refused rather than handed on.
bool IsPlainHost(const std::string& host) {
    for (unsigned char c : host) {
        if (c <= ' ' || c == '@' || c == '?' || c == '#' || c == '\\' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

int (*HttpEnsureDataConnection)() = EnsureDataConnection;
void (*HttpCountWireBytes)(int sent, int received) = CountWireTraffic;

// What one perform shares with its worker thread. The worker works only on
// this, never on the HttpRequest, so a request may go away while a given-up
// worker still runs.
struct HttpJob {
    HttpJob(int sendTimeoutMs, int stallTimeoutMs) : deadlines(sendTimeoutMs, stallTimeoutMs) {}

    HttpCall call;          // set before the worker starts; the worker's afterwards
    std::string host;       // for the diagnostic line
    HttpTransfer transfer;  // Abort from any thread
    // The worker tells it of body bytes; perform checks it on its clock.
    HttpDeadlines deadlines;
    // Written by the worker before it reports; read by perform only after
    // taking a result other than kGivenUp.
    std::string response;
    int status = 0;  // of a complete response; 0 otherwise
    CertificateRefusal refusal = CertificateRefusal::kNone;
    std::atomic<bool> sent{false};  // set by the worker once the request went out in full
};

namespace {

void RunJob(HttpJob& job) {
    ThreadId self = CurrentThreadId();
    HttpJob* shared = &job;
    job.call.onReceived = [shared](size_t bytes) {
        shared->deadlines.Received(bytes);
        HttpCountWireBytes(0, static_cast<int>(bytes));
    };
    job.call.onSent = [shared] { shared->sent.store(true); };
    HttpReply reply;
    int outcome = HttpTransfer::kFailed;
    std::string reason = "host not usable in a URL";
    if (IsPlainHost(job.host)) {
        outcome = job.transfer.Perform(job.call, &reply);
        reason = job.transfer.LastErrorText();
        job.refusal = job.transfer.LastCertificateRefusal();
    }
    if (reply.status != 0) {
        HttpCountWireBytes(static_cast<int>(job.call.body.size()), 0);
    }
    int result = HttpRequest::kOk;
    if (outcome != HttpTransfer::kOk) {
        result = HttpRequest::kFailed;
        if (outcome != HttpTransfer::kAborted) {
            std::fprintf(stderr, "HttpRequest::run() %s: %s, %d\n", job.host.c_str(),
                         reason.c_str(), outcome);
        }
    } else {
        job.status = reply.status;
        if (reply.status >= 400) {
            result = HttpRequest::kFailed;
        }
    }
    job.response = std::move(reply.body);
    HttpResults::Shared().Report(self, result);
}

}  // namespace

HttpRequest::HttpRequest(Clock& clock) : clock_(clock) {}

HttpRequest::~HttpRequest() {
    abort();
}

int HttpRequest::open(const String& url, const String& body, const String& method) {
    scheme_ = "http://";
    host_ = String();
    path_ = String();
    port_ = 80;
    response_ = String();
    ok_ = 0;
    status_ = 0;
    body_ = body;
    method_ = method;

    String rest = url;
    if (rest.startsWith("http://")) {
        rest = rest.substring(7);
    }
    int at = rest.indexOf("://");
    if (at >= 0) {
        scheme_ = rest.substring(0, at + 3);
        rest = rest.substring(at + 3);
        if (scheme_ == String("https://")) {
            port_ = 443;
        }
    }
    at = rest.indexOf("/");
    if (at >= 0) {
        path_ = rest.substring(at);
        rest = rest.substring(0, at);
    }
    at = rest.indexOf(":");
    if (at >= 0) {
        port_ = std::atoi(rest.substring(at + 1).narrow());
        rest = rest.substring(0, at);
    }
    host_ = rest;

    bool knownScheme = scheme_ == String("http://") || scheme_ == String("https://");
    return knownScheme && !host_.isEmpty() && port_ != 0 && !path_.isEmpty() ? 0 : -1;
}

void HttpRequest::setHeader(const String& name, const String& value) {
    headers_[name] = value;
}

void HttpRequest::setTimeout(int ms) {
    timeoutMs_ = ms;
}

void HttpRequest::setStallTimeout(int ms) {
    stallTimeoutMs_ = ms;
}

int HttpRequest::perform() {
    ok_ = 0;
    status_ = 0;
    refusal_ = CertificateRefusal::kNone;
    timedOut_ = false;
    response_ = String();
    if (HttpEnsureDataConnection() != 0) {
        return kFailed;
    }

    auto job = std::make_shared<HttpJob>(timeoutMs_, stallTimeoutMs_);
    job->host = host_.bytes();
    HttpCall& call = job->call;
    call.method = method_.bytes();
    call.url = (scheme_ + host_ + ":" + port_ + path_).bytes();
    for (const auto& [name, value] : headers_) {
        call.headers.emplace_back(name.bytes(), value.bytes());
    }
    call.body = body_.bytes();
    call.userAgent = "Zelvorant";
    // The time rules are ours, on our clock; the platform keeps only its
    // bound on connecting.
    call.totalTimeoutMs = 0;
    call.stallTimeoutMs = 0;
    // The sending phase starts with the worker, so a worker that never gets
    // going is given up like a server that never answers.
    job->deadlines.Start(clock_.nowMs());

    ThreadId id;
    {
        std::lock_guard<std::mutex> hold(lock_);
        job_ = job;
        worker_ = std::make_unique<WorkerThread>([job] { RunJob(*job); });
        workerId_ = id = worker_->threadId();
        worker_->start();
    }

    HttpResults& results = HttpResults::Shared();
    int value = kFailed;
    bool stalled = false;
    bool sentTold = !onSent_;
    for (;;) {
        results.Wait(id, sentTold ? kPollMs : kSentPollMs);
        if (!sentTold && job->sent.load()) {
            sentTold = true;
            onSent_();
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Taking the result and letting go of the job under lock_ keeps abort
        // from giving up a worker whose result has already been taken.
        if (results.Take(id, &value)) {
            if (value != kGivenUp) {
                response_ = FromBytes(job->response);
                status_ = job->status;
                refusal_ = job->refusal;
            } else if (stalled) {
                value = kFailed;  // a failure of the transfer, not a time-out of ours
            }
            worker_.reset();  // a running thread goes on without its object
            job_.reset();
            workerId_ = 0;
            break;
        }
        HttpDeadlines::Verdict verdict = job->deadlines.Check(clock_.nowMs());
        if (verdict != HttpDeadlines::Verdict::kRunning && results.GiveUp(id)) {
            stalled = verdict == HttpDeadlines::Verdict::kStalled;
            timedOut_ = true;
            job->transfer.Abort();
        }
    }
    ok_ = value == kOk ? 1 : 0;
    return value;
}

void HttpRequest::abort() {
    std::lock_guard<std::mutex> hold(lock_);
    if (job_ && HttpResults::Shared().GiveUp(workerId_)) {
        job_->transfer.Abort();
    }
}

String HttpPostForm(const String& url, const String& body, const String& method) {
    HttpRequest request;
    request.open(url, body, method);
    if (method == String("POST")) {
        request.setHeader("Content-type", "application/x-www-form-urlencoded");
    }
    int result = request.perform();
    if (result == HttpRequest::kOk || request.getStatus() != 0) {
        return request.getResponse();
    }
    return String();
}

String HttpGetBody(const String& url) {
    HttpRequest request;
    if (request.open(url, String(), String("GET")) != 0 || request.perform() != HttpRequest::kOk) {
        return String();
    }
    return request.getResponse();
}
