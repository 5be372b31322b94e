#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "foundation/Utf8Decoder.h"
#include "foundation/XmlStreamReader.h"
#include "xmpp/StreamConnection.h"
#include "xmpp/StreamFeatures.h"
#include "xmpp/XmppTransport.h"

// One XML stream over a TCP connection: plain, TLS from the first byte, or
// TLS started later with STARTTLS, optionally zlib-compressed. The bytes go
// through the UTF-8 decoder into the stream reader, which cuts out stanzas.
//
// Until the login has decided whether to change the layer (from each stream
// opening to the first request that is no STARTTLS or compression request,
// or to features that offer neither) the bytes reach the decoder one tag at
// a time, so the answer <proceed/> or <compressed/> leaves whatever followed
// it here, where StartTls and StartZlib see it and refuse.
class SocketTransport : public XmppTransport, private InputStream {
  public:
    explicit SocketTransport(std::unique_ptr<StreamConnection> socket);
    ~SocketTransport() override;

    int OpenStream(const String& domain) override;
    int Connect(const String& domain, const String& host, const String& port, uint8_t ssl) override;
    void CloseStream() override;
    void Disconnect() override;
    StreamFeatures Features() override { return features_; }
    bool HasMechanism(const String& name) override { return features_.HasMechanism(name); }
    String StreamId() override { return streamId_; }
    int ReadStanza(XmlView& out) override;
    int TakeStanzasSkipped() override { return reader_.TakeSkipped(); }
    String LastSkippedFrom() override { return reader_.LastSkippedFrom(); }
    int Send(const String& text) override;
    int32_t TotalBytesIn() override { return BytesIn(); }
    int32_t BytesIn() override { return decoder_.GetBytesRead(); }
    int32_t TotalBytesOut() override { return BytesOut(); }
    int32_t BytesOut() override { return bytesOut_.load(); }
    void ResetCounters() override;
    void Abort() override { socket_->Abort(); }
    int StartZlib() override;
    bool ZlibOffered() override { return features_.ZlibOffered(); }
    int StartTls() override;
    bool StartTlsOffered() override { return features_.StartTlsOffered(); }
    bool IsEncrypted() override { return encrypted_.load(); }

  private:
    // The decoder's source: the connection, cut after each '>' while
    // layerPending_.
    int Read(uint8_t* buffer, int offset, int count) override;
    // True when nothing but the answer was read since the layer request;
    // otherwise says so (the login then fails).
    bool NothingBeforeTheLayer(const char* layer);
    // The certificate refusal of the last handshake as a result code, else err.
    int RefusalOr(int err);

    std::unique_ptr<StreamConnection> socket_;
    std::string held_;                       // bytes read but not yet handed on; connection thread
    std::atomic<bool> layerPending_{false};  // any sender clears it; the connection thread reads
    Utf8Decoder decoder_{1024};
    XmlStreamReader reader_{4096};
    StreamFeatures features_;  // of the current stream; connection thread
    String streamId_;          // connection thread
    std::atomic<int32_t> bytesOut_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> streamErrorSent_{false};  // the stream ended with our stream error
    std::atomic<bool> encrypted_{false};
};
