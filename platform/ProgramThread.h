#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The one door by which the program starts a thread of its own: a std::thread
// whose thread is entered in the process's book of the program's threads
// before it is created and leaves it once its function has returned. What
// the book holds is what the program left running, whatever the threads
// call themselves; threads that outside libraries start for themselves (the
// window's, the sound library's, a sanitizer's) are not the program's and
// are not in it. tools/check-layers.py keeps every other way of starting a
// thread out of the program's folders.
class ProgramThread {
  public:
    ProgramThread() noexcept = default;

    // Runs f(args...) on a new thread, as std::thread does (and throws as it
    // does when none can be made).
    template <class F, class... Args>
    requires std::invocable<std::decay_t<F>, std::decay_t<Args>...>
    explicit ProgramThread(F&& f, Args&&... args) {
        const uint64_t entry = Enter();
        try {
            thread_ = std::thread(
                [entry, f = std::forward<F>(f), ... args = std::forward<Args>(args)]() mutable {
                    const Running running(entry);
                    std::invoke(std::move(f), std::move(args)...);
                });
        } catch (...) {
            Leave(entry);
            throw;
        }
    }

    ProgramThread(ProgramThread&&) noexcept = default;
    // Like std::thread's: replacing a thread still joinable ends the process.
    ProgramThread& operator=(ProgramThread&&) noexcept = default;

    bool joinable() const noexcept { return thread_.joinable(); }
    void join() { thread_.join(); }
    void detach() { thread_.detach(); }
    std::thread::id get_id() const noexcept { return thread_.get_id(); }

  private:
    // On the thread, from its start until its function returns (or throws).
    class Running {
      public:
        explicit Running(uint64_t entry);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

      private:
        uint64_t entry_;
    };

    static uint64_t Enter();
    static void Leave(uint64_t entry);

    std::thread thread_;
};

// The program's threads whose function has not returned, each by the name
// the system shows for it ("starting" for one that has not run yet), oldest
// first. Any thread.
std::vector<std::string> RunningProgramThreads();
