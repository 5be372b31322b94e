// support: xmpp/ContactPeer
// Calls between a call peer and a foreign client built on libpurple
// (tests/calls/purple_peer.c) over prosody, both ways and in both codecs:
// the tone each side captures is found in what the other played, and every
// call, whichever side ends it, leaves no thread of its own behind.
//
// libpurple's ICE library ignores loopback interfaces, so the test runs in
// network and host-name namespaces of its own, with an address on a device
// that is not a loopback one; that needs root (CAP_SYS_ADMIN and
// CAP_NET_ADMIN), and the test skips, saying so, without it. It skips as
// well when purple_peer was not built (no libpurple development files).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "calls/EndReason.h"
#include "tests/calls/CallPeerTools.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The calling thread (and what it starts) in fresh network and host-name
// namespaces: lo up, 127.0.0.2 on an ifb device, and the host named
// "localhost", so that the address a call peer finds for its own host name
// (where a container's host name may name an address that does not exist
// in here) is 127.0.0.1. Back in the old ones when it goes.
class PrivateNetwork {
  public:
    PrivateNetwork() {
        oldNet_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        oldUts_ = open("/proc/self/ns/uts", O_RDONLY | O_CLOEXEC);
        if (oldNet_ < 0 || oldUts_ < 0 || unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0) {
            why_ = std::string("no network namespace of its own (") + std::strerror(errno) +
                   "): run as root";
            return;
        }
        entered_ = true;
        if (sethostname("localhost", 9) != 0) {
            why_ = std::string("sethostname: ") + std::strerror(errno);
            return;
        }
        // In two steps: "addrgenmode none" in the same command as "up" still
        // gives the device an IPv6 link-local address, which libpurple offers.
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "link", "set", "lo", "up"},
            {"ip", "link", "add", "zl0", "type", "ifb"},
            {"ip", "link", "set", "zl0", "addrgenmode", "none"},
            {"ip", "link", "set", "zl0", "up"},
            {"ip", "addr", "add", "127.0.0.2/32", "dev", "zl0"}};
        for (const auto& step : steps) {
            std::string output;
            if (RunProgram(step, output, 10) != 0) {
                why_ = "ip " + step[1] + " " + step[2] + " " + step[3] + ": " + output;
                return;
            }
        }
        ok_ = true;
    }
    ~PrivateNetwork() {
        if (entered_ && (setns(oldNet_, CLONE_NEWNET) != 0 || setns(oldUts_, CLONE_NEWUTS) != 0)) {
            ADD_FAILURE() << "setns: " << std::strerror(errno);
        }
        for (int fd : {oldNet_, oldUts_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

  private:
    int oldNet_ = -1;
    int oldUts_ = -1;
    bool entered_ = false;
    bool ok_ = false;
    std::string why_;
};

// libpurple calls only roster contacts whose presence it has: each account
// has the other, both ways, in prosody's own storage (read at each login).
void ShareRosters(const PeerServer& server, const std::string& a, const std::string& b) {
    const std::string folder = server.dir() + "/data/localhost/roster";
    RunCommand("mkdir -p '" + folder + "'");
    for (const auto& [user, contact] : {std::pair{a, b}, std::pair{b, a}}) {
        std::ofstream(folder + "/" + user + ".dat")
            << "return {\n\t[\"" << contact
            << "@localhost\"] = { subscription = \"both\"; groups = {}; };\n};\n";
    }
}

#ifdef ZEL_PURPLE_PEER
std::unique_ptr<ContactPeer> PurplePeer(const PeerServer& server, const std::string& user) {
    // GStreamer and libpurple keep their state in HOME and the cache folder.
    const std::string folder = server.dir() + "/purple";
    RunCommand("mkdir -p '" + folder + "'");
    return std::make_unique<ContactPeer>(
        ContactPeer::Program{},
        std::vector<std::string>{
            "/usr/bin/env", "HOME=" + folder, "XDG_CACHE_HOME=" + folder + "/cache",
            "GST_REGISTRY=" + folder + "/registry.bin", ZEL_PURPLE_PEER, user + "@localhost",
            user + "pw", std::to_string(server.port("c2s_port")), server.value("ca_file"), folder});
}
#endif

// Whether purple knows that jid can take audio calls (it asks our disco#info
// for the ext our presence names), within ten seconds.
bool KnowsVoice(ContactPeer& purple, const std::string& jid) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        size_t mark = purple.LineCount();
        purple.Command({"caps", jid});
        const std::string caps = purple.WaitAfter(mark, "caps\t");
        if (caps.empty()) {
            return false;  // stuck or gone
        }
        if (std::atoi(FieldOf(caps, 2).c_str()) & 1) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Seconds of 8 kHz 16-bit mono audio in a file that grows as it is played
// (a WAV's 44-byte head counts as nothing).
double PlayedSeconds(const std::string& file, size_t head) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error || size < head ? 0 : static_cast<double>(size - head) / 16000;
}

// Waits, bounded, until each file holds the seconds wanted: under load the
// media start late, and a file that stops growing (a side that plays
// nothing) fails within the bound rather than later in the tone check.
void AwaitPlayed(const std::vector<std::pair<std::string, size_t>>& files, double wanted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (const auto& [file, head] : files) {
        while (PlayedSeconds(file, head) < wanted && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_GE(PlayedSeconds(file, head), wanted) << "played too little in 15 s: " << file;
    }
}

// Waits, bounded, until the process runs no more threads than it did before
// a call (the manager deletes an ended call on its next pass, and the call's
// threads stop then); the count it ended at.
int AwaitThreads(pid_t pid, int before) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int now = ThreadsOf(pid);
    while (now > before && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        now = ThreadsOf(pid);
    }
    return now;
}

// What a case played, copied out of the server's folder (which goes with
// the test) when the case failed, for a look at the audio.
class KeepIfFailed {
  public:
    explicit KeepIfFailed(std::string prefix) : prefix_(std::move(prefix)) {}
    ~KeepIfFailed() {
        if (!testing::Test::HasFailure()) {
            return;
        }
        const std::filesystem::path folder = ZEL_TEST_OUTPUT_DIR "/purple";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        for (const char* end : {"-alice.wav", "-purple.raw", "-purple.wav"}) {
            const std::filesystem::path file = prefix_ + end;
            if (std::filesystem::copy_file(file, folder / file.filename(),
                                           std::filesystem::copy_options::overwrite_existing,
                                           error)) {
                std::fprintf(stderr, "kept %s\n", (folder / file.filename()).c_str());
            }
        }
    }
    KeepIfFailed(const KeepIfFailed&) = delete;
    KeepIfFailed& operator=(const KeepIfFailed&) = delete;

  private:
    std::string prefix_;
};

}  // namespace

