#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback port nobody listens on: bound by the system's choice, then let
// go; 0 when none could be had.
int ClosedLoopbackPort();

class LinkRelay;

// Runs step() every 50 ms of real time until a second passes without a byte
// through the relay either way (what a server sends after a login has
// arrived and been answered); false when that takes beyond waitMs.
bool WaitQuiet(const LinkRelay& relay, const std::function<void()>& step, int waitMs);

// A TCP relay on 127.0.0.1 in front of a server's port, on a thread of its
// own, that can break the link the way networks do (each in force when it
// returns):
//   freeze()   the links open now stay open but pass nothing more, either
//              way (a dead route); new links pass
//   mute()     the links open now pass nothing more from the server to the
//              client; the client's bytes still go through
//   cut()      every link closes and new ones are refused (a stopped server)
//   restore()  new links are taken again on the same port
//   stripStartTls()  from now on the STARTTLS offer is taken out of what the
//              server sends (someone on the path who wants the stream in
//              the clear); the offer must come within one read
class LinkRelay {
  public:
    explicit LinkRelay(int targetPort);
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    // 0 when no port could be opened.
    int port() const { return port_; }
    void freeze() { command(Command::kFreeze); }
    void mute() { command(Command::kMute); }
    void cut() { command(Command::kCut); }
    void restore() { command(Command::kRestore); }
    void stripStartTls() { strip_ = true; }
    // Links taken so far, and bytes passed each way.
    int links() const { return links_; }
    std::int64_t bytesToServer() const { return bytesToServer_; }
    std::int64_t bytesToClient() const { return bytesToClient_; }
    // The first bytes the clients sent, in the order they passed (at most
    // kKeptBytes): whether a link opened in the clear or with TLS.
    std::string sentToServer() const;
    // The same of what the server sent, as the clients received it.
    std::string sentToClient() const;
    static constexpr size_t kKeptBytes = 65536;

  private:
    enum class Command { kNone, kFreeze, kMute, kCut, kRestore };
    struct Link {
        int client;
        int server;
        bool frozen;
        bool muted;
    };

    void command(Command what);
    bool listen();
    void run();
    void apply(Command what);
    void closeLink(Link& link);
    // Passes what one side has to the other; false when the link ended.
    bool pass(int from, int to, bool toServer);

    const int targetPort_;
    int port_ = 0;
    int listener_ = -1;       // relay thread (after construction)
    std::vector<Link> open_;  // relay thread
    std::mutex lock_;
    std::condition_variable applied_;
    std::vector<Command> commands_;  // guarded by lock_
    mutable std::mutex keptLock_;
    std::string kept_;          // guarded by keptLock_
    std::string keptToClient_;  // guarded by keptLock_
    std::atomic<bool> strip_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> links_{0};
    std::atomic<std::int64_t> bytesToServer_{0};
    std::atomic<std::int64_t> bytesToClient_{0};
    std::thread thread_;
};
