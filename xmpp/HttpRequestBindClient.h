#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "net/HttpRequest.h"
#include "xmpp/HttpBindClient.h"

// HTTP binding's client on the network layer's HTTP request.
class HttpRequestBindClient : public HttpBindClient {
  public:
    int Post(const String& url, const Headers& headers, const String& body, String* reply,
             int* status) override;
    void Abort() override;
    bool ReportsSent() const override { return true; }
    void SetOnSent(std::function<void()> sent) override { request_.setOnSent(std::move(sent)); }

  private:
    HttpRequest request_;
    std::atomic<bool> aborted_{false};
};
