#include "platform/HeapRelease.h"

#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// The free bytes a worker thread leaves in the allocator's heaps after it
// held `total` bytes in pieces of `piece` and gave them all back.
std::size_t FreeLeftByAThread(std::size_t total, std::size_t piece) {
    const std::size_t before = FreeHeapBytes();
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (std::size_t held = 0; held < total; held += piece) {
            void* block = std::malloc(piece);
            static_cast<volatile char*>(block)[0] = 1;
            blocks.push_back(block);
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            std::free(*it);
        }
    });
    worker.join();
    ReleaseFreeHeap();
    const std::size_t after = FreeHeapBytes();
    return after > before ? after - before : 0;
}

// A large block given back once (an oversized stanza's buffer) must not
// teach the allocator to keep megabytes free in every heap afterwards.
// (The sanitizers bring their own allocator, which keeps what it likes.)
TEST(HeapRelease, AThreadsFreedBurstGoesBackAfterALargeBlockWent) {
    KeepHeapTrimThreshold();
    void* large = std::malloc(16 << 20);
    static_cast<volatile char*>(large)[0] = 1;
    std::free(large);
    EXPECT_LT(FreeLeftByAThread(8 << 20, 64 << 10), std::size_t{1} << 20);
}

#endif

}  // namespace ZEL_TEST_FILE
}  // namespace
