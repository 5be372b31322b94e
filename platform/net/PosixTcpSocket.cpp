/*
 * Runs one client TCP connection over IPv4 on a non-blocking descriptor, in plain text or, after
 * StartTls, through OpenSSL. Reads, writes and the handshake share one path: a step makes a single
 * attempt, FromPlain or FromTls turns its outcome into a Step, and Drive repeats it, waiting in
 * SocketWait between attempts. Connect comes first, StartTls may follow, and after Close the
 * object can connect again unless Abort has run. The broken_ flag blocks traffic from the start of
 * StartTls until its handshake succeeds, and tlsLock_ guards the session while one thread reads
 * and another writes.
 */
#include "platform/net/PosixTcpSocket.h"
#include "platform/OpenSslInit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/net/Resolver.h"
#include "platform/net/SocketBio.h"
#include "platform/net/TlsContext.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds until the deadline, rounded down and never negative, because poll takes a
// negative time-out as no limit. With 1.9 ms left it gives 1; 5 ms past the deadline it gives 0.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// EINTR belongs here because an interrupted call moved no data, so waiting and trying again suits
// it as well.
bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

PosixTcpSocket::PosixTcpSocket() {
    // Non-blocking, so draining it when no sender has signalled returns at once instead of
    // stalling the receiver. It serves every connection of this object and is closed by the
    // destructor, not by Close.
    pendingEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PosixTcpSocket::~PosixTcpSocket() {
    Close();
    if (pendingEvent_ >= 0) {
        close(pendingEvent_);
    }
}

void PosixTcpSocket::Abort() {
    wait_.Abort();
}

int PosixTcpSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
    if (fd_ >= 0) {
        return Fail("already connected");
    }
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    // A failed StartTls leaves this flag set and Close does not clear it; without the reset a new
    // connection would refuse all traffic.
    broken_.store(false);
    // Non-blocking from the start, so that connect, recv, send and the TLS calls return at once
    // and the waiting is left to wait_, where Abort and the time-out apply.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return Fail(std::string("socket: ") + strerror(errno));
    }
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    const std::string where = Resolver::FormatIpv4(address) + ":" + std::to_string(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        return 0;
    }
    if (errno != EINPROGRESS) {
        // Kept before Close, whose own calls may overwrite errno.
        int error = errno;
        Close();
        return Fail("connect " + where + ": " + strerror(error));
    }
    SocketWait::Outcome outcome = wait_.Wait(fd_, POLLOUT, timeoutMs);
    // The socket turns ready whether the attempt succeeded or not, and SO_ERROR tells the two
    // apart. A refused port gives kReady with error set to ECONNREFUSED and ends in the last
    // return.
    int error = 0;
    socklen_t length = sizeof error;
    if (outcome == SocketWait::kReady &&
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        return 0;
    }
    Close();
    switch (outcome) {
        case SocketWait::kAborted:
            return kNetAborted;
        case SocketWait::kTimedOut:
            return Fail("connect " + where + ": timed out");
        case SocketWait::kFailed:
            return Fail("connect " + where + ": wait failed");
        case SocketWait::kReady:
            break;
    }
    return Fail("connect " + where + ": " + strerror(error));
}

