#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/ThreadIdentity.h"
#include "foundation/Utf8Decoder.h"
#include "foundation/XmlStreamReader.h"
#include "xmpp/HttpBindClient.h"
#include "xmpp/StreamFeatures.h"
#include "xmpp/XmppTransport.h"

// XMPP over HTTP binding (XEP-0124, XEP-0206), for networks where only HTTP
// gets through. Stanzas leave in <body> wrappers; the children of the
// answers form one growing byte stream that the same UTF-8 decoder and
// stream reader as on a socket cut into stanzas.
//
//   connection thread: session creation, its own sends (posted at once),
//                      polls with empty bodies while it waits to read
//   worker thread:     sends of every other thread, queued and posted
//                      together, and the final terminate body
//
// A terminate answer or an HTTP error ends the transport: reads and sends
// fail from then on. Encrypted only when the endpoint is https.
class HttpBindTransport : public XmppTransport, public InputStream {
  public:
    using ClientFactory = std::function<std::unique_ptr<HttpBindClient>()>;

    HttpBindTransport(const String& accountType, const String& endpoint,
                      const ClientFactory& makeClient);
    ~HttpBindTransport() override;

    // Restarts the stream after authentication and reads the new features.
    int OpenStream(const String& domain) override;
    // Creates the session; ssl is ignored (the endpoint's scheme decides).
    int Connect(const String& domain, const String& host, const String& port, uint8_t ssl) override;
    // Queues the terminate body; stanzas still queued are dropped.
    void CloseStream() override;
    void Disconnect() override;
    bool HasMechanism(const String& name) override { return features_.HasMechanism(name); }
    String StreamId() override { return sid_; }
    int ReadStanza(XmlView& out) override;
    int Send(const String& text) override;
    int32_t TotalBytesIn() override { return BytesIn(); }
    int32_t BytesIn() override { return decoder_.GetBytesRead(); }
    int32_t TotalBytesOut() override { return 0; }
    int32_t BytesOut() override { return 0; }
    void ResetCounters() override { decoder_.SetBytesRead(0); }
    void Abort() override;
    int StartZlib() override { return -1; }
    bool ZlibOffered() override { return false; }
    int StartTls() override { return -1; }
    bool StartTlsOffered() override { return false; }
    bool IsEncrypted() override { return encrypted_; }

    // The byte source of the decoder: received XML, polling for more.
    int Read(uint8_t* buffer, int offset, int count) override;

  private:
    int64_t NextRid() { return rid_.fetch_add(1) + 1; }
    // Posts on the connection thread's client and appends the answer.
    int PostNow(const String& text);
    // Posts on client; 0, or -1 after marking the transport failed.
    int Post(HttpBindClient& client, const String& text);
    int ReadFeatures();
    int TakeIncoming(uint8_t* buffer, int count);
    void Main();

    const String accountType_;
    const String endpoint_;
    const bool encrypted_;
    const ThreadId creatorThread_;
    std::unique_ptr<HttpBindClient> request_;        // connection thread's
    std::unique_ptr<HttpBindClient> workerRequest_;  // worker's
    std::mutex incomingLock_;
    String incoming_;  // guarded by incomingLock_: received bytes not yet decoded
    std::mutex outgoingLock_;
    std::condition_variable outgoingChanged_;
    String outgoing_;               // guarded by outgoingLock_: UTF-8 of queued stanzas
    bool terminateQueued_ = false;  // guarded by outgoingLock_
    bool posting_ = false;          // guarded by outgoingLock_: the worker's post runs
    Utf8Decoder decoder_{1024};
    XmlStreamReader reader_{4096};
    StreamFeatures features_;  // connection thread
    String sid_;               // set by Connect before any other thread sends
    std::atomic<int64_t> rid_{0};
    std::atomic<bool> stopWorker_{false};
    std::atomic<bool> disconnected_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> pollInFlight_{false};  // the connection thread's poll is out
    std::atomic<int64_t> delivered_{0};      // answers that carried stanzas
    std::thread worker_;
};
