#include "xmpp/HttpBindTransport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/StringUtil.h"
#include "net/Endpoints.h"
#include "xmpp/HttpBindBody.h"
#include "xmpp/Namespaces.h"

namespace {

HttpBindClient::Headers RequestHeaders() {
    return {{"Content-type", "text/xml; charset=utf-8"},
            {"User-agent", "Nokia6230i/2.0 (03.25) Profile/MIDP-2.0 Configuration/CLDC-1.1"},
            {"x-wap-profile", Endpoints::Get("DeviceProfileUrl")}};
}

}  // namespace

HttpBindTransport::HttpBindTransport(const String& /*accountType*/, const String& endpoint,
                                     const ClientFactory& makeClient, const Clock& clock)
    : endpoint_(endpoint),
      encrypted_(endpoint.startsWith("https://")),
      creatorThread_(ThreadIdentity::current()),
      clock_(clock),
      request_(makeClient()),
      workerRequest_(makeClient()) {
    worker_ = ProgramThread([this] { Main(); });
}

HttpBindTransport::~HttpBindTransport() {
    Disconnect();
}

bool HttpBindTransport::WaitForTurn(std::unique_lock<std::mutex>& hold,
                                    const std::function<bool()>& cancel) {
    constexpr size_t kMaxRequests = 2;  // what connection managers allow at once
    for (;;) {
        if (failed_.load() || cancel()) {
            return false;
        }
        int64_t youngest = INT64_MIN;
        for (const OutRequest& request : out_) {
            youngest = std::max(youngest, request.sentMs);
        }
        if (out_.size() < kMaxRequests && youngest != kNotSent) {
            if (out_.empty() || clock_.nowMs() - youngest >= kArrivalMarginMs) {
                return true;
            }
            // Anything that changes the answer wakes the wait too.
            uint64_t seen = outChanges_;
            WaitUntil(hold, youngest + kArrivalMarginMs,
                      [&] { return failed_.load() || cancel() || outChanges_ != seen; });
        } else {
            changed_.wait(hold);
        }
    }
}

int64_t HttpBindTransport::BeginRequest(const HttpBindClient& client) {
    out_.push_back({++rid_, client.ReportsSent() ? kNotSent : clock_.nowMs()});
    ++outChanges_;
    return rid_;
}

bool HttpBindTransport::WaitUntil(std::unique_lock<std::mutex>& hold, int64_t deadlineMs,
                                  const std::function<bool()>& done) {
    constexpr int64_t kStepMs = 10;
    for (int64_t left; !done() && (left = deadlineMs - clock_.nowMs()) > 0;) {
        changed_.wait_for(hold, std::chrono::milliseconds(std::min(left, kStepMs)));
    }
    return done();
}

int HttpBindTransport::Exchange(HttpBindClient& client, int64_t rid, const String& text,
                                const String& queued, bool* carried) {
    String reply;
    int status = 0;
    client.SetOnSent([this, rid] {
        std::lock_guard<std::mutex> hold(lock_);
        for (OutRequest& request : out_) {
            if (request.rid == rid) {
                request.sentMs = clock_.nowMs();
            }
        }
        ++outChanges_;
        changed_.notify_all();
    });
    int err = client.Post(endpoint_, RequestHeaders(), text.toUTF8(), &reply, &status);
    HttpBindAnswer answer;
    if (err == 0 && status < 400) {
        answer = ParseHttpBindBody(reply);
    }
    std::unique_lock<std::mutex> hold(lock_);
    // A failure ends the session at once: what other threads handed over
    // on this request, or still queued, is kept as unsent, and the other
    // thread's request (a held poll) is given up rather than left to return
    // on its own up to a wait period later.
    // The reasons the user can act on stay; any other failure is a lost link.
    int code = IsCertificateRefusal(err) || err == kBindingNoAnswer ? err : -1;
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "HttpBindTransport::Exchange() %s, %d, status %d\n", why, err, status);
        failure_.store(code);
        failed_.store(true);
        unsent_ += queued + outgoing_;
        outgoing_ = String();
        changed_.notify_all();
        hold.unlock();
        if (&client != request_.get()) {
            request_->Abort();
        }
        return code;
    };
    std::erase_if(out_, [rid](const OutRequest& request) { return request.rid == rid; });
    ++outChanges_;
    // Under the same lock: a worker that finds no request out must not take
    // the connection thread's returned one for held and release it.
    if (&client == request_.get()) {
        ownOut_ = false;
    }
    changed_.notify_all();
    if (err != 0 || status >= 400) {
        // A request we ended ourselves is no failure of the session: the
        // worker may still post the terminate body.
        if (failed_.load()) {
            // Given up after the other thread's request failed.
            unsent_ += queued;
            return -1;
        }
        if (disconnected_.load() || aborted_.load()) {
            return -1;
        }
        return fail("request failed");
    }
    if (!answer.isBody) {
        return fail("the answer is no body");
    }
    if (sid_.isEmpty() && !answer.sid.isEmpty()) {
        sid_ = answer.sid;
    }
    // What comes after a broken body would join what it broke off.
    if (!broken_) {
        incoming_ += answer.payload;
    }
    broken_ = broken_ || answer.broken;
    if (carried != nullptr) {
        *carried = !answer.payload.isEmpty();
    }
    if (answer.terminated) {
        std::fprintf(stderr, "HttpBindTransport::Exchange() session terminated: %s\n",
                     answer.condition.toUtf8Bytes().c_str());
        code = HttpBindTerminateFailure(answer);
        return fail("terminated");
    }
    return 0;
}