int PosixTcpSocket::StartTls(const std::string& peerName, int timeoutMs) {
    if (fd_ < 0 || broken_.load()) {
        return Fail("StartTls without a connection");
    }
    if (ssl_ != nullptr) {
        return Fail("TLS already on");
    }
    // From here on a failure must leave nothing flowing in plain text.
    broken_.store(true);
    // Clears the verdict of an earlier attempt, so that a failure before the certificate check is
    // not taken for a refusal.
    refusal_ = CertificateRefusal::kNone;
    if (peerName.empty()) {
        return Fail("StartTls without a peer name");
    }
    std::string reason;
    SSL_CTX* ctx = NewTlsClientContext(&reason);
    if (ctx == nullptr) {
        return Fail(reason);
    }
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session keeps its own reference
    BIO* bio = ssl == nullptr ? nullptr : NewSocketBio(fd_);
    if (bio == nullptr) {
        SSL_free(ssl);
        return Fail("TLS set-up: " + TakeTlsErrorText());
    }
    // The session takes over the BIO here, one reference serving both directions, so from now on
    // SSL_free releases both. The descriptor still belongs to fd_.
    SSL_set_bio(ssl, bio, bio);
    uint32_t literal = 0;
    bool named = Resolver::ParseIpv4(peerName, &literal)
                     ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peerName.c_str()) == 1
                     : SSL_set_tlsext_host_name(ssl, peerName.c_str()) == 1 &&
                           SSL_set1_host(ssl, peerName.c_str()) == 1;
    if (!named) {
        SSL_free(ssl);
        return Fail("TLS peer name " + peerName + ": " + TakeTlsErrorText());
    }
    const std::string what = "TLS handshake with " + peerName;
    // The handshake works on the local ssl, so IsTls stays false until it has succeeded. Success
    // is SSL_connect's own 1, passed through FromTls and Drive unchanged.
    int result = Drive(
        [&]() -> Step {
            ERR_clear_error();
            int rc = SSL_connect(ssl);
            int error = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, rc);
            if (error == SSL_ERROR_NONE || error == SSL_ERROR_WANT_READ ||
                error == SSL_ERROR_WANT_WRITE) {
                return FromTls(what, rc, error, "");
            }
            // A failed certificate check has its own verdict, which says more than the general
            // text in the error queue, so the queue is used only when the verdict is X509_V_OK.
            long verdict = SSL_get_verify_result(ssl);
            refusal_ = CertificateRefusalOf(verdict);
            std::string why =
                verdict != X509_V_OK ? X509_verify_cert_error_string(verdict) : TakeTlsErrorText();
            return {Fail(what + ": " + (why.empty() ? "connection lost" : why)), 0};
        },
        timeoutMs, -1, what);
    if (result != 1) {
        SSL_free(ssl);
        // Drive's time-out carries no text, so it becomes a failure with a reason here; other
        // results pass through as they are.
        return result == kNetTimedOut ? Fail(what + ": timed out") : result;
    }
    {
        std::lock_guard<std::mutex> hold(tlsLock_);
        ssl_ = ssl;
    }
    broken_.store(false);
    return 0;
}

// Maps an OpenSSL outcome to a final result or to the poll event to wait for. The event follows
// what OpenSSL asks for, not the direction of the call: a write can need to read first, and a read
// to write. An empty why means the error queue held nothing, and errno then supplies the text.
PosixTcpSocket::Step PosixTcpSocket::FromTls(const std::string& what, int rc, int error,
                                             const std::string& why) {
    switch (error) {
        case SSL_ERROR_NONE:
            return {rc, 0};
        case SSL_ERROR_ZERO_RETURN:
            return {kNetClosed, 0};
        case SSL_ERROR_WANT_READ:
            return {0, POLLIN};
        case SSL_ERROR_WANT_WRITE:
            return {0, POLLOUT};
        case SSL_ERROR_SYSCALL:
            if (why.empty() && (errno == EPIPE || errno == ECONNRESET)) {
                return {kNetClosed, 0};
            }
            [[fallthrough]];
        default:
            return {Fail(what + ": " + (why.empty() ? std::string(strerror(errno)) : why)), 0};
    }
}

// The call and SSL_get_error stay under one lock with an emptied error queue, because
// SSL_get_error looks at both the session and this thread's queue; a stale entry would make a
// plain retry look like a fatal error.
PosixTcpSocket::Step PosixTcpSocket::TlsStep(const std::string& what,
                                             const std::function<int(SSL*)>& call) {
    std::lock_guard<std::mutex> hold(tlsLock_);
    ERR_clear_error();
    int rc = call(ssl_);
    int error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
    std::string why =
        error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL ? TakeTlsErrorText() : "";
    return FromTls(what, rc, error, why);
}

// Must run straight after recv or send, as it reads their errno. The events argument is what to
// poll for when the call could not proceed.
PosixTcpSocket::Step PosixTcpSocket::FromPlain(const char* what, ssize_t n, short events) {
    if (n > 0) {
        return {static_cast<int>(n), 0};
    }
    if (n == 0) {
        return {kNetClosed, 0};
    }
    if (WouldBlock(errno)) {
        return {0, events};
    }
    if (errno == EPIPE || errno == ECONNRESET) {
        return {kNetClosed, 0};
    }
    return {Fail(std::string(what) + ": " + strerror(errno)), 0};
}

