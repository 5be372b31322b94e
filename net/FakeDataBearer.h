#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/ZConnection.h"

// A data bearer a test controls: it comes up or fails as told, and records
// which destinations were asked for and which handles are still held.
// Installs itself for its lifetime (SetDataBearer) and restores the
// platform's bearer afterwards.
class FakeDataBearer : public DataBearer {
  public:
    FakeDataBearer() { SetDataBearer(this); }
    ~FakeDataBearer() override { SetDataBearer(nullptr); }
    FakeDataBearer(const FakeDataBearer&) = delete;
    FakeDataBearer& operator=(const FakeDataBearer&) = delete;

    int64_t Establish(const NetworkGuid& destination, std::string* reason) override {
        std::lock_guard<std::mutex> hold(lock_);
        asked_.push_back(destination);
        if (!up.load()) {
            *reason = "no bearer (fake)";
            return 0;
        }
        held_.insert(++lastHandle_);
        return lastHandle_;
    }
    void Release(int64_t handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        held_.erase(handle);
    }

    // Whether Establish succeeds.
    std::atomic<bool> up{true};

    std::vector<NetworkGuid> asked() const {
        std::lock_guard<std::mutex> hold(lock_);
        return asked_;
    }
    std::set<int64_t> held() const {
        std::lock_guard<std::mutex> hold(lock_);
        return held_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<NetworkGuid> asked_;  // guarded by lock_
    std::set<int64_t> held_;          // guarded by lock_
    int64_t lastHandle_ = 0;          // guarded by lock_
};
