#include "xmpp/SocketTransport.h"

#include <cstdio>
#include <string>

#include "foundation/Encoding.h"

SocketTransport::SocketTransport(std::unique_ptr<StreamConnection> socket)
    : socket_(std::move(socket)) {}

SocketTransport::~SocketTransport() {
    socket_->Close();
}

int SocketTransport::Connect(const String& domain, const String& host, const String& port,
                             uint8_t ssl) {
    closed_.store(false);
    streamErrorSent_.store(false);
    int err = socket_->Connect(host, port, ssl);
    if (err != 0) {
        return err;
    }
    encrypted_.store(ssl != 0);
    decoder_.Attach(socket_.get());
    decoder_.SetBytesRead(0);
    reader_.Attach(&decoder_);
    return OpenStream(domain);
}

int SocketTransport::OpenStream(const String& domain) {
    features_.Clear();
    int err = Send("<stream:stream to='" + XmlEscape(domain) +
                   "' version='1.0' xmlns='jabber:client' "
                   "xmlns:stream='http://etherx.jabber.org/streams'>");
    if (err != 0) {
        return err;
    }
    XmlView header;
    if ((err = ReadStanza(header)) != 0) {
        return err;
    }
    if (!(header.Name() == String("stream:stream"))) {
        std::fprintf(stderr, "SocketTransport::OpenStream() no stream header\n");
        return -1;
    }
    streamId_ = header.Attribute("id");
    XmlView features;
    if ((err = ReadStanza(features)) != 0) {
        return err;
    }
    if (!(features.Name() == String("stream:features"))) {
        std::fprintf(stderr, "SocketTransport::OpenStream() no stream features\n");
        return -1;
    }
    features_.Read(features);
    return 0;
}

void SocketTransport::CloseStream() {
    // After a stream error our side of the stream has ended already.
    if (!streamErrorSent_.load()) {
        Send("<presence type='unavailable'/></stream:stream>");
    }
}

void SocketTransport::Disconnect() {
    closed_.store(true);
    socket_->Close();
}

int SocketTransport::ReadStanza(XmlView& out) {
    out = XmlView();
    if (closed_.load() || reader_.IsClosed()) {
        return -1;
    }
    if (reader_.NextStanza(out)) {
        return 0;
    }
    // A stream the server broke ends with the reason, before the connection
    // closes.
    if (const char* condition = reader_.StreamError()) {
        Send(String("<stream:error><") + condition +
             " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error></stream:stream>");
        streamErrorSent_.store(true);
    }
    return -1;
}

int SocketTransport::Send(const String& text) {
    if (closed_.load()) {
        return -1;
    }
    std::string bytes = text.toUtf8Bytes();
    int n = static_cast<int>(bytes.size());
    int written = socket_->Write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, n);
    if (written < 0) {
        return written;
    }
    bytesOut_.fetch_add(n);
    return 0;
}

void SocketTransport::ResetCounters() {
    decoder_.SetBytesRead(0);
    bytesOut_.store(0);
}

int SocketTransport::StartZlib() {
    return socket_->StartCompression() == 0 ? 0 : -1;
}

int SocketTransport::StartTls() {
    if (socket_->StartTLS() != 0) {
        return -1;
    }
    encrypted_.store(true);
    return 0;
}
