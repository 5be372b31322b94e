#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/NetResult.h"

// One HTTP or HTTPS request and its response, run on the calling thread.
// HTTPS certificates are checked against the URL's host and TlsTrust. Every
// phase is bounded by a time-out, and Abort from another thread ends the
// transfer within a moment. Redirects are followed, never from https to http.
struct HttpCall {
    std::string method = "GET";
    std::string url;  // http:// or https://
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // bytes; sent when not empty or when the method is POST
    std::string userAgent = "Zelvorant";
    int connectTimeoutMs = 30000;
    int totalTimeoutMs = 120000;
    // A transfer that moves under one byte a second for this long (rounded
    // up to whole seconds) fails as timed out, so a server that stops
    // answering cannot hold it until the total time-out; 0 for no limit.
    int stallTimeoutMs = 0;
    size_t maxResponseBytes = 32u << 20;
    // Called on the performing thread with the size of each block of the
    // response body as it arrives.
    std::function<void(size_t)> onReceived;
    // Called once on the performing thread when the request, its headers and
    // its body, has been handed to the network in full.
    std::function<void()> onSent;
};

struct HttpReply {
    int status = 0;    // the HTTP status code, 0 when no response came
    std::string body;  // the response body's bytes
};

class HttpTransfer {
  public:
    // Results of Perform.
    static constexpr int kOk = 0;         // a complete response, whatever its status
    static constexpr int kFailed = -1;    // no complete response; see LastErrorText
    static constexpr int kAborted = -2;   // Abort was called
    static constexpr int kTimedOut = -3;  // a time-out of the call passed

    HttpTransfer() = default;
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Runs the call; the reply holds what arrived (a partial body after a
    // failure). Once aborted, a transfer refuses every later call.
    int Perform(const HttpCall& call, HttpReply* reply);
    // Thread-safe; ends a Perform in progress or to come.
    void Abort();
    std::string LastErrorText() const;
    // Why the last Perform refused the server's certificate; kNone when it
    // did not.
    CertificateRefusal LastCertificateRefusal() const;

  private:
    std::atomic<bool> aborted_{false};
    mutable std::mutex lock_;
    void* multi_ = nullptr;  // guarded by lock_: the curl multi handle of the running Perform
    std::string lastError_;  // guarded by lock_
    CertificateRefusal refusal_ = CertificateRefusal::kNone;  // guarded by lock_
};
