#pragma once

// Test peers on loopback for the network platform tests: a throwaway
// certificate authority made with the openssl command, a listening socket, a
// server-side connection that can switch to TLS, and a small HTTP server.
// Every wait here is bounded (kPeerWaitMs).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/PosixTcpSocket.h"

typedef struct ssl_st SSL;

inline constexpr int kPeerWaitMs = 10000;

struct CertPair {
    std::string cert;  // PEM file
    std::string key;   // PEM file
};

// Made once per test program in a temporary folder, removed at exit.
struct TestCertificates {
    std::string folder;
    std::string caFile;    // the test authority, to trust
    CertPair good;         // localhost and 127.0.0.1, issued by the authority
    CertPair wrongHost;    // wrong.invalid only
    CertPair expired;      // localhost, its validity over
    CertPair notYetValid;  // localhost, its validity from 2099 on
    CertPair selfSigned;   // localhost, signed by itself
    CertPair otherCa;      // localhost, issued by an authority nobody trusts

    static const TestCertificates& Get();
};

// A listening TCP socket on 127.0.0.1 with a port the system picks.
class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    uint16_t port() const { return port_; }
    // The accepted connection's descriptor (blocking, with kPeerWaitMs send
    // and receive time-outs), or -1 when none came within kPeerWaitMs or
    // stopFd (when not -1) became readable first.
    int Accept(int stopFd = -1);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The server side of one accepted connection, plain or TLS.
class PeerConnection {
  public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // Server handshake with the pair; false when it fails (the client refused).
    bool StartTls(const CertPair& pair);
    // Up to capacity bytes: count, 0 at the end, -1 on error or time-out.
    int Read(uint8_t* buffer, int capacity);
    // Reads until count bytes came; false when the stream ended first.
    bool ReadExactly(std::string* out, size_t count);
    // Reads through the first occurrence of marker; false when it never came.
    bool ReadUntil(std::string* out, const std::string& marker);
    bool Write(const std::string& data);
    int fd() const { return fd_; }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
    void* ctx_ = nullptr;
};

// Runs a body on its own thread and joins it on destruction. The thread
// ignores SIGPIPE, which the code under test must never raise itself.
class PeerThread {
  public:
    explicit PeerThread(std::function<void()> body);
    ~PeerThread() { thread_.join(); }

  private:
    std::thread thread_;
};

// A peer that accepts one connection on its own listener and holds it,
// saying nothing, until it is destroyed.
class SilentPeer {
  public:
    SilentPeer();
    ~SilentPeer();
    uint16_t port() const { return listener_.port(); }

  private:
    LoopbackListener listener_;
    int release_[2] = {-1, -1};
    std::unique_ptr<PeerThread> thread_;
};

// A one-thread HTTP/1.1 server on loopback that answers each connection once
// through a handler and records what it was asked. With stall set it accepts
// but never answers until Stop.
class TestHttpServer {
  public:
    struct Request {
        std::string head;  // request line and headers
        std::string body;
    };
    using Handler = std::function<std::string(const Request&)>;  // the whole response

    TestHttpServer(Handler handler, const CertPair* tls = nullptr, bool stall = false);
    ~TestHttpServer();
    uint16_t port() const { return listener_.port(); }
    std::vector<Request> requests() const;
    void Stop();

  private:
    void Serve();

    LoopbackListener listener_;
    Handler handler_;
    const CertPair* tls_;
    bool stall_;
    std::atomic<bool> stop_{false};
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex lock_;
    std::vector<Request> requests_;  // guarded by lock_
    std::thread thread_;
};

// The client side's helpers: one Send of the whole text, and Receives until
// count bytes came or a Receive returned no bytes.
int SendText(PosixTcpSocket& socket, const std::string& text);
std::string ReceiveAll(PosixTcpSocket& socket, size_t count, int timeoutMs = kPeerWaitMs);

// "HTTP/1.1 <status> X" with the body and its Content-Length.
std::string HttpResponse(int status, const std::string& body);