int HttpBindTransport::PostOwn(const std::function<String(int64_t rid)>& body, bool ending,
                               bool releaseHeld) {
    std::unique_lock<std::mutex> hold(lock_);
    if (ended_) {
        return -1;
    }
    if (ending) {
        // What other threads queued would come after the end: it is dropped,
        // and the worker posts nothing from now on.
        ended_ = true;
        outgoing_ = String();
        terminateQueued_ = false;
        changed_.notify_all();
    }
    if (stopWorker_.load() || !WaitForTurn(hold, [&] {
            // The worker's terminate body may start while we wait.
            return stopWorker_.load() || aborted_.load() || disconnected_.load() ||
                   (ended_ && !ending);
        })) {
        return -1;
    }
    int64_t rid = BeginRequest(*request_);
    // The manager may hold a stanza's request as it holds a poll, while
    // stanzas that came before (read but not yet handled, or taken in by the
    // worker) wait for this thread: the worker releases it if it is held.
    // Session creation, restarts and the end are answered at once and are
    // left alone (a kick left over from before is dropped too).
    ownOut_ = releaseHeld;
    kickWanted_ = releaseHeld;
    changed_.notify_all();
    hold.unlock();
    return Exchange(*request_, rid, body(rid), String(), nullptr);
}

int HttpBindTransport::Connect(const String& domain, const String& host, const String& port,
                               uint8_t ssl) {
    decoder_.Attach(this);
    decoder_.SetBytesRead(0);
    reader_.Attach(&decoder_);
    // The stanzas come inside bodies, whose namespace is the default one
    // around them, and which bind the prefix of stream features and errors.
    reader_.BindPrefix(u"", u"http://jabber.org/protocol/httpbind");
    reader_.BindPrefix(u"stream", u"http://etherx.jabber.org/streams");
    {
        std::lock_guard<std::mutex> hold(lock_);
        rid_ = RandomNumber(6) - 1;
    }
    int err = PostOwn([&](int64_t rid) { return HttpBindSessionRequest(domain, host, port, rid); });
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
    int err = ReadElement(features);
    if (err != 0) {
        return err;
    }
    if (!features.Is("features", kStreamsNamespace)) {
        std::fprintf(stderr, "HttpBindTransport::ReadFeatures() no stream features\n");
        return -1;
    }
    // Only what the features offer is used: a server that announces no
    // mechanism (one that wants encryption first) is not sent one.
    features_.Read(features);
    return 0;
}

int HttpBindTransport::OpenStream(const String& domain) {
    int err = PostOwn([&](int64_t rid) { return HttpBindRestart(rid, sid_, domain); });
    return err != 0 ? err : ReadFeatures();
}

void HttpBindTransport::CloseStream() {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_) {
        return;
    }
    outgoing_ = String();
    terminateQueued_ = true;
    changed_.notify_all();
}

String HttpBindTransport::TakeUnsent() {
    std::lock_guard<std::mutex> hold(lock_);
    String unsent = unsent_;
    unsent_ = String();
    return unsent;
}

void HttpBindTransport::Abort() {
    aborted_.store(true);
    request_->Abort();
    std::lock_guard<std::mutex> hold(lock_);
    changed_.notify_all();
}

void HttpBindTransport::Disconnect() {
    // The terminate body's time counts from the call.
    const int64_t deadline = clock_.nowMs() + kTerminateWaitMs;
    disconnected_.store(true);
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopWorker_.store(true);
        changed_.notify_all();
    }
    request_->Abort();
    decoder_.SetBytesRead(0);
    if (!worker_.joinable()) {
        return;
    }
    // The worker posts a queued terminate body before it leaves; give it a
    // moment, then end its request.
    std::unique_lock<std::mutex> hold(lock_);
    if (!WaitUntil(hold, deadline, [&] { return !terminateQueued_ && !workerBusy_; })) {
        workerRequest_->Abort();
    }
    hold.unlock();
    worker_.join();
}