int PosixTcpSocket::Drive(const std::function<Step()>& step, int timeoutMs, int extraFd,
                          const std::string& what) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // The step is tried before any waiting, so data already there is returned even with a
        // time-out of 0. The deadline is fixed once: with 250 ms and a first wait of 100 ms, the
        // next wait gets about 150 ms.
        Step done = step();
        if (done.waitFor == 0) {
            return done.result;
        }
        switch (wait_.Wait(fd_, done.waitFor, timeoutMs < 0 ? -1 : MsLeft(deadline), extraFd)) {
            case SocketWait::kReady:
                // Drained before the retry, so a signal that arrives while the step runs is kept
                // for the next wait. One read resets the eventfd counter however many signals were
                // added to it.
                if (extraFd >= 0) {
                    uint64_t drained;
                    [[maybe_unused]] ssize_t n = read(extraFd, &drained, sizeof drained);
                }
                continue;
            case SocketWait::kTimedOut:
                return kNetTimedOut;
            case SocketWait::kAborted:
                return kNetAborted;
            case SocketWait::kFailed:
                return Fail(what + ": wait failed");
        }
    }
}

int PosixTcpSocket::Receive(uint8_t* buffer, int capacity, int timeoutMs) {
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || broken_.load() || buffer == nullptr || capacity <= 0) {
        return Fail("Receive without a usable connection or buffer");
    }
    if (ssl_ == nullptr) {
        return Drive(
            [&] {
                return FromPlain("recv", recv(fd_, buffer, static_cast<size_t>(capacity), 0),
                                 POLLIN);
            },
            timeoutMs, -1, "recv");
    }
    // Decrypted bytes left over from before are returned by SSL_read at once;
    // the pending event wakes the wait when a sender's call left some.
    return Drive(
        [&] {
            return TlsStep("TLS read", [&](SSL* ssl) { return SSL_read(ssl, buffer, capacity); });
        },
        timeoutMs, pendingEvent_, "TLS read");
}

int PosixTcpSocket::Send(const uint8_t* data, int count) {
    std::lock_guard<std::mutex> order(sendLock_);
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || broken_.load() || (data == nullptr && count > 0) || count < 0) {
        return Fail("Send without a usable connection or data");
    }
    // One deadline covers the whole call, so a slow peer that takes a few bytes at a time cannot
    // stretch it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendTimeoutMs_.load());
    int sent = 0;
    auto plain = [&]() {
        return FromPlain("send",
                         send(fd_, data + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL),
                         POLLOUT);
    };
    auto secure = [&]() {
        return TlsStep("TLS write", [&](SSL* ssl) {
            int rc = SSL_write(ssl, data + sent, count - sent);
            // SSL_write may also pull incoming records off the socket. Those bytes no longer make
            // fd_ readable, so a receiver waiting in poll would miss them without this signal.
            if (SSL_has_pending(ssl) == 1 && pendingEvent_ >= 0) {
                uint64_t one = 1;
                [[maybe_unused]] ssize_t n = write(pendingEvent_, &one, sizeof one);
            }
            return rc;
        });
    };
    // The offset moves only after a success: of 10000 bytes with 6000 taken, the next step passes
    // data + 6000 and 4000. A retry inside Drive thus repeats the same pointer and length, as
    // OpenSSL expects of a repeated SSL_write.
    while (sent < count) {
        int n = ssl_ == nullptr ? Drive(plain, MsLeft(deadline), -1, "send")
                                : Drive(secure, MsLeft(deadline), -1, "TLS write");
        if (n <= 0) {
            return n == kNetTimedOut ? Fail("send timed out") : n;
        }
        sent += n;
    }
    return count;
}

int PosixTcpSocket::ShutdownOutput() {
    // Waits for a running Send to finish, so the end of the stream cannot cut into its data.
    std::lock_guard<std::mutex> order(sendLock_);
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || broken_.load()) {
        return Fail("ShutdownOutput without a usable connection");
    }
    if (ssl_ != nullptr) {
        std::lock_guard<std::mutex> hold(tlsLock_);
        ERR_clear_error();
        SSL_shutdown(ssl_);  // the close notice goes out ahead of the end of the stream
        ERR_clear_error();
    }
    if (shutdown(fd_, SHUT_WR) != 0) {
        return Fail(std::string("shutdown: ") + strerror(errno));
    }
    return 0;
}

void PosixTcpSocket::Close() {
    // TLS goes first because the close notice is written through fd_. Both members are reset, so a
    // second Close, such as the destructor's, does nothing.
    if (ssl_ != nullptr) {
        std::lock_guard<std::mutex> hold(tlsLock_);
        if (!wait_.IsAborted()) {
            SSL_shutdown(ssl_);  // one non-blocking try: a courtesy, never a wait
        }
        SSL_free(ssl_);
        ssl_ = nullptr;
        ERR_clear_error();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}
