#include "xmpp/ScriptedTransport.h"

#include <chrono>

using Hold = std::unique_lock<std::mutex>;

void ScriptedTransport::PushFeatures(const String& features) {
    Hold hold(lock_);
    features_.push_back(features);
}

void ScriptedTransport::PushAnswer(const String& element) {
    Hold hold(lock_);
    answers_.push_back(element);
    // The blocked read has something now, even before its thread wakes:
    // WaitUntilBlocked must not take the old block for the next one.
    blocked_ = false;
    changed_.notify_all();
}

void ScriptedTransport::SetBlockingReads(bool on) {
    Hold hold(lock_);
    blockingReads_ = on;
}

void ScriptedTransport::SetBlockingConnect(bool on) {
    Hold hold(lock_);
    blockingConnect_ = on;
}

void ScriptedTransport::SetEncrypted(bool on) {
    Hold hold(lock_);
    encrypted_ = on;
}

void ScriptedTransport::FailSendsFrom(int index, int result) {
    Hold hold(lock_);
    failSendFrom_ = index;
    failSendResult_ = result;
}

std::vector<String> ScriptedTransport::Sent() const {
    return SentSince(0);
}

size_t ScriptedTransport::SentCount() const {
    Hold hold(lock_);
    return sent_.size();
}

std::vector<String> ScriptedTransport::SentSince(size_t first) const {
    Hold hold(lock_);
    if (first >= sent_.size()) {
        return {};
    }
    return std::vector<String>(sent_.begin() + static_cast<std::ptrdiff_t>(first), sent_.end());
}

int ScriptedTransport::Opens() const {
    Hold hold(lock_);
    return opens_;
}

bool ScriptedTransport::IsAborted() const {
    Hold hold(lock_);
    return aborted_;
}

bool ScriptedTransport::IsDisconnected() const {
    Hold hold(lock_);
    return disconnected_;
}

bool ScriptedTransport::ZlibStarted() const {
    Hold hold(lock_);
    return zlibStarted_;
}

bool ScriptedTransport::TlsStarted() const {
    Hold hold(lock_);
    return tlsStarted_;
}

bool ScriptedTransport::WaitUntilBlocked(int timeoutMs) const {
    Hold hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return blocked_; });
}

bool ScriptedTransport::WaitUntilDisconnected(int timeoutMs) const {
    Hold hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return disconnected_; });
}

int ScriptedTransport::OpenStream(const String& domain) {
    Hold hold(lock_);
    ++opens_;
    if (aborted_ || disconnected_ || features_.empty()) {
        return -1;
    }
    String text = features_.front();
    features_.pop_front();
    XmlView view;
    view.Init(text.c_str(), 0, text.length());
    // A server may end the stream in place of its features.
    if (const int failure = StreamErrorFailure(view)) {
        return failure;
    }
    current_.Read(view);
    return 0;
}

int ScriptedTransport::Connect(const String& domain, const String& host, const String& port,
                               uint8_t ssl) {
    {
        Hold hold(lock_);
        lastConnect_ = domain + " " + host + " " + port + " " + String() + int(ssl);
        if (ssl != 0) {
            encrypted_ = true;
        }
        if (blockingConnect_) {
            blocked_ = true;
            changed_.notify_all();
            changed_.wait(hold, [&] { return Ended(); });
            return -1;
        }
        if (connectResult_ != 0) {
            return connectResult_;
        }
    }
    return OpenStream(domain);
}

void ScriptedTransport::CloseStream() {
    Hold hold(lock_);
    sent_.push_back("<presence type='unavailable'/></stream:stream>");
}

void ScriptedTransport::Disconnect() {
    Hold hold(lock_);
    disconnected_ = true;
    changed_.notify_all();
}

StreamFeatures ScriptedTransport::Features() {
    Hold hold(lock_);
    return current_;
}

bool ScriptedTransport::HasMechanism(const String& name) {
    Hold hold(lock_);
    return current_.HasMechanism(name);
}

