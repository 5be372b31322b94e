#pragma once

// A TCP listener on 127.0.0.1 that plays a misbehaving web server for the
// HTTP client's tests: it takes each connection on its own thread, records
// the request, writes a fixed answer (possibly nothing, or a response cut
// short) and then holds the connection silently until the client leaves or
// the peer is destroyed. Every wait is bounded.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

inline constexpr int kHttpPeerWaitMs = 20000;

// A TCP socket listening on 127.0.0.1 at a port the system picks (into
// *port); -1 when none could be made.
int ListenOnLoopback(int* port);

class HttpTestPeer {
  public:
    explicit HttpTestPeer(std::string answer);
    ~HttpTestPeer();
    HttpTestPeer(const HttpTestPeer&) = delete;
    HttpTestPeer& operator=(const HttpTestPeer&) = delete;

    int port() const { return port_; }
    // Waits up to kHttpPeerWaitMs for a complete request (head and body).
    bool WaitForRequest(std::string* request);

  private:
    void Serve();
    void Converse(int fd);

    std::string answer_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable received_;  // signalled when request_ is filled
    std::string request_;               // guarded by lock_
    bool hasRequest_ = false;           // guarded by lock_
    std::thread thread_;
};
