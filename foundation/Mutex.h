#pragma once

#include <mutex>

// The lock that guards data shared between threads. It is recursive: the
// thread that holds it may lock it again and must unlock it as often. Waits
// have no time-out. Works with std::lock_guard.
class Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

  private:
    std::recursive_mutex mutex_;
};
