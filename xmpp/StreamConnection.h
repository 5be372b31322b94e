#pragma once

#include "foundation/Streams.h"
#include "foundation/String.h"
#include "platform/net/NetResult.h"

// The byte connection under a SocketTransport: a TCP stream that can switch
// to TLS and to zlib compression. In the program it is the network layer's
// stream socket; tests use their own. Read blocks until bytes come, the
// connection fails or Abort is called (from any thread); Write may be called
// from several threads.
class StreamConnection : public InputStream, public OutputStream {
  public:
    // 0 when connected (with ssl 1, TLS from the first byte), -1 on failure.
    // The server's certificate, now or after StartTLS, must name peerName:
    // the account's domain, whatever host the connection goes to.
    virtual int Connect(const String& host, const String& port, int ssl,
                        const String& peerName) = 0;
    virtual void Close() = 0;
    virtual void Abort() = 0;
    // 0 or -1.
    virtual int StartCompression() = 0;
    // 0 or -1; the certificate must name the peerName of Connect.
    virtual int StartTLS() = 0;
    // Why the last Connect's or StartTLS's handshake refused the server's
    // certificate; kNone when it did not.
    virtual CertificateRefusal LastCertificateRefusal() { return CertificateRefusal::kNone; }
};
