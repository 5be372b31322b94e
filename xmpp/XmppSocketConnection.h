#pragma once

#include "net/XmppSocket.h"
#include "xmpp/StreamConnection.h"

// The socket transport's connection on the network layer's stream socket.
class XmppSocketConnection : public StreamConnection {
  public:
    int Read(uint8_t* buffer, int offset, int count) override {
        return socket_.Read(buffer, offset, count);
    }
    int Write(const uint8_t* data, int offset, int count) override {
        return socket_.Write(data, offset, count);
    }
    int Connect(const String& host, const String& port, int ssl, const String& peerName) override {
        return socket_.Connect(host, port, ssl, peerName);
    }
    void Close() override { socket_.Close(); }
    void Abort() override { socket_.Abort(); }
    int StartCompression() override { return socket_.StartCompression(); }
    int StartTLS() override { return socket_.StartTLS(); }
    CertificateRefusal LastCertificateRefusal() override {
        return socket_.LastCertificateRefusal();
    }

  private:
    XmppSocket socket_;
};
