/*
 * Drives HttpDeadlines with times made up by the tests, in milliseconds, so that hours of a
 * transfer are checked without waiting. A transfer begins with Start, arriving bytes are told
 * through Received, and Check gives the verdict for a moment. The first test probes each limit one
 * millisecond before it and right at it; the second shows that there is no limit on the whole.
 */
#include "net/HttpDeadlines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Verdict = HttpDeadlines::Verdict;

// One step of a transfer: bytes of the body that arrived (0: none), then a
// check at atMs and what it must find.
struct Step {
    int bytes;
    std::int64_t atMs;
    Verdict verdict;
};

}  // namespace

TEST(HttpDeadlines, EachLimitAtItsEdge) {
    struct Case {
        const char* what;
        int sendTimeoutMs;
        int stallTimeoutMs;
        std::vector<Step> steps;  // the transfer starts at 0
    };
    const Case cases[] = {
        {"silent through the sending phase",
         30000,
         60000,
         {{0, 29999, Verdict::kRunning}, {0, 30000, Verdict::kSendingTooLong}}},
        {"silent with a stall limit shorter than the sending phase",
         200000,
         1000,
         {{0, 999, Verdict::kRunning}, {0, 1000, Verdict::kStalled}}},
        {"the first bytes end the sending phase",
         30000,
         60000,
         {{10, 100, Verdict::kRunning},
          {0, 30000, Verdict::kRunning},
          {0, 60099, Verdict::kRunning},
          {0, 60100, Verdict::kStalled}}},
        {"every byte restarts the stall wait",
         30000,
         60000,
         {{1, 100, Verdict::kRunning},
          {1, 60000, Verdict::kRunning},
          {0, 119999, Verdict::kRunning},
          {0, 120000, Verdict::kStalled}}},
        {"no stall limit",
         30000,
         0,
         {{1, 100, Verdict::kRunning}, {0, 24 * 3600 * 1000, Verdict::kRunning}}},
    };
    for (const Case& c : cases) {
        HttpDeadlines deadlines(c.sendTimeoutMs, c.stallTimeoutMs);
        deadlines.Start(0);
        for (const Step& step : c.steps) {
            if (step.bytes > 0) {
                // Received is given no time; the Check that follows dates the bytes. Ten bytes
                // seen by the check at 100 with a stall limit of 60000 therefore stall at 60100,
                // not at 60000.
                deadlines.Received(static_cast<size_t>(step.bytes));
            }
            EXPECT_EQ(deadlines.Check(step.atMs), step.verdict) << c.what << " at " << step.atMs;
        }
    }
}

TEST(HttpDeadlines, NothingBoundsATransferThatKeepsMoving) {
    // A download of ten minutes, a block every 50 s.
    HttpDeadlines deadlines(30000, 60000);
    // Starting at 5000 rather than 0 makes the limits count from Start.
    deadlines.Start(5000);
    // Thirteen blocks, at 5000 to 605000. The second check of each round comes 49999 ms after its
    // block, past the sending limit of 30000 but within the stall limit of 60000.
    for (std::int64_t at = 5000; at <= 5000 + 10 * 60 * 1000; at += 50000) {
        deadlines.Received(4096);
        ASSERT_EQ(deadlines.Check(at), Verdict::kRunning) << at;
        ASSERT_EQ(deadlines.Check(at + 49999), Verdict::kRunning) << at;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