int HttpBindTransport::ReadStanza(XmlView& out) {
    out = XmlView();
    if (failed_.load()) {
        return failure_.load();
    }
    if (disconnected_.load() || reader_.IsClosed()) {
        return -1;
    }
    if (reader_.NextStanza(out)) {
        return 0;
    }
    // A stream the server broke ends the session with the reason; a body
    // that breaks off ends the stream where it does.
    const char* condition = reader_.StreamError();
    if (condition == nullptr) {
        std::lock_guard<std::mutex> hold(lock_);
        condition = broken_ ? "not-well-formed" : nullptr;
    }
    if (condition != nullptr) {
        PostOwn([&](int64_t rid) { return HttpBindStreamError(rid, sid_, condition); }, true);
    }
    if (reader_.IsTooLarge()) {
        return kStanzaTooLarge;
    }
    if (condition != nullptr) {
        return kStreamBroken;
    }
    return failed_.load() ? failure_.load() : -1;
}

int HttpBindTransport::Send(const String& text) {
    if (stopWorker_.load() || failed_.load()) {
        return -1;
    }
    if (ThreadIdentity::current() == creatorThread_) {
        return PostOwn([&](int64_t rid) { return HttpBindWrap(rid, sid_, text, String()); }, false,
                       true);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Looked at again under the lock: a stanza queued after a failure took
    // the queue's contents for unsent would be lost without a word.
    if (ended_ || failed_.load()) {
        return -1;
    }
    outgoing_ += text;
    changed_.notify_all();
    return 0;
}

int HttpBindTransport::Read(uint8_t* buffer, int offset, int count) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (disconnected_.load() || failed_.load()) {
            return -1;
        }
        // Taken from where the last read stopped: cutting the read part off
        // each time would copy a large answer over and over.
        int n = std::min(count, incoming_.length() - incomingRead_);
        if (n > 0) {
            std::string bytes = incoming_.substring(incomingRead_, incomingRead_ + n).bytes();
            std::memcpy(buffer + offset, bytes.data(), n);
            incomingRead_ += n;
            if (incomingRead_ == incoming_.length()) {
                incoming_ = String();
                incomingRead_ = 0;
            }
            return n;
        }
        if (aborted_.load() || ended_ || broken_) {
            return -1;
        }
        // Keep a poll out: it is what the manager answers with what comes
        // next, and it makes the manager return a held request of the
        // worker at once. The worker's answer may arrive while we wait.
        if (!WaitForTurn(hold, [&] {
                return disconnected_.load() || aborted_.load() || ended_ || !incoming_.isEmpty();
            })) {
            continue;
        }
        // Stanzas other threads queued meanwhile ride along.
        String payload;
        if (!terminateQueued_) {
            payload = outgoing_;
            outgoing_ = String();
        }
        int64_t rid = BeginRequest(*request_);
        // Marked under the same lock as the look at incoming_ above: an
        // answer the worker appends after that look finds the poll marked
        // and makes the worker release it.
        ownOut_ = true;
        hold.unlock();
        int err =
            Exchange(*request_, rid, HttpBindWrap(rid, sid_, payload, String()), payload, nullptr);
        hold.lock();
        if (err != 0) {
            return -1;
        }
    }
}

void HttpBindTransport::Main() {
    std::unique_lock<std::mutex> hold(lock_);
    auto nothingToPost = [&] {
        return !terminateQueued_ && outgoing_.isEmpty() && !(kickWanted_ && ownOut_);
    };
    for (;;) {
        changed_.wait(hold, [&] {
            return stopWorker_.load() || failed_.load() || ended_ || terminateQueued_ ||
                   !outgoing_.isEmpty() || kickWanted_;
        });
        if (failed_.load() || ended_) {
            // Nothing can go out any more.
            if (failed_.load()) {
                unsent_ += outgoing_;
            }
            outgoing_ = String();
            terminateQueued_ = false;
            kickWanted_ = false;
            changed_.notify_all();
            changed_.wait(hold, [&] { return stopWorker_.load(); });
            return;
        }
        if (stopWorker_.load() && !terminateQueued_) {
            return;
        }
        if (nothingToPost()) {
            kickWanted_ = false;
            continue;
        }
        // The connection thread's poll may take what is queued while we wait.
        if (!WaitForTurn(hold, [&] {
                return (stopWorker_.load() && !terminateQueued_) || ended_ || nothingToPost();
            })) {
            continue;
        }
        bool terminate = terminateQueued_;
        ended_ = terminate;
        String payload = outgoing_;
        outgoing_ = String();
        terminateQueued_ = false;
        kickWanted_ = false;
        int64_t rid = BeginRequest(*workerRequest_);
        workerBusy_ = true;
        hold.unlock();
        // An empty body releases the connection thread's held poll.
        String body =
            terminate
                ? HttpBindWrap(rid, sid_, "<presence type='unavailable' xmlns='jabber:client'/>",
                               "type='terminate'")
                : HttpBindWrap(rid, sid_, payload, String());
        bool carried = false;
        Exchange(*workerRequest_, rid, body, terminate ? String() : payload, &carried);
        hold.lock();
        workerBusy_ = false;
        // What came on this request may have arrived after the connection
        // thread's request (a poll or its own send) went out, and that one
        // may now be held with nothing to carry: one more request makes the
        // manager return it. A kick the connection thread asked for stands.
        kickWanted_ = kickWanted_ || (carried && ownOut_);
        changed_.notify_all();
    }
}
