/*
 * Gives OpenSSL a BIO that reads and writes a non-blocking socket with recv and send. NewSocketBio
 * ties a descriptor to the shared method table through an Endpoint, which Destroy deletes with the
 * BIO. Would-block results become retry flags, from which SSL_get_error derives the want-read and
 * want-write answers that callers poll on.
 */
#include "platform/net/SocketBio.h"
#include "platform/OpenSslInit.h"

#include <openssl/bio.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

struct Endpoint {
    int fd;
    bool ended = false;  // the peer closed its side: OpenSSL asks with BIO_CTRL_EOF
};

Endpoint* EndpointOf(BIO* bio) {
    return static_cast<Endpoint*>(BIO_get_data(bio));
}

bool Retry(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int Write(BIO* bio, const char* data, int length) {
    // Flags left from an earlier call would make a real failure look like one worth retrying.
    BIO_clear_retry_flags(bio);
    ssize_t n = send(EndpointOf(bio)->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0 && Retry(errno)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(n);
}

int Read(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t n = recv(EndpointOf(bio)->fd, data, static_cast<size_t>(length), 0);
    if (n < 0 && Retry(errno)) {
        BIO_set_retry_read(bio);
    }
    // A recv of length 0 also returns 0, so only a request for at least one byte proves that the
    // peer has ended its side.
    if (n == 0 && length > 0) {
        EndpointOf(bio)->ended = true;
    }
    return static_cast<int>(n);
}

long Control(BIO* bio, int command, long, void*) {
    switch (command) {
        // Nothing is buffered here, so a flush has no work, but it must report success: OpenSSL
        // flushes during the handshake and takes 0 as a failure.
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_EOF:
            return EndpointOf(bio)->ended ? 1 : 0;
        default:
            return 0;
    }
}

int Destroy(BIO* bio) {
    delete EndpointOf(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* Method() {
    static BIO_METHOD* method = nullptr;
    static std::once_flag once;
    // Threads opening their first TLS connections together build the table once. It is kept for
    // the life of the process, as live BIOs point to it; if its creation fails, later calls get
    // null as well.
    std::call_once(once, [] {
        method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zelvorant socket");
        if (method != nullptr) {
            BIO_meth_set_write(method, Write);
            BIO_meth_set_read(method, Read);
            BIO_meth_set_ctrl(method, Control);
            BIO_meth_set_destroy(method, Destroy);
        }
    });
    return method;
}

}  // namespace

BIO* NewSocketBio(int fd) {
    BIO_METHOD* method = Method();
    BIO* bio = method == nullptr ? nullptr : BIO_new(method);
    if (bio != nullptr) {
        BIO_set_data(bio, new Endpoint{fd});
        // Until a BIO is marked as initialised, OpenSSL refuses to read or write through it.
        BIO_set_init(bio, 1);
    }
    return bio;
}
