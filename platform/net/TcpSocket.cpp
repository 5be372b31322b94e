/*
 * Carries a client TCP connection over IPv4, plain or under TLS, with each blocking point placed
 * in SocketWait so that time-outs and Abort apply. Connect opens the descriptor, StartTls may put
 * a session on top of it, and Receive and Send then choose the plain or TLS path by whether ssl_
 * is set. A reader and a writer may share the session: tlsLock_ covers each OpenSSL call but no
 * wait, and sendLock_ keeps whole sends in order. An eventfd tells the reader about bytes that a
 * writer's TLS call has taken in.
 */
#include "platform/net/TcpSocket.h"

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

#include "platform/net/Resolver.h"
#include "platform/net/SocketBio.h"
#include "platform/net/TlsContext.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never below 0, since a negative time-out would make the wait endless. A deadline 20 ms in the
// past gives 0, which still allows one look at the socket.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

TcpSocket::TcpSocket() {
    // Created once for the life of the object. It is non-blocking, because the reader drains it
    // after every wake-up, including those that came from the socket itself.
    pendingEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TcpSocket::~TcpSocket() {
    Close();
    if (pendingEvent_ >= 0) {
        close(pendingEvent_);
    }
}

// Stores the text and returns the code, so a caller can do both in one return statement. The lock
// is needed because a reader and a writer may fail at the same time.
int TcpSocket::Fail(const std::string& reason) {
    std::lock_guard<std::mutex> hold(errorLock_);
    lastError_ = reason;
    return kNetFailed;
}

// Returns a copy made under the lock, so a failure on another thread cannot change the text while
// the caller reads it.
std::string TcpSocket::LastErrorText() const {
    std::lock_guard<std::mutex> hold(errorLock_);
    return lastError_;
}

void TcpSocket::Abort() {
    wait_.Abort();
}

int TcpSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
    // An open descriptor is refused, not replaced: overwriting fd_ would leak the old connection.
    if (fd_ >= 0) {
        return Fail("already connected");
    }
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return Fail(std::string("socket: ") + strerror(errno));
    }
    int on = 1;
    // Sends small writes at once instead of holding them back to join them with later ones. The
    // result is ignored, as the connection works without the option.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    const std::string where = Resolver::FormatIpv4(address) + ":" + std::to_string(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        return 0;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final. errno
    // is saved first because Close may change it.
    if (errno != EINPROGRESS) {
        int error = errno;
        Close();
        return Fail("connect " + where + ": " + strerror(error));
    }
    SocketWait::Outcome outcome = wait_.Wait(fd_, POLLOUT, timeoutMs);
    int error = 0;
    socklen_t length = sizeof error;
    // Ready means only that the attempt is over. SO_ERROR holds its outcome, 0 for a connection or
    // a code such as ECONNREFUSED, and must be read before Close drops the descriptor.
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

