/*
 * Passes one integer per worker from the thread that finishes to the thread that waits, through a
 * locked map in which the first of Report and GiveUp to insert decides the result. A reported
 * entry goes as soon as Take reads it. A given-up entry stays until both Take and Report have
 * visited it, in either order.
 */
#include "net/HttpResults.h"

#include <chrono>

HttpResults& HttpResults::Shared() {
    // Never destroyed: a given-up worker may still report while the program ends.
    static HttpResults* shared = new HttpResults();
    return *shared;
}

void HttpResults::Visit(std::map<ThreadId, Entry>::iterator entry) {
    if (entry->second.oneSideDone) {
        results_.erase(entry);
    } else {
        entry->second.oneSideDone = true;
    }
}

void HttpResults::Report(ThreadId worker, int result) {
    std::lock_guard<std::mutex> hold(lock_);
    auto entry = results_.find(worker);
    if (entry != results_.end()) {
        Visit(entry);  // given up before it finished
        return;
    }
    results_.emplace(worker, Entry{result, false});
    changed_.notify_all();
}

bool HttpResults::GiveUp(ThreadId worker) {
    std::lock_guard<std::mutex> hold(lock_);
    // emplace leaves an existing entry alone, so a reported result is not replaced by -2.
    if (!results_.emplace(worker, Entry{kGivenUp, false}).second) {
        return false;
    }
    changed_.notify_all();
    return true;
}

bool HttpResults::Wait(ThreadId worker, int waitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(waitMs),
                             [&] { return results_.count(worker) != 0; });
}

bool HttpResults::Take(ThreadId worker, int* result) {
    std::lock_guard<std::mutex> hold(lock_);
    auto entry = results_.find(worker);
    if (entry == results_.end()) {
        return false;
    }
    *result = entry->second.result;
    // A second Take here would count as the worker's visit.
    if (*result == kGivenUp) {
        Visit(entry);
    } else {
        results_.erase(entry);
    }
    return true;
}
