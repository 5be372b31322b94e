#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/Mutex.h"
#include "foundation/Streams.h"
#include "foundation/String.h"
#include "platform/net/NetResult.h"

class TCPSocket;

// A stream connection to a server as the byte streams the rest of the
// program reads and writes: hides whether the stream is compressed, turns
// read time-outs into waiting, lets another thread end a blocked read, and
// connects only once the data connection is up.
//
// Threads: one thread reads; writes may come from several (compressed writes
// are serialised by mutex); Abort from any thread. Connect, StartTLS,
// StartCompression and Close run while no other thread is inside Read or
// Write: the owner sees to that.
class XmppSocket : public InputStream, public OutputStream {
  public:
    // Each read waits this long at a time before it looks at the abort flag.
    static constexpr uint32_t kReadStepUs = 5000000;

    XmppSocket();
    ~XmppSocket() override;
    XmppSocket(const XmppSocket&) = delete;
    XmppSocket& operator=(const XmppSocket&) = delete;

    // Up to count bytes into buffer + offset, waiting until some arrive: their
    // number, or -1 without a connection, after Abort, at the peer's end or
    // on an error.
    int Read(uint8_t* buffer, int offset, int count) override;
    // Writes count bytes from data + offset: count, or -1 without a connection
    // or on an error; a compressed write can also give -883 or -884.
    int Write(const uint8_t* data, int offset, int count) override;

    // Connects to host:port (closing any previous connection first), with TLS
    // from the first byte when ssl is 1; the certificate (here and after
    // StartTLS) must name peerName, or host when peerName is empty.
    // 0, or -1 (also when Abort comes while it connects).
    virtual int Connect(const String& host, const String& port, int ssl,
                        const String& peerName = String());
    virtual void Close();
    // Ends a read blocked on another thread at once, and every later read.
    virtual void Abort();
    // From now on everything read and written is zlib-compressed: 0, or -1.
    virtual int StartCompression();
    // The TLS handshake on the open connection: 0, or -1.
    virtual int StartTLS();
    // Why the last Connect's or StartTLS's handshake refused the server's
    // certificate; kNone when it did not. The connecting thread.
    CertificateRefusal LastCertificateRefusal() const { return refusal_; }

  protected:
    TCPSocket* tcp = nullptr;  // owned; swapped under lifeLock_
    std::atomic<uint8_t> aborted{0};
    std::atomic<uint8_t> compressed{0};
    Mutex mutex;  // serialises compressed writes

  private:
    // Held while tcp is replaced and by Abort, so Abort never meets a
    // half-destroyed socket.
    std::mutex lifeLock_;
    TCPSocket* connecting_ = nullptr;  // guarded by lifeLock_; the one Connect is opening
    CertificateRefusal refusal_ = CertificateRefusal::kNone;  // the connecting thread's
};
