#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/ThreadIdentity.h"
#include "foundation/Utf8Decoder.h"
#include "foundation/XmlStreamReader.h"
#include "platform/ProgramThread.h"
#include "xmpp/HttpBindClient.h"
#include "xmpp/StreamFeatures.h"
#include "xmpp/XmppTransport.h"

// XMPP over HTTP binding (XEP-0124, XEP-0206), for networks where only HTTP
// gets through. Stanzas leave in <body> wrappers; the children of the
// answers form one growing byte stream that the same UTF-8 decoder and
// stream reader as on a socket cut into stanzas.
//
//   connection thread: session creation, its own sends (posted at once),
//                      a poll kept out while it waits to read (carrying
//                      stanzas that other threads queued meanwhile)
//   worker thread:     sends of every other thread, queued and posted
//                      together, and the final terminate body
//
// The connection manager takes requests in the order of their ids and holds
// one: a request that arrives ahead of its predecessor waits for it, and
// some managers then leave it unanswered for good. So ids are handed out in
// the order requests start, at most two are out at a time, and a request
// starts only once every other one out has had time to reach the manager:
// the arrival margin counted from when it went out in full, where the HTTP
// client tells that (a connection and its TLS handshake may take long on a
// loaded machine), else from its start.
// An answer that comes on the worker's request while a request of the
// connection thread (its poll or its own send) is out makes the worker post
// once more, so that the manager returns that request and the answer is
// read at once; so does a stanza the connection thread sent that the manager
// still holds after the arrival margin, since stanzas that came before may
// wait unhandled behind it.
//
// A terminate answer, an HTTP error, an answer that is no body or a lost
// connection, on either thread's request, ends the transport at once (the
// other thread's request is given up): reads and sends fail from then on,
// and the stanzas of other threads that never went out are kept for
// TakeUnsent. So does our own terminate body, which nothing follows:
// the one CloseStream queues, or the one that ends a stream the server broke
// (forbidden markup, a stanza over the size limit) with the stream error.
// Encrypted only when the endpoint is https.
class HttpBindTransport : public XmppTransport, public InputStream {
  public:
    using ClientFactory = std::function<std::unique_ptr<HttpBindClient>()>;

    // The time a request may need to reach the connection manager.
    static constexpr int64_t kArrivalMarginMs = 400;
    // How long Disconnect lets the worker post a queued terminate body.
    static constexpr int64_t kTerminateWaitMs = 500;

    // Waits read clock (the platform's monotonic clock unless given). The
    // mechanisms are the features' alone, whatever the account type.
    HttpBindTransport(const String& accountType, const String& endpoint,
                      const ClientFactory& makeClient, const Clock& clock = Clock::monotonic());
    ~HttpBindTransport() override;

    // Restarts the stream after authentication and reads the new features.
    int OpenStream(const String& domain) override;
    // Creates the session; ssl is ignored (the endpoint's scheme decides).
    int Connect(const String& domain, const String& host, const String& port, uint8_t ssl) override;
    // Queues the terminate body; stanzas still queued are dropped.
    void CloseStream() override;
    void Disconnect() override;
    bool HasMechanism(const String& name) override { return features_.HasMechanism(name); }
    StreamFeatures Features() override { return features_; }
    String StreamId() override { return sid_; }
    int ReadStanza(XmlView& out) override;
    int TakeStanzasSkipped() override { return reader_.TakeSkipped(); }
    String LastSkippedFrom() override { return reader_.LastSkippedFrom(); }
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
    String TakeUnsent() override;

    // The byte source of the decoder: received XML, polling for more.
    int Read(uint8_t* buffer, int offset, int count) override;

  private:
    // With lock_ held: waits on changed_ until done() or the clock reaches
    // deadlineMs; true when done() holds. The clock is looked at in short
    // steps, so that a test's clock moved past the deadline ends it too.
    bool WaitUntil(std::unique_lock<std::mutex>& hold, int64_t deadlineMs,
                   const std::function<bool()>& done);
    // With lock_ held: waits until a request may start (see above); false
    // when cancel() turns true or the transport fails first.
    bool WaitForTurn(std::unique_lock<std::mutex>& hold, const std::function<bool()>& cancel);
    // With lock_ held: the id of a request that starts now on client.
    int64_t BeginRequest(const HttpBindClient& client);
    // Posts a begun request on client and takes in its answer: 0, or -1
    // after marking the transport failed. queued: the stanzas of other
    // threads that text carries. carried tells whether the answer held any
    // XML.
    int Exchange(HttpBindClient& client, int64_t rid, const String& text, const String& queued,
                 bool* carried);
    // A request of the connection thread's own, posted once it may start;
    // ending makes it the last request of the session; releaseHeld (for a
    // stanza, which the manager may hold) has the worker post an empty body
    // if it is still out after the arrival margin.
    int PostOwn(const std::function<String(int64_t rid)>& body, bool ending = false,
                bool releaseHeld = false);
    int ReadFeatures();
    void Main();

    const String endpoint_;
    const bool encrypted_;
    const ThreadId creatorThread_;
    const Clock& clock_;
    std::unique_ptr<HttpBindClient> request_;        // connection thread's
    std::unique_ptr<HttpBindClient> workerRequest_;  // worker's
    std::mutex lock_;
    std::condition_variable changed_;
    // Guarded by lock_:
    String incoming_;               // received bytes not yet all decoded
    int incomingRead_ = 0;          // how many of them were (empty once all)
    String outgoing_;               // queued stanzas of other threads
    String unsent_;                 // theirs that a failed request lost, or left queued
    bool terminateQueued_ = false;  // CloseStream was called
    bool ended_ = false;            // our terminate body went out: nothing follows
    bool broken_ = false;      // an answer's body was not well-formed: nothing after it is read
    bool workerBusy_ = false;  // the worker's request is out
    bool ownOut_ = false;      // a connection thread's request is out
    bool kickWanted_ = false;  // that request may be held: release it
    int64_t rid_ = 0;          // the last request id handed out
    struct OutRequest {
        int64_t rid;
        int64_t sentMs;  // clock ms when it went out in full (its start if
                         // the client does not tell); kNotSent until then
    };
    static constexpr int64_t kNotSent = INT64_MAX;
    std::vector<OutRequest> out_;  // requests out
    uint64_t outChanges_ = 0;      // counts changes of out_
    Utf8Decoder decoder_{1024};
    XmlStreamReader reader_{4096};
    StreamFeatures features_;  // connection thread
    String sid_;               // set by Connect before any other thread sends
    std::atomic<bool> stopWorker_{false};
    std::atomic<bool> disconnected_{false};
    std::atomic<bool> failed_{false};
    // The code of the failure that ended the session, for every later read.
    std::atomic<int> failure_{-1};
    std::atomic<bool> aborted_{false};
    ProgramThread worker_;
};