int ScriptedTransport::ReadStanza(XmlView& out) {
    out = XmlView();
    Hold hold(lock_);
    if (blockingReads_) {
        blocked_ = answers_.empty();
        changed_.notify_all();
        changed_.wait(hold, [&] { return Ended() || !answers_.empty(); });
        blocked_ = false;
    }
    if (Ended() || aborted_ || answers_.empty()) {
        return -1;
    }
    XmlView view;
    String text = answers_.front();
    answers_.pop_front();
    view.Init(text.c_str(), 0, text.length());
    held_ = XmlElement(view);
    out = held_.View();
    return 0;
}

int ScriptedTransport::Send(const String& text) {
    Hold hold(lock_);
    if (disconnected_) {
        return -1;
    }
    sent_.push_back(text);
    if (failSendFrom_ > 0 && static_cast<int>(sent_.size()) >= failSendFrom_) {
        return failSendResult_;
    }
    return 0;
}

void ScriptedTransport::Abort() {
    Hold hold(lock_);
    aborted_ = true;
    changed_.notify_all();
}

int ScriptedTransport::StartZlib() {
    Hold hold(lock_);
    zlibStarted_ = true;
    return 0;
}

bool ScriptedTransport::ZlibOffered() {
    Hold hold(lock_);
    return current_.ZlibOffered();
}

int ScriptedTransport::StartTls() {
    Hold hold(lock_);
    if (startTlsResult_ != 0) {
        return startTlsResult_;
    }
    tlsStarted_ = true;
    encrypted_ = true;
    return 0;
}

bool ScriptedTransport::StartTlsOffered() {
    Hold hold(lock_);
    return current_.StartTlsOffered();
}

bool ScriptedTransport::IsEncrypted() {
    Hold hold(lock_);
    return encrypted_;
}

void ScriptedTransport::SetAbortIgnored(bool on) {
    Hold hold(lock_);
    abortIgnored_ = on;
}

void ScriptedTransport::ReleaseAbort() {
    Hold hold(lock_);
    abortIgnored_ = false;
    changed_.notify_all();
}

void ScriptedTransport::SetUnsent(const String& stanzas) {
    Hold hold(lock_);
    unsent_ = stanzas;
}

String ScriptedTransport::TakeUnsent() {
    Hold hold(lock_);
    String unsent = unsent_;
    unsent_ = String();
    return unsent;
}

String ScriptedTransport::LastConnect() const {
    Hold hold(lock_);
    return lastConnect_;
}

namespace {

class SharedTransport : public XmppTransport {
  public:
    explicit SharedTransport(std::shared_ptr<ScriptedTransport> t) : t_(std::move(t)) {}
    int OpenStream(const String& domain) override { return t_->OpenStream(domain); }
    int Connect(const String& domain, const String& host, const String& port,
                uint8_t ssl) override {
        return t_->Connect(domain, host, port, ssl);
    }
    void CloseStream() override { t_->CloseStream(); }
    void Disconnect() override { t_->Disconnect(); }
    bool HasMechanism(const String& name) override { return t_->HasMechanism(name); }
    StreamFeatures Features() override { return t_->Features(); }
    String StreamId() override { return t_->StreamId(); }
    int ReadStanza(XmlView& out) override { return t_->ReadStanza(out); }
    int Send(const String& text) override { return t_->Send(text); }
    int32_t TotalBytesIn() override { return t_->TotalBytesIn(); }
    int32_t BytesIn() override { return t_->BytesIn(); }
    int32_t TotalBytesOut() override { return t_->TotalBytesOut(); }
    int32_t BytesOut() override { return t_->BytesOut(); }
    void ResetCounters() override { t_->ResetCounters(); }
    void Abort() override { t_->Abort(); }
    int StartZlib() override { return t_->StartZlib(); }
    bool ZlibOffered() override { return t_->ZlibOffered(); }
    int StartTls() override { return t_->StartTls(); }
    bool StartTlsOffered() override { return t_->StartTlsOffered(); }
    bool IsEncrypted() override { return t_->IsEncrypted(); }
    String TakeUnsent() override { return t_->TakeUnsent(); }

  private:
    std::shared_ptr<ScriptedTransport> t_;
};

}  // namespace

std::unique_ptr<XmppTransport> ScriptedTransport::Share(std::shared_ptr<ScriptedTransport> shared) {
    return std::make_unique<SharedTransport>(std::move(shared));
}