int TcpSocket::StartTls(const std::string& peerName, int timeoutMs) {
    if (fd_ < 0 || broken_.load()) {
        return Fail("StartTls without a connection");
    }
    if (ssl_ != nullptr) {
        return Fail("TLS already on");
    }
    // From here on a failure must leave nothing flowing in plain text.
    broken_.store(true);
    if (peerName.empty()) {
        return Fail("StartTls without a peer name");
    }
    std::string reason;
    SSL_CTX* ctx = NewTlsClientContext(&reason);
    // Returning here leaves broken_ set, as does each failure below, so Send and Receive refuse
    // the open connection.
    if (ctx == nullptr) {
        return Fail(reason);
    }
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session keeps its own reference
    BIO* bio = ssl == nullptr ? nullptr : NewSocketBio(fd_);
    // Covers a failure of SSL_new as well as of the BIO; SSL_free accepts null, so one clean-up
    // serves both.
    if (bio == nullptr) {
        SSL_free(ssl);
        return Fail("TLS set-up: " + TakeTlsErrorText());
    }
    // Both directions use the same BIO and the session now owns it. Freeing the session does not
    // close fd_, which Close does.
    SSL_set_bio(ssl, bio, bio);
    uint32_t literal = 0;
    bool isAddress = Resolver::ParseIpv4(peerName, &literal);
    // Without this step the certificate chain would be checked but not whom it was issued to.
    // Addresses are compared with the certificate's IP entries; names are also sent to the server,
    // which may use them to pick its certificate.
    bool named = isAddress
                     ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peerName.c_str()) == 1
                     : SSL_set_tlsext_host_name(ssl, peerName.c_str()) == 1 &&
                           SSL_set1_host(ssl, peerName.c_str()) == 1;
    if (!named) {
        SSL_free(ssl);
        return Fail("TLS peer name " + peerName + ": " + TakeTlsErrorText());
    }
    // Set once for the whole handshake, which takes several round trips: with 5000 ms allowed and
    // 1200 ms used, the next wait gets at most 3800 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ERR_clear_error();
        int rc = SSL_connect(ssl);
        if (rc == 1) {
            break;
        }
        int error = SSL_get_error(ssl, rc);
        // Zero stands for an error that no waiting can cure; the other two values say which
        // readiness OpenSSL needs before SSL_connect is called again.
        short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                       : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                       : 0;
        if (events == 0) {
            // The verdict and the error text are collected before SSL_free, since the verdict
            // lives in the session.
            long verdict = SSL_get_verify_result(ssl);
            std::string why =
                verdict != X509_V_OK ? X509_verify_cert_error_string(verdict) : TakeTlsErrorText();
            if (why.empty()) {
                why = error == SSL_ERROR_SYSCALL ? "connection lost" : "handshake failed";
            }
            SSL_free(ssl);
            return Fail("TLS handshake with " + peerName + ": " + why);
        }
        SocketWait::Outcome outcome = wait_.Wait(fd_, events, MsLeft(deadline));
        if (outcome != SocketWait::kReady) {
            SSL_free(ssl);
            return outcome == SocketWait::kAborted
                       ? kNetAborted
                       : Fail("TLS handshake with " + peerName + ": timed out");
        }
    }
    {
        // The session becomes visible only after a complete handshake, and broken_ is cleared
        // after that, so traffic resumes with ssl_ already in place.
        std::lock_guard<std::mutex> hold(tlsLock_);
        ssl_ = ssl;
    }
    broken_.store(false);
    return 0;
}

int TcpSocket::Receive(uint8_t* buffer, int capacity, int timeoutMs) {
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || broken_.load() || buffer == nullptr || capacity <= 0) {
        return Fail("Receive without a usable connection or buffer");
    }
    return ssl_ != nullptr ? ReceiveTls(buffer, capacity, timeoutMs)
                           : ReceivePlain(buffer, capacity, timeoutMs);
}

int TcpSocket::ReceivePlain(uint8_t* buffer, int capacity, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Tried before waiting, so bytes already in the socket are returned even with a time-out
        // of 0.
        ssize_t n = recv(fd_, buffer, static_cast<size_t>(capacity), 0);
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n == 0) {
            return kNetClosed;
        }
        if (!WouldBlock(errno)) {
            return Fail(std::string("recv: ") + strerror(errno));
        }
        // A negative time-out is passed on as -1; otherwise each wait gets what is left, so false
        // wake-ups do not prolong the call.
        switch (wait_.Wait(fd_, POLLIN, timeoutMs < 0 ? -1 : MsLeft(deadline))) {
            case SocketWait::kReady:
                continue;
            case SocketWait::kTimedOut:
                return kNetTimedOut;
            case SocketWait::kAborted:
                return kNetAborted;
            case SocketWait::kFailed:
                return Fail("recv: wait failed");
        }
    }
}

int TcpSocket::ReceiveTls(uint8_t* buffer, int capacity, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int rc;
        int error;
        std::string why;
        {
            // The lock ends with this block, before the wait below, so that a sender can use the
            // session while the reader sleeps. The error is fetched inside it, before another call
            // can change the session's state.
            std::lock_guard<std::mutex> hold(tlsLock_);
            ERR_clear_error();
            rc = SSL_read(ssl_, buffer, capacity);
            error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
            if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
                why = TakeTlsErrorText();
            }
        }
        short events = 0;
        switch (error) {
            case SSL_ERROR_NONE:
                return rc;
            case SSL_ERROR_ZERO_RETURN:
                return kNetClosed;
            case SSL_ERROR_WANT_READ:
                events = POLLIN;
                break;
            // A read can have something to send first, such as a reply the protocol requires, and
            // then has to wait for room to write.
            case SSL_ERROR_WANT_WRITE:
                events = POLLOUT;
                break;
            default:
                return Fail("TLS read: " + (why.empty() ? std::string(strerror(errno)) : why));
        }
        // The socket alone is not enough here: a writer's SSL_write may have moved incoming bytes
        // from the socket into the session, and only pendingEvent_ reports those.
        switch (wait_.Wait(fd_, events, timeoutMs < 0 ? -1 : MsLeft(deadline), pendingEvent_)) {
            case SocketWait::kReady: {
                uint64_t drained;
                // Cleared before SSL_read is tried again. Clearing it afterwards could wipe out a
                // signal for bytes that arrived in between.
                [[maybe_unused]] ssize_t n = read(pendingEvent_, &drained, sizeof drained);
                continue;
            }
            case SocketWait::kTimedOut:
                return kNetTimedOut;
            case SocketWait::kAborted:
                return kNetAborted;
            case SocketWait::kFailed:
                return Fail("TLS read: wait failed");
        }
    }
}

