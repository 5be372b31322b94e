#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "foundation/String.h"

// What HTTP binding needs of an HTTP client: one POST at a time, and a way
// to end it from another thread. In the program it is the network layer's
// HTTP request; tests use their own.
class HttpBindClient {
  public:
    using Headers = std::vector<std::pair<String, String>>;

    virtual ~HttpBindClient() = default;
    // Posts body (UTF-8 bytes, one unit per byte) to url: 0 with the reply
    // body (bytes) and its HTTP status, or a negative code when no complete
    // reply came (failure, time-out, Abort).
    virtual int Post(const String& url, const Headers& headers, const String& body, String* reply,
                     int* status) = 0;
    // Any thread: ends a Post in progress at once; later Posts fail.
    virtual void Abort() = 0;
    // A client that can tell when a request has gone out in full answers
    // true, and calls the function last given to SetOnSent once in each
    // Post, on the posting thread, when that happened.
    virtual bool ReportsSent() const { return false; }
    virtual void SetOnSent(std::function<void()> /*sent*/) {}
};
