// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "calls/EndReason.h"
#include "calls/XPlayer.h"
#include "calls/XRecorder.h"
#include "platform/audio/AudioDevice.h"
#include "tests/calls/SessionFixture.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// The media factory with the call's real audio threads in place of idle ones.
class AudioMediaFactory : public FakeMediaFactory {
  public:
    std::unique_ptr<MediaThread> MakePlayer(VornixSession& session) override {
        return std::make_unique<XPlayer>(session);
    }
    std::unique_ptr<MediaThread> MakeRecorder(VornixSession& session) override {
        return std::make_unique<XRecorder>(session);
    }
};

}  // namespace

class CallAudioSession : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "zel-call-session-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        SetAudioChoice(AudioChoice{"wav", (folder_ / "played.wav").string(), ""});
        SetMediaFactory(&audio);
    }
    void TearDown() override {
        SessionFixture::TearDown();
        SetAudioChoice(AudioChoice{"null", "", ""});
        fs::remove_all(folder_);
    }

    // Bytes of speech written to the played WAV so far.
    size_t PlayedBytes() const {
        std::ifstream in(folder_ / "played.wav", std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes.size() < 44 ? 0 : bytes.size() - 44;
    }

    AudioMediaFactory audio;

  private:
    fs::path folder_;
};

// An accepted call starts its audio devices through the media factory: 180 ms
// of silence, then comfort noise every 60 ms while nothing arrives; deleting
// the session stops them, so no more audio is played afterwards.
TEST_F(CallAudioSession, AcceptedCallPlaysUntilDeleted) {
    auto session = MakeSession("4711");
    session->state = VornixSession::IncomingRinging;
    ASSERT_EQ(1, session->Accept(Buffer("PCMU")));
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(3u * 960, PlayedBytes());
    ASSERT_TRUE(clock.Run(120, 20));
    EXPECT_EQ(3u * 960 + 2 * 320, PlayedBytes());

    session.reset();
    ASSERT_TRUE(clock.Run(240, 20));
    EXPECT_EQ(3u * 960 + 2 * 320, PlayedBytes());
}

namespace {

// The fake clock, with socket reads that wait a whole minute for a datagram.
class LongReadClock : public FakeEngineClock {
  public:
    int ReadWaitMs(int ms) override { return 60000; }
};

}  // namespace

// Deleting a call wakes its receive thread from its socket read instead of
// waiting the read out: the manager deletes ended calls one after another.
TEST_F(CallAudioSession, DeletingWakesTheReceiveThreadFromItsRead) {
    LongReadClock longReads;
    SetEngineClock(&longReads);
    auto session = MakeSession("4712");
    ASSERT_TRUE(longReads.Settle()) << "the session's gathering did not end";
    session->state = VornixSession::IncomingRinging;
    ASSERT_EQ(1, session->Accept(Buffer("PCMU")));
    // Let the receive thread reach its read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto deleted = std::async(std::launch::async, [&session] { session.reset(); });
    EXPECT_EQ(std::future_status::ready, deleted.wait_for(std::chrono::seconds(5)));
    deleted.get();
    SetEngineClock(&clock);
}

namespace {

int ThreadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

}  // namespace

// Fifty calls in a row, each accepted with its real audio threads and then
// deleted: every thread they made has ended afterwards.
TEST_F(CallAudioSession, FiftyCallsInARowLeaveNoThread) {
    const int before = ThreadsOfThisProcess();
    for (int n = 0; n < 50; ++n) {
        auto session = MakeSession(("row" + std::to_string(n)).c_str());
        session->state = VornixSession::IncomingRinging;
        ASSERT_EQ(1, session->Accept(Buffer("PCMU")));
        ASSERT_TRUE(clock.Run(60, 20));
        session->Terminate(EndedByLocalUser, true);
        session.reset();
    }
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(before, ThreadsOfThisProcess());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
