#pragma once

#include <mutex>
#include <string>

#include "platform/net/NetResult.h"

// The reason of a socket's last failure, kept for diagnostics; any thread may
// set or read it.
class ErrorText {
  public:
    // Keeps reason; returns kNetFailed, so a failure reads "return Set(...)".
    int Set(const std::string& reason) {
        std::lock_guard<std::mutex> hold(lock_);
        text_ = reason;
        return kNetFailed;
    }
    std::string Get() const {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

  private:
    mutable std::mutex lock_;
    std::string text_;  // guarded by lock_
};
