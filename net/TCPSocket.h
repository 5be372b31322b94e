#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"
#include "platform/net/PosixTcpSocket.h"
#include "platform/net/ZlibStream.h"

class ZConnection;

// The program's TCP client: a connection to one server that can switch to TLS
// at once or later on the same connection (STARTTLS), and carry zlib stream
// compression on top. Every byte moved counts in the traffic counters of its
// ZConnection; diagnostics go to its remote log.
//
// Threads: one thread reads while others write; compressed writes share the
// deflate stream and are serialised by the caller (XmppSocket). Abort may
// come from any thread.
class TCPSocket {
  public:
    // Compressed data moves in chunks of this many bytes each way.
    static constexpr int kZlibChunk = 180;
    // The most one ZLibRead inflates to, whatever the caller's buffer holds:
    // a small compressed input can stand for a vast output.
    static constexpr int kMaxInflatePerRead = 65536;
    // The bound on connecting and on the TLS handshake.
    static constexpr int kConnectTimeoutMs = 30000;

    // Compression results.
    static constexpr int kDeflateInitFailed = -881;
    static constexpr int kInflateInitFailed = -882;
    static constexpr int kZlibNotReady = -883;  // also a null Buffer or corrupt input
    static constexpr int kDeflateFailed = -884;

    // A socket for host (a name or dotted address) and the decimal port,
    // with TLS from the first byte when ssl is 1. The certificate must name
    // peerName, or host when it is null. A null connection makes a private
    // one. Brings the data connection up first when it is not; state stays 0
    // when that fails.
    TCPSocket(ZConnection* connection, const Buffer& host, const Buffer& port, int ssl,
              const Buffer* peerName);
    ~TCPSocket();
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Connects (and starts TLS when ssl is 1): 2, or 0 on failure.
    int Open();
    // Receives at most the Buffer's capacity into it: the count, 0 when
    // nothing came within readTimeoutUs, -1 on a null Buffer, a socket that
    // is not open, the peer's end of the connection or any other error.
    int Read(Buffer* buffer);
    // Sends all the Buffer's bytes: the count, or -1.
    int Write(Buffer* buffer);
    // The TLS handshake on the open connection, the certificate checked
    // against peerName: 1, or 0 on failure (the connection is then unusable).
    int StartSSL();
    // Why the last TLS handshake refused the certificate; kNone when it did not.
    CertificateRefusal LastCertificateRefusal() const { return sock_.LastCertificateRefusal(); }

    // Sets up compression once per direction: 0, -881 or -882.
    int InitZLib();
    // Compresses the Buffer's bytes and sends them in chunks, flushed:
    // the uncompressed length, or -1, -883 or -884.
    int ZLibWrite(Buffer* buffer);
    // Decompresses received bytes into the Buffer (at most its capacity and
    // kMaxInflatePerRead): the count (0 possible), a receive result of 0 or
    // -1, -1 once the peer's compressed stream has ended (bytes after its end
    // are never delivered), or -883.
    int ZLibRead(Buffer* buffer);

    // Ends the sending direction after every byte written so far; reading
    // goes on until the peer ends its side: 0, or -1.
    int ShutdownOutput();

    // Ends every wait of the socket now and for good. Any thread.
    void Abort();
    void Close();

    // 0 not ready, 1 ready to open, 2 open.
    int32_t state = 0;
    int32_t port = 0;
    // Read time-out in microseconds; 0 waits without limit.
    std::atomic<uint32_t> readTimeoutUs{0};
    Buffer host;
    Buffer peerName;
    // The resolved server address.
    Ipv4Endpoint address;
    ZConnection* connection = nullptr;
    // 1 while TLS is on (or asked for at open).
    std::atomic<uint8_t> ssl{0};

  private:
    // Sends data through the socket and counts it: count, or -1.
    int SendCounted(const uint8_t* data, int count);

    PosixTcpSocket sock_;
    std::unique_ptr<ZConnection> ownConnection_;  // when none was given
    std::unique_ptr<Buffer> inflateIn_;           // compressed input, kZlibChunk at a time
    std::unique_ptr<Deflater> deflater_;
    std::unique_ptr<Inflater> inflater_;
    // No inflate has run yet: the first ZLibRead only primes the stream.
    bool inflatedOnce_ = false;
};
