#pragma once

#include <mutex>

#include "foundation/Mutex.h"
#include "net/HttpRequest.h"

// The HTTP request a worker thread is running, so that another thread can
// abort it: each run has a request of its own, known here only while it runs.
class RunningRequest {
  public:
    // Worker thread: runs work with a fresh request and answers its result.
    template <class Work>
    auto run(Work work) {
        HttpRequest request;
        set(&request);
        auto result = work(request);
        set(nullptr);
        return result;
    }
    // Any thread: ends the running request, if any.
    void abort() {
        std::lock_guard<Mutex> hold(mutex_);
        if (request_ != nullptr) {
            request_->abort();
        }
    }

  private:
    void set(HttpRequest* request) {
        std::lock_guard<Mutex> hold(mutex_);
        request_ = request;
    }

    Mutex mutex_;
    HttpRequest* request_ = nullptr;  // guarded by mutex_
};
