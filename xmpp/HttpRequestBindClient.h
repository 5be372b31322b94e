#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "net/HttpRequest.h"
#include "xmpp/HttpBindClient.h"

// HTTP binding's client on the network layer's HTTP request. A failed
// request gives the reason the user is told where there is one: a refused
// certificate, or kBindingNoAnswer for a manager that did not answer in time.
class HttpRequestBindClient : public HttpBindClient {
  public:
    // The clock of the request's time rules.
    explicit HttpRequestBindClient(Clock& clock = Clock::monotonic()) : request_(clock) {}
    int Post(const String& url, const Headers& headers, const String& body, String* reply,
             int* status) override;
    void Abort() override;
    bool ReportsSent() const override { return true; }
    void SetOnSent(std::function<void()> sent) override { request_.setOnSent(std::move(sent)); }

  private:
    HttpRequest request_;
    std::atomic<bool> aborted_{false};
};
