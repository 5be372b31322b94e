#include "foundation/ThreadIdentity.h"

#include <atomic>

namespace {

std::atomic<ThreadId> nextId{1};
thread_local ThreadId currentId = 0;

}  // namespace

ThreadId ThreadIdentity::current() {
    if (currentId == 0) {
        currentId = allocate();
    }
    return currentId;
}

ThreadId ThreadIdentity::allocate() {
    return nextId.fetch_add(1, std::memory_order_relaxed);
}

void ThreadIdentity::adopt(ThreadId id) {
    currentId = id;
}
