#include "xmpp/SocketTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Encoding.h"
#include "xmpp/Namespaces.h"

SocketTransport::SocketTransport(std::unique_ptr<StreamConnection> socket)
    : socket_(std::move(socket)) {}

SocketTransport::~SocketTransport() {
    socket_->Close();
}

int SocketTransport::Connect(const String& domain, const String& host, const String& port,
                             uint8_t ssl) {
    closed_.store(false);
    streamErrorSent_.store(false);
    held_.clear();
    layerPending_.store(true);
    int err = socket_->Connect(host, port, ssl, domain);
    if (err != 0) {
        return RefusalOr(err);
    }
    encrypted_.store(ssl != 0);
    decoder_.Attach(this);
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
    layerPending_.store(true);
    reader_.ExpectHeader();
    XmlView header;
    if ((err = ReadStanza(header)) != 0) {
        return err;
    }
    if (!header.Is("stream", kStreamsNamespace)) {
        std::fprintf(stderr, "SocketTransport::OpenStream() no stream header\n");
        return -1;
    }
    streamId_ = header.Attribute("id");
    XmlView features;
    if ((err = ReadElement(features)) != 0) {
        return err;
    }
    if (!features.Is("features", kStreamsNamespace)) {
        std::fprintf(stderr, "SocketTransport::OpenStream() no stream features\n");
        return -1;
    }
    features_.Read(features);
    layerPending_.store(features_.StartTlsOffered() || features_.ZlibOffered());
    return 0;
}

int SocketTransport::Read(uint8_t* buffer, int offset, int count) {
    if (held_.empty()) {
        if (!layerPending_.load()) {
            return socket_->Read(buffer, offset, count);
        }
        std::string chunk(static_cast<size_t>(std::max(count, 1)), '\0');
        int n = socket_->Read(reinterpret_cast<uint8_t*>(chunk.data()), 0, count);
        if (n <= 0) {
            return n;
        }
        held_.assign(chunk.data(), static_cast<size_t>(n));
    }
    size_t n = std::min(held_.size(), static_cast<size_t>(count));
    if (layerPending_.load()) {
        size_t close = held_.find('>');
        if (close != std::string::npos) {
            n = std::min(n, close + 1);
        }
    }
    std::memcpy(buffer + offset, held_.data(), n);
    held_.erase(0, n);
    return static_cast<int>(n);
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
    const char* condition = reader_.StreamError();
    if (condition == nullptr) {
        return -1;
    }
    Send(String("<stream:error><") + condition + " xmlns='" + kStreamErrorsNamespace +
         "'/></stream:error></stream:stream>");
    streamErrorSent_.store(true);
    return reader_.IsTooLarge() ? kStanzaTooLarge : kStreamBroken;
}

int SocketTransport::Send(const String& text) {
    if (closed_.load()) {
        return -1;
    }
    if (!text.startsWith("<starttls ") && !text.startsWith("<compress ")) {
        layerPending_.store(false);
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

bool SocketTransport::NothingBeforeTheLayer(const char* layer) {
    if (layerPending_.load() && held_.empty()) {
        return true;
    }
    std::fprintf(stderr, "SocketTransport::Start%s() bytes came before the layer changed\n", layer);
    return false;
}

int SocketTransport::StartZlib() {
    if (!NothingBeforeTheLayer("Zlib")) {
        return -1;
    }
    return socket_->StartCompression() == 0 ? 0 : -1;
}

int SocketTransport::RefusalOr(int err) {
    return RefusalCode(socket_->LastCertificateRefusal(), err);
}

int SocketTransport::StartTls() {
    if (!NothingBeforeTheLayer("Tls")) {
        return -1;
    }
    if (socket_->StartTLS() != 0) {
        return RefusalOr(-1);
    }
    encrypted_.store(true);
    return 0;
}