int TcpSocket::Send(const uint8_t* data, int count) {
    // Held until the last byte is out, so a message sent in several pieces is not mixed with
    // another thread's.
    std::lock_guard<std::mutex> order(sendLock_);
    if (wait_.IsAborted()) {
        return kNetAborted;
    }
    if (fd_ < 0 || broken_.load() || (data == nullptr && count > 0) || count < 0) {
        return Fail("Send without a usable connection or data");
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendTimeoutMs_.load());
    int sent = 0;
    while (sent < count) {
        // Each piece starts where the last one ended, under the same deadline: with 3000 of 8000
        // bytes gone, the next call offers 5000.
        int n = SendSome(data + sent, count - sent, MsLeft(deadline));
        if (n <= 0) {
            return n == kNetTimedOut ? Fail("send timed out") : n;
        }
        sent += n;
    }
    return count;
}

// One send of at most count bytes, waiting at most timeoutMs for room: the
// number sent, kNetTimedOut, or a failure.
int TcpSocket::SendSome(const uint8_t* data, int count, int timeoutMs) {
    // A retry passes the same data and count, which OpenSSL expects when it repeats an unfinished
    // SSL_write.
    for (;;) {
        short events = POLLOUT;
        if (ssl_ == nullptr) {
            // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, where the default would be a
            // SIGPIPE that can end the process.
            ssize_t n = send(fd_, data, static_cast<size_t>(count), MSG_NOSIGNAL);
            if (n >= 0) {
                return static_cast<int>(n);
            }
            if (errno == EPIPE || errno == ECONNRESET) {
                return kNetClosed;
            }
            if (!WouldBlock(errno)) {
                return Fail(std::string("send: ") + strerror(errno));
            }
        } else {
            int rc;
            int error;
            std::string why;
            {
                std::lock_guard<std::mutex> hold(tlsLock_);
                ERR_clear_error();
                rc = SSL_write(ssl_, data, count);
                error = rc > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
                if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
                    why = TakeTlsErrorText();
                }
                // Done under tlsLock_, so the check sees the session as this SSL_write left it,
                // before the reader can take the bytes.
                if (SSL_has_pending(ssl_) == 1 && pendingEvent_ >= 0) {
                    uint64_t one = 1;
                    [[maybe_unused]] ssize_t n = write(pendingEvent_, &one, sizeof one);
                }
            }
            if (error == SSL_ERROR_NONE) {
                return rc;
            }
            if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && why.empty() &&
                                                   (errno == EPIPE || errno == ECONNRESET))) {
                return kNetClosed;
            }
            // OpenSSL may need incoming data before it can go on writing; polling for room alone
            // would then return at once and spin.
            if (error == SSL_ERROR_WANT_READ) {
                events = POLLIN;
            } else if (error != SSL_ERROR_WANT_WRITE) {
                return Fail("TLS write: " + (why.empty() ? std::string(strerror(errno)) : why));
            }
        }
        switch (wait_.Wait(fd_, events, timeoutMs)) {
            case SocketWait::kReady:
                continue;
            case SocketWait::kTimedOut:
                return kNetTimedOut;
            case SocketWait::kAborted:
                return kNetAborted;
            case SocketWait::kFailed:
                return Fail("send: wait failed");
        }
    }
}

void TcpSocket::Close() {
    // The session is freed before the descriptor is closed, as its close notice still goes through
    // it. After an abort the notice is left out.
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
        // With both members reset, Close can be repeated, and the destructor may run it after the
        // caller already has.
        fd_ = -1;
    }
}
