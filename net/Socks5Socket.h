#pragma once

#include <cstdint>

#include "foundation/Streams.h"
#include "foundation/String.h"
#include "net/XmppSocket.h"

// A stream socket through a SOCKS5 bytestream proxy: after connecting to the
// proxy it asks for the stream named by the transfer's id and the two JIDs
// (the client side of a SOCKS5 bytestream), and then carries the file's bytes.
class Socks5Socket : public XmppSocket {
  public:
    // The longest reply to CONNECT: head, name length, 255 name bytes, port.
    static constexpr int kWorkSize = 4 + 1 + 255 + 2;

    Socks5Socket() = default;
    ~Socks5Socket() override = default;

    // Connects to the proxy and asks for the stream: 0 when the proxy has
    // connected it, -1 on a connection or input/output failure, -2 when the
    // proxy refused. On a failure the owner closes the socket.
    int ConnectSOCKS5(const String& proxyHost, const String& proxyPort, const String& sid,
                      const String& requester, const String& target);

    // Ends the stream once the last byte is written: the proxy relays every
    // byte written so far and then the end of the stream, and the other party
    // reads to that end. A relay may hold back a stream's last bytes until
    // more input or its end arrives, so a sender that keeps the stream open
    // after its last byte can leave them unrelayed. Reading goes on until the
    // proxy closes. 0, or -1 without a connection or on an error.
    int EndStream();

    // The client side of the handshake over any byte stream, asking for the
    // destination address (a domain name of at most 255 bytes); work holds
    // kWorkSize bytes. 0, -1 or -2 as ConnectSOCKS5.
    static int Handshake(InputStream& in, OutputStream& out, const String& address, uint8_t* work);
    // The destination address of a stream: the 40 lower-case hexadecimal
    // digits of the SHA-1 of sid, requester and target JIDs in UTF-8.
    static String StreamAddress(const String& sid, const String& requester, const String& target);

  private:
    uint8_t work[kWorkSize] = {};
};
