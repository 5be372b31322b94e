/*
 * Wraps one TCPSocket as a blocking byte stream that another thread can abort. Connect opens the
 * socket under connecting_ and hands it to tcp on success; Read and Write then choose the plain or
 * the zlib path by the compressed flag. lifeLock_ covers each change of these two pointers, so
 * Abort acts on a live socket or none. StartTLS and StartCompression work on tcp and so need a
 * successful Connect first.
 */
#include "net/XmppSocket.h"

#include <cstring>
#include <memory>

#include "foundation/Buffer.h"
#include "net/TCPSocket.h"
#include "net/ZConnection.h"

namespace {

// A String's units as bytes, each cut to its low 8 bits.
Buffer ByteText(const String& text) {
    return Buffer(text.narrow());
}

}  // namespace

XmppSocket::XmppSocket() = default;

XmppSocket::~XmppSocket() {
    XmppSocket::Close();
}

int XmppSocket::Connect(const String& host, const String& port, int ssl, const String& peerName) {
    Close();
    aborted.store(0);
    refusal_ = CertificateRefusal::kNone;
    if (EnsureDataConnection() != 0) {
        Close();
        return -1;
    }
    Buffer peer = ByteText(peerName);
    auto socket = std::make_unique<TCPSocket>(TheZConnection, ByteText(host), ByteText(port), ssl,
                                              peerName.isEmpty() ? nullptr : &peer);
    {
        std::lock_guard<std::mutex> hold(lifeLock_);
        // Catches an Abort that came before connecting_ was set and so found no socket to stop.
        if (aborted.load() != 0) {
            return -1;
        }
        connecting_ = socket.get();
    }
    // Open runs without lifeLock_; otherwise Abort would have to wait for the very connect it is
    // meant to end.
    int opened = socket->state == 0 ? 0 : socket->Open();
    refusal_ = socket->LastCertificateRefusal();
    std::lock_guard<std::mutex> hold(lifeLock_);
    // Cleared under the lock before a failed socket is destroyed on return, so Abort cannot reach
    // a dead pointer.
    connecting_ = nullptr;
    // An Abort during the connect ends it too.
    if (opened == 0 || aborted.load() != 0) {
        return -1;
    }
    socket->readTimeoutUs.store(kReadStepUs);
    tcp = socket.release();
    compressed.store(0);
    ConnectionRecheck.store(0);
    return 0;
}

void XmppSocket::Close() {
    TCPSocket* old;
    {
        std::lock_guard<std::mutex> hold(lifeLock_);
        old = tcp;
        tcp = nullptr;
    }
    if (old != nullptr) {
        old->Close();
        delete old;
    }
}

void XmppSocket::Abort() {
    std::lock_guard<std::mutex> hold(lifeLock_);
    aborted.store(1);
    for (TCPSocket* socket : {tcp, connecting_}) {
        if (socket != nullptr) {
            socket->Abort();
        }
    }
}

int XmppSocket::Read(uint8_t* buffer, int offset, int count) {
    if (tcp == nullptr || buffer == nullptr || offset < 0 || count <= 0) {
        return -1;
    }
    Buffer work(count);
    int result = 0;
    // A result of 0 means a read step of 5 s passed without data, so the loop goes round and looks
    // at aborted again.
    while (result == 0 && aborted.load() == 0) {
        result = compressed.load() != 0 ? tcp->ZLibRead(&work) : tcp->Read(&work);
    }
    if (aborted.load() != 0) {
        return -1;
    }
    if (result > 0) {
        std::memcpy(buffer + offset, work.data, static_cast<size_t>(result));
    }
    return result;
}

int XmppSocket::Write(const uint8_t* data, int offset, int count) {
    if (tcp == nullptr || data == nullptr || offset < 0 || count < 0) {
        return -1;
    }
    Buffer work(count + 1);
    std::memcpy(work.data, data + offset, static_cast<size_t>(count));
    work.length = count;
    if (compressed.load() != 0) {
        // The deflate stream carries state from one write to the next, so compressed writes must
        // not overlap.
        std::lock_guard<Mutex> hold(mutex);
        return tcp->ZLibWrite(&work);
    }
    return tcp->Write(&work);
}

int XmppSocket::StartCompression() {
    if (tcp == nullptr || tcp->InitZLib() != 0) {
        return -1;
    }
    compressed.store(1);
    return 0;
}

int XmppSocket::StartTLS() {
    if (tcp == nullptr) {
        return -1;
    }
    int started = tcp->StartSSL();
    refusal_ = tcp->LastCertificateRefusal();
    return started == 1 ? 0 : -1;
}
