// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calls/VideoThreads.h"
#include "net/RemoteLog.h"
#include "tests/calls/SessionFixture.h"
#include "tests/net/LogCollector_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& line : lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

}  // namespace

// The two threads of a video call say once a second that video is not
// carried, and stop at once when their owner deletes them.
TEST(VideoThreads, LogOnceASecondUntilDeleted) {
    LogCollector collector;
    FakeEngineClockInPlace engineClock;
    FakeEngineClock& clock = engineClock.clock;
    {
        ZConnection connection(1);
        ASSERT_NE(connection.remoteLog(), nullptr);
        connection.remoteLog()->Open(&connection);
        RecordingListener listener(&connection);
        VornixSession session(&listener, Buffer("888video"), Buffer("me@example.org/phone"),
                              Buffer("peer@example.org/res"), 1);
        {
            XVideoPlayer player(session);
            XVideoRecorder recorder(session);
            ASSERT_TRUE(clock.Settle());
            // Passes at 0, 1, 2 and 3 s.
            ASSERT_TRUE(clock.Run(3500));
        }
        ASSERT_TRUE(collector.WaitFor("~XVideoRecorder() Done."));
        const std::vector<std::string>& lines = collector.Drain();
        EXPECT_EQ(CountContaining(lines, "XVideoPlayer::Main() Video is not supported"), 4);
        EXPECT_EQ(CountContaining(lines, "XVideoRecorder::Main() Video is not supported"), 4);
        EXPECT_EQ(CountContaining(lines, "XVideoPlayer::Main() Initializing video player..."), 1);
        for (const char* end : {"XVideoPlayer::Main() Active object stopped",
                                "XVideoRecorder::Main() Active object stopped",
                                "~XVideoPlayer() Done.", "~XVideoRecorder() Trying to stop..."}) {
            EXPECT_EQ(CountContaining(lines, end), 1) << end;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
