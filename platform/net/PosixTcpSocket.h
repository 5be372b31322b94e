#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/net/ErrorText.h"
#include "platform/net/NetResult.h"
#include "platform/net/SocketWait.h"

typedef struct ssl_st SSL;

// A client TCP connection over IPv4 that can switch to TLS on the same
// connection, from the first byte or after plain bytes (STARTTLS). Every wait
// is bounded by a time-out and ended by Abort from another thread; writing to
// a closed peer never raises SIGPIPE.
//
// Threads: one thread receives while others send; Send calls are serialised
// among themselves. Connect, StartTls and Close run while no other thread is
// inside the socket; Abort may come from any thread at any time.
class PosixTcpSocket {
  public:
    PosixTcpSocket();
    ~PosixTcpSocket();
    PosixTcpSocket(const PosixTcpSocket&) = delete;
    PosixTcpSocket& operator=(const PosixTcpSocket&) = delete;

    // Connects to address:port (IPv4, host byte order) within timeoutMs: 0,
    // or kNetFailed (refused, unreachable, timed out: see LastErrorText) or
    // kNetAborted. Connects again only after Close.
    int Connect(uint32_t address, uint16_t port, int timeoutMs);
    // Runs the TLS handshake on the open connection within timeoutMs. The
    // server certificate must chain to TlsTrust and name peerName (a host name
    // or a dotted address); it is also sent as the server name (SNI). 0, or
    // kNetFailed / kNetAborted; after a failure the socket refuses all traffic,
    // so nothing meant for the secure channel leaves in plain text.
    int StartTls(const std::string& peerName, int timeoutMs);
    bool IsTls() const { return ssl_ != nullptr; }

    // Receives up to capacity bytes: their count, or kNetTimedOut when nothing
    // came within timeoutMs (below 0: no limit), kNetClosed at the peer's
    // orderly end, kNetAborted or kNetFailed. Decrypted bytes already held by
    // TLS are returned without waiting.
    int Receive(uint8_t* buffer, int capacity, int timeoutMs);
    // Sends all count bytes, looping over partial sends: count, or kNetFailed
    // (also when the send time-out passes with bytes still unsent; how many
    // left is then unknown), kNetClosed, kNetAborted.
    int Send(const uint8_t* data, int count);
    // Ends the sending direction: every byte sent so far still reaches the
    // peer, then the end of the stream (after a TLS close notice when TLS is
    // on); receiving goes on until the peer ends its side. 0, or kNetFailed /
    // kNetAborted. Later sends fail.
    int ShutdownOutput();
    // The bound on one Send; 30000 ms unless set.
    void SetSendTimeout(int timeoutMs) { sendTimeoutMs_.store(timeoutMs); }

    // Ends every wait of this socket now and for good. Thread-safe.
    void Abort();
    bool IsAborted() const { return wait_.IsAborted(); }
    // Closes the connection (with a TLS close notice when TLS is on).
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // The reason of the last failure on this socket, for diagnostics.
    std::string LastErrorText() const { return error_.Get(); }
    // Why the last StartTls refused the certificate; kNone when it did not.
    CertificateRefusal LastCertificateRefusal() const { return refusal_; }

  private:
    // One attempt at a step of I/O: waitFor 0 means result is final (a
    // count or a kNet* code); otherwise wait for those poll events and retry.
    struct Step {
        int result;
        short waitFor;
    };

    int Fail(const std::string& reason) { return error_.Set(reason); }
    // Runs step until it is final, waiting in between: its result, or
    // kNetTimedOut / kNetAborted / kNetFailed from the wait. extraFd, when
    // not -1, also ends a wait and is drained before the retry.
    int Drive(const std::function<Step()>& step, int timeoutMs, int extraFd,
              const std::string& what);
    Step FromPlain(const char* what, ssize_t n, short events);
    Step FromTls(const std::string& what, int rc, int error, const std::string& why);
    // Calls into the TLS session under tlsLock_ (never held across a wait).
    Step TlsStep(const std::string& what, const std::function<int(SSL*)>& call);

    int fd_ = -1;
    // Set by a failed StartTls: the connection carries nothing any more.
    std::atomic<bool> broken_{false};
    SocketWait wait_;
    // Made readable by a sender when TLS holds decrypted bytes the receiver
    // has not seen; the receiver drains it.
    int pendingEvent_ = -1;
    // The TLS session; every call into it is made under tlsLock_, which is
    // never held across a wait.
    SSL* ssl_ = nullptr;
    std::mutex tlsLock_;
    std::mutex sendLock_;  // held for a whole Send, so sends do not interleave
    std::atomic<int> sendTimeoutMs_{30000};
    ErrorText error_;
    CertificateRefusal refusal_ = CertificateRefusal::kNone;  // the StartTls thread's
};
