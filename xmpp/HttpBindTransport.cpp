#include "xmpp/HttpBindTransport.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "foundation/StringUtil.h"
#include "xmpp/Endpoints.h"
#include "xmpp/HttpBindBody.h"

namespace {

HttpBindClient::Headers RequestHeaders() {
    return {{"Content-type", "text/xml; charset=utf-8"},
            {"User-agent", "Nokia6230i/2.0 (03.25) Profile/MIDP-2.0 Configuration/CLDC-1.1"},
            {"x-wap-profile", Endpoints::Get("DeviceProfileUrl")}};
}

}  // namespace

HttpBindTransport::HttpBindTransport(const String& accountType, const String& endpoint,
                                     const ClientFactory& makeClient)
    : accountType_(accountType),
      endpoint_(endpoint),
      encrypted_(endpoint.startsWith("https://")),
      creatorThread_(ThreadIdentity::current()),
      request_(makeClient()),
      workerRequest_(makeClient()) {
    worker_ = std::thread([this] { Main(); });
}

HttpBindTransport::~HttpBindTransport() {
    Disconnect();
}

int HttpBindTransport::Post(HttpBindClient& client, const String& text) {
    String reply;
    int status = 0;
    int err = client.Post(endpoint_, RequestHeaders(), text.toUTF8(), &reply, &status);
    if (err != 0 || status >= 400) {
        std::fprintf(stderr, "HttpBindTransport::Post() request failed, %d, status %d\n", err,
                     status);
        failed_.store(true);
        return -1;
    }
    HttpBindAnswer answer = ParseHttpBindBody(reply);
    if (!answer.isBody) {
        std::fprintf(stderr, "HttpBindTransport::Post() the answer is no body\n");
        failed_.store(true);
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(incomingLock_);
        if (sid_.isEmpty() && !answer.sid.isEmpty()) {
            sid_ = answer.sid;
        }
        incoming_ += answer.payload;
    }
    if (!answer.payload.isEmpty()) {
        delivered_.fetch_add(1);
    }
    if (answer.terminated) {
        std::fprintf(stderr, "HttpBindTransport::Post() session terminated: %s\n",
                     answer.condition.toUtf8Bytes().c_str());
        failed_.store(true);
        return -1;
    }
    return 0;
}

int HttpBindTransport::PostNow(const String& text) {
    if (stopWorker_.load() || failed_.load() || aborted_.load()) {
        return -1;
    }
    return Post(*request_, text);
}

int HttpBindTransport::Connect(const String& domain, const String& host, const String& port,
                               uint8_t ssl) {
    decoder_.Attach(this);
    decoder_.SetBytesRead(0);
    reader_.Attach(&decoder_);
    int64_t rid = RandomNumber(6);
    rid_.store(rid);
    int err = PostNow(HttpBindSessionRequest(domain, host, port, rid));
    if (err != 0) {
        return err;
    }
    if (sid_.isEmpty()) {
        std::fprintf(stderr, "HttpBindTransport::Connect() no session id\n");
        failed_.store(true);
        return -1;
    }
    return ReadFeatures();
}

int HttpBindTransport::ReadFeatures() {
    features_.Clear();
    XmlView features;
    int err = ReadStanza(features);
    if (err != 0) {
        return err;
    }
    if (!(features.Name() == String("stream:features"))) {
        std::fprintf(stderr, "HttpBindTransport::ReadFeatures() no stream features\n");
        return -1;
    }
    features_.Read(features);
    // A connection manager that announces no mechanism gets the one its
    // service is known to take.
    if (!features_.HasMechanisms()) {
        features_.AddMechanism(accountType_ == String("Google Talk") ? "X-GOOGLE-TOKEN"
                                                                     : "DIGEST-MD5");
    }
    return 0;
}

int HttpBindTransport::OpenStream(const String& domain) {
    int err = PostNow(HttpBindRestart(NextRid(), sid_, domain));
    return err != 0 ? err : ReadFeatures();
}

void HttpBindTransport::CloseStream() {
    std::lock_guard<std::mutex> hold(outgoingLock_);
    outgoing_ = String();
    terminateQueued_ = true;
    outgoingChanged_.notify_all();
}

void HttpBindTransport::Abort() {
    aborted_.store(true);
    request_->Abort();
    std::lock_guard<std::mutex> hold(outgoingLock_);
    outgoingChanged_.notify_all();
}

