#pragma once

#include "foundation/ThreadIdentity.h"

#include <condition_variable>
#include <map>
#include <mutex>

// Where the worker thread of each HTTP request leaves its result for the
// thread that waits in HttpRequest::perform, by the worker's thread number:
// 0 success, -1 failure, -2 given up (time-out or abort). Shared by every
// request and worker; any thread.
class HttpResults {
  public:
    static constexpr int kGivenUp = -2;

    static HttpResults& Shared();

    // The worker's last step: stores its result. A worker that was given up
    // reports nothing; its entry goes once the waiter has taken it as well.
    void Report(ThreadId worker, int result);
    // Records kGivenUp for a worker that has not reported yet. True when it
    // did; false when the worker had reported or was already given up.
    bool GiveUp(ThreadId worker);
    // Waits up to waitMs for the worker's entry; true when there is one.
    bool Wait(ThreadId worker, int waitMs);
    // Takes the worker's entry when there is one. A kGivenUp stays until the
    // worker has reported too, so that its late report finds it.
    bool Take(ThreadId worker, int* result);

  private:
    struct Entry {
        int result;
        bool oneSideDone;  // of a given-up entry: the waiter or the worker is through with it
    };
    // Removes a given-up entry on its second visit.
    void Visit(std::map<ThreadId, Entry>::iterator entry);

    std::mutex lock_;
    std::condition_variable changed_;    // signalled under lock_ at every new entry
    std::map<ThreadId, Entry> results_;  // guarded by lock_
};