TEST(PurplePeer, ToneBothWaysInEitherDirectionAndCodec) {
#ifndef ZEL_PURPLE_PEER
    GTEST_SKIP() << "purple_peer was not built: libpurple-dev and "
                    "libgstreamer1.0-dev missing";
#else
    PrivateNetwork network;
    if (!network.ok()) {
        GTEST_SKIP() << "libpurple's ICE library needs a non-loopback device, so this test "
                        "makes a network namespace; it cannot here: "
                     << network.why();
    }
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ShareRosters(server, "alice", "carol");
    auto alice = CallPeer(server, "alice");
    auto purple = PurplePeer(server, "carol");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(purple->FullJid().empty()) << Dump(*purple);
    const std::string aliceJid = alice->FullJid();
    const std::string purpleJid = purple->FullJid();
    Command(*alice, {"presence"});
    ASSERT_TRUE(KnowsVoice(*purple, aliceJid)) << Dump(*purple);
    Command(*alice, {"header", "2"});
    Command(*alice, {"quality", "4"});
    const std::string tone = MakeTone(server);

    // Stock libpurple calling us: our side of the call is what is tested;
    // its agent sends nothing without the credentials fix (purple_peer.c).
    // libpurple hanging up sends terminate and never answers ours: our side
    // must end the call on it alone.
    struct Case {
        bool purpleCalls;
        const char* codec;  // ours, and purple's first choice
        bool fix;
        bool purpleHangsUp;
    };
    size_t a = 0, p = 0;
    int n = 0;
    const int threadsBefore = ThreadsOf(alice->pid());
    for (const Case& c : {Case{true, "PCMU", false, false}, Case{true, "PCMU", true, false},
                          Case{true, "speex", true, false}, Case{false, "PCMU", true, false},
                          Case{false, "speex", true, false}, Case{true, "PCMU", true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.purpleCalls ? "libpurple calls, " : "we call libpurple, ") << c.codec
                     << (c.fix ? "" : ", stock libpurple")
                     << (c.purpleHangsUp ? ", libpurple hangs up" : ""));
        ASSERT_TRUE(Command(*purple, {"fix", c.fix ? "on" : "off"}));
        const std::string prefix = server.dir() + "/purple" + std::to_string(++n);
        KeepIfFailed keep(prefix);
        const std::string alicePlays = prefix + "-alice.wav";
        const std::string purplePlays = prefix + "-purple.raw";
        ASSERT_TRUE(Command(*alice, {"audio", alicePlays, tone}));
        ASSERT_TRUE(Command(*purple, {"audio", purplePlays}));
        ASSERT_TRUE(Command(*purple, {"codecs", c.codec}));
        std::string id;
        if (c.purpleCalls) {
            ASSERT_TRUE(Command(*purple, {"call", aliceJid}));
            id = FieldOf(alice->WaitAfter(a, "event\tIncomingCall", {purpleJid}), 2);
            ASSERT_FALSE(id.empty()) << Dump(*alice);
            ASSERT_TRUE(Command(*alice, {"accept", id, c.codec}));
            ASSERT_FALSE(alice->WaitAfter(a, "event\tIncomingEstablished", {id}).empty())
                << Dump(*alice);
        } else {
            ASSERT_TRUE(Command(*alice, {"call", purpleJid, c.codec}));
            id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {purpleJid}), 2);
            ASSERT_FALSE(id.empty()) << Dump(*alice);
            ASSERT_FALSE(purple->WaitAfter(p, "incoming\t").empty()) << Dump(*purple);
            ASSERT_TRUE(Command(*purple, {"accept"}));
            ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty())
                << Dump(*alice);
        }
        // Our offer names the codec asked for; our answer names the payload
        // of libpurple's offer that we send: the codec asked for, Speex too
        // under libpurple's own id and without a bit rate.
        EXPECT_TRUE(alice->Has("sent\t", {id, c.purpleCalls ? "type='accept'" : "type='initiate'",
                                          std::string("name='") + c.codec + "'"}));
        if (c.fix) {
            EXPECT_GT(std::atoi(FieldOf(purple->WaitAfter(p, "fixed\t"), 1).c_str()), 0)
                << Dump(*purple);
        }
        std::vector<std::pair<std::string, size_t>> played = {{purplePlays, 0}};
        if (c.fix) {
            played.emplace_back(alicePlays, 44);
        }
        AwaitPlayed(played, 5.0);
        if (c.purpleHangsUp) {
            ASSERT_TRUE(Command(*purple, {"hangup"}));
            // On the terminate itself, which nothing answers: not on our
            // time-out for a peer gone silent (25 s).
            const std::string released = alice->WaitAfter(a, "event\tReleasedCall", {id}, 5000);
            ASSERT_FALSE(released.empty()) << "we did not end the call libpurple hung up\n"
                                           << Dump(*alice);
            EXPECT_EQ(std::to_string(EndedByRemoteUser), FieldOf(released, 4)) << released;
            EXPECT_TRUE(alice->Has("received\t", {purpleJid, id, "type='terminate'"}));
            EXPECT_FALSE(alice->Has("sent\t", {id, "type='terminate'"}))
                << "a terminate is not answered with another";
        } else {
            ASSERT_TRUE(Command(*alice, {"hangup", id}));
            EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        }
        // A media pipeline that went wrong shows here: libpurple hangs in
        // ending the call, and every later case would wait on it.
        ASSERT_FALSE(purple->WaitAfter(p, "ended\t", {}, 5000).empty())
            << "libpurple did not end the call\n"
            << Dump(*purple);
        ASSERT_FALSE(purple->Has("error\t")) << "libpurple's media pipeline failed\n"
                                             << Dump(*purple);
        // The call's session, receive and send threads have gone.
        EXPECT_EQ(threadsBefore, AwaitThreads(alice->pid(), threadsBefore));
        const std::string purpleWav = prefix + "-purple.wav";
        RunCommand("sox -t raw -r 8000 -e signed-integer -b 16 -c 1 '" + purplePlays + "' '" +
                   purpleWav + "'");
        // libpurple's own Speex path is rough both ways: its encoder sends
        // the tone clipped, and it plays our three-frame packets at a fifth
        // of their level (libspeex decodes the same packets at full level).
        const bool speex = std::string(c.codec) == "speex";
        ExpectTone(purpleWav, speex ? 150 : 50, speex ? 0.03 : 0.05);
        if (c.fix) {
            ExpectTone(alicePlays, speex ? 150 : 50, speex ? 0.03 : 0.05);
        }
    }
#endif
}

}  // namespace ZEL_TEST_FILE
}  // namespace
