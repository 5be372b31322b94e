#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/XmlElement.h"
#include "xmpp/StreamFeatures.h"
#include "xmpp/XmppTransport.h"

// A transport that plays a server from a script, for tests of the login and
// the session: each OpenStream takes the next features text (or a stream
// error that ends the stream in their place), each ReadStanza
// the next answer text, and every Send is recorded. With blocking reads, a
// read with nothing scripted waits until an answer is pushed or Abort comes,
// like a socket; otherwise it fails at once. Any thread may push and look.
class ScriptedTransport : public XmppTransport {
  public:
    // Scripting; any thread.
    void PushFeatures(const String& features);
    void PushAnswer(const String& element);
    void SetBlockingReads(bool on);
    // Connect waits until Abort (to stop a session while it connects).
    void SetBlockingConnect(bool on);
    void SetConnectResult(int result) { connectResult_ = result; }
    void SetEncrypted(bool on);
    void SetStartTlsResult(int result) { startTlsResult_ = result; }
    void SetStreamId(const String& id) { streamId_ = id; }
    // Abort is noted but reads and connects go on waiting until
    // ReleaseAbort: a connection that will not end in time.
    void SetAbortIgnored(bool on);
    void ReleaseAbort();
    // Send fails with this result from the given send on (1 = the first).
    void FailSendsFrom(int index, int result);
    // What TakeUnsent gives once: stanzas other threads sent that never went out.
    void SetUnsent(const String& stanzas);

    // A transport for the session that forwards to shared, so the test can
    // keep looking at the script after the session has freed its transport.
    static std::unique_ptr<XmppTransport> Share(std::shared_ptr<ScriptedTransport> shared);

    std::vector<String> Sent() const;
    // How many stanzas were sent, and those from the first-th on (0: the
    // first), without copying the ones before.
    size_t SentCount() const;
    std::vector<String> SentSince(size_t first) const;
    // "domain host port ssl" of the last Connect.
    String LastConnect() const;
    int Opens() const;
    bool IsAborted() const;
    bool IsDisconnected() const;
    bool ZlibStarted() const;
    bool TlsStarted() const;
    // Waits up to timeoutMs until a read blocks with nothing scripted.
    bool WaitUntilBlocked(int timeoutMs) const;
    bool WaitUntilDisconnected(int timeoutMs) const;

    int OpenStream(const String& domain) override;
    int Connect(const String& domain, const String& host, const String& port, uint8_t ssl) override;
    void CloseStream() override;
    void Disconnect() override;
    bool HasMechanism(const String& name) override;
    StreamFeatures Features() override;
    String StreamId() override { return streamId_; }
    int ReadStanza(XmlView& out) override;
    int Send(const String& text) override;
    int32_t TotalBytesIn() override { return 0; }
    int32_t BytesIn() override { return 0; }
    int32_t TotalBytesOut() override { return 0; }
    int32_t BytesOut() override { return 0; }
    void ResetCounters() override {}
    void Abort() override;
    int StartZlib() override;
    bool ZlibOffered() override;
    int StartTls() override;
    bool StartTlsOffered() override;
    bool IsEncrypted() override;
    String TakeUnsent() override;

  private:
    bool Ended() const { return (aborted_ && !abortIgnored_) || disconnected_; }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<String> features_;
    std::deque<String> answers_;
    StreamFeatures current_;
    XmlElement held_;  // the answer the last read returned
    std::vector<String> sent_;
    String streamId_ = "scripted-1";
    int connectResult_ = 0;
    int startTlsResult_ = 0;
    int failSendFrom_ = 0;
    int failSendResult_ = -1;
    int opens_ = 0;
    bool blockingReads_ = false;
    bool blockingConnect_ = false;
    bool blocked_ = false;
    bool aborted_ = false;
    bool abortIgnored_ = false;
    String lastConnect_;
    bool disconnected_ = false;
    bool encrypted_ = false;
    bool zlibStarted_ = false;
    bool tlsStarted_ = false;
    String unsent_;
};