void HttpBindTransport::Disconnect() {
    disconnected_.store(true);
    {
        std::lock_guard<std::mutex> hold(outgoingLock_);
        stopWorker_.store(true);
        outgoingChanged_.notify_all();
    }
    request_->Abort();
    decoder_.SetBytesRead(0);
    if (!worker_.joinable()) {
        return;
    }
    // The worker posts a queued terminate body before it leaves; give it a
    // moment, then end its request.
    std::unique_lock<std::mutex> hold(outgoingLock_);
    if (!outgoingChanged_.wait_for(hold, std::chrono::milliseconds(500),
                                   [&] { return !terminateQueued_ && !posting_; })) {
        workerRequest_->Abort();
    }
    hold.unlock();
    worker_.join();
}

int HttpBindTransport::ReadStanza(XmlView& out) {
    out = XmlView();
    if (disconnected_.load() || failed_.load() || reader_.IsClosed()) {
        return -1;
    }
    return reader_.NextStanza(out) ? 0 : -1;
}

int HttpBindTransport::Send(const String& text) {
    if (stopWorker_.load() || failed_.load()) {
        return -1;
    }
    if (ThreadIdentity::current() == creatorThread_) {
        return PostNow(HttpBindWrap(NextRid(), sid_, text, String()));
    }
    std::lock_guard<std::mutex> hold(outgoingLock_);
    outgoing_ += text.toUTF8();
    outgoingChanged_.notify_all();
    return 0;
}

int HttpBindTransport::TakeIncoming(uint8_t* buffer, int count) {
    std::lock_guard<std::mutex> hold(incomingLock_);
    int n = std::min(count, incoming_.length());
    if (n > 0) {
        std::string bytes = incoming_.substring(0, n).bytes();
        std::memcpy(buffer, bytes.data(), n);
        incoming_ = incoming_.substring(n);
    }
    return n;
}

int HttpBindTransport::Read(uint8_t* buffer, int offset, int count) {
    while (!disconnected_.load() && !failed_.load()) {
        int n = TakeIncoming(buffer + offset, count);
        if (n > 0) {
            return n;
        }
        // The worker's answer may carry what we wait for (the manager ends a
        // held poll early when another request comes): take it before
        // holding a new poll. From here on an answer of the worker also
        // makes it release our poll (Main), so none can wait a whole poll.
        pollInFlight_.store(true);
        {
            std::unique_lock<std::mutex> hold(outgoingLock_);
            outgoingChanged_.wait(hold, [&] {
                return !posting_ || disconnected_.load() || failed_.load() || aborted_.load();
            });
        }
        if ((n = TakeIncoming(buffer + offset, count)) > 0) {
            pollInFlight_.store(false);
            return n;
        }
        int err = PostNow(HttpBindWrap(NextRid(), sid_, String(), String()));
        pollInFlight_.store(false);
        if (err != 0) {
            return -1;
        }
    }
    return -1;
}

void HttpBindTransport::Main() {
    std::unique_lock<std::mutex> hold(outgoingLock_);
    for (;;) {
        outgoingChanged_.wait_for(hold, std::chrono::milliseconds(250), [&] {
            return stopWorker_.load() || terminateQueued_ || !outgoing_.isEmpty();
        });
        bool terminate = terminateQueued_;
        String payload = outgoing_;
        outgoing_ = String();
        terminateQueued_ = false;
        if (terminate || !payload.isEmpty()) {
            posting_ = true;
            hold.unlock();
            String body = terminate
                              ? HttpBindWrap(NextRid(), sid_,
                                             "<presence type='unavailable' xmlns='jabber:client'/>",
                                             "type='terminate'")
                              : HttpBindWrap(NextRid(), sid_, payload.fromUTF8(), String());
            int64_t before = delivered_.load();
            bool ok = !failed_.load() && Post(*workerRequest_, body) == 0;
            hold.lock();
            posting_ = false;
            outgoingChanged_.notify_all();
            hold.unlock();
            // An answer that came while the reader's poll may be held with
            // nothing to carry: one more request makes the manager return
            // that poll, so the reader sees the answer now.
            for (int kicks = 0; ok && kicks < 3 && delivered_.load() != before &&
                                pollInFlight_.load() && !stopWorker_.load();
                 ++kicks) {
                before = delivered_.load();
                ok = Post(*workerRequest_, HttpBindWrap(NextRid(), sid_, String(), String())) == 0;
            }
            hold.lock();
        }
        if (stopWorker_.load() && !terminateQueued_) {
            return;
        }
    }
}
