/*
 * Runs one HTTP request at a time through libcurl, whose functions are looked up at run time and
 * shared by the whole process. Perform checks the call, sets up an easy handle, then drives it
 * through a multi handle, because a multi handle's wait can be interrupted from another thread.
 * Body blocks come back through a callback that enforces the size limit. Abort sets a flag and
 * wakes the wait through the handle that Perform publishes under the lock; results, error text and
 * certificate refusal are settled after the loop.
 */
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/net/TlsContext.h"

namespace {

// libcurl, opened at the first transfer rather than linked: the libraries it
// needs (some two dozen, with TLS, directory and login clients of their own)
// would otherwise all load before the program's first frame.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// decltype takes each signature from curl's header without referring to the symbol at link time.
// The pointers may be called only when error is empty; otherwise some or all of them are null.
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    std::string error;  // why libcurl cannot be used; empty when it can
};

// Looks up one symbol and stores it as the pointer type of its destination. The first missing name
// is the one reported.
template <typename Function>
bool Bind(void* library, const char* name, Function& to, std::string* error) {
    to = reinterpret_cast<Function>(dlsym(library, name));
    if (to == nullptr && error->empty()) {
        *error = std::string(kCurlLibrary) + " has no " + name;
    }
    return to != nullptr;
}

// The library, opened and set up once for the process (any thread).
const CurlApi& Curl() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait. A failure is kept as well, so the library is not tried again later in the
    // process.
    static const CurlApi api = [] {
        CurlApi a;
        void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            a.error = std::string("cannot open ") + kCurlLibrary + ": " +
                      (reason != nullptr ? reason : "unknown reason");
            return a;
        }
        std::string* e = &a.error;
        // The && chain stops at the first missing symbol, and then global_init is not called.
        bool bound = Bind(library, "curl_global_init", a.global_init, e) &&
                     Bind(library, "curl_easy_init", a.easy_init, e) &&
                     Bind(library, "curl_easy_cleanup", a.easy_cleanup, e) &&
                     Bind(library, "curl_easy_setopt", a.easy_setopt, e) &&
                     Bind(library, "curl_easy_getinfo", a.easy_getinfo, e) &&
                     Bind(library, "curl_easy_strerror", a.easy_strerror, e) &&
                     Bind(library, "curl_slist_append", a.slist_append, e) &&
                     Bind(library, "curl_slist_free_all", a.slist_free_all, e) &&
                     Bind(library, "curl_multi_init", a.multi_init, e) &&
                     Bind(library, "curl_multi_cleanup", a.multi_cleanup, e) &&
                     Bind(library, "curl_multi_add_handle", a.multi_add_handle, e) &&
                     Bind(library, "curl_multi_remove_handle", a.multi_remove_handle, e) &&
                     Bind(library, "curl_multi_perform", a.multi_perform, e) &&
                     Bind(library, "curl_multi_poll", a.multi_poll, e) &&
                     Bind(library, "curl_multi_wakeup", a.multi_wakeup, e) &&
                     Bind(library, "curl_multi_info_read", a.multi_info_read, e);
        if (bound && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            a.error = "curl_global_init failed";
        }
        return a;
    }();
    return api;
}

// What the body callback needs from the running Perform; it lives on that call's stack and borrows
// both pointers.
struct Progress {
    const HttpCall* call;
    HttpReply* reply;
    bool tooLarge = false;
};

// Gathers the response body. A block that would pass the limit is dropped whole, so the kept body
// never exceeds maxResponseBytes; a body of exactly that size is accepted.
size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* progress = static_cast<Progress*>(context);
    size_t length = size * count;
    if (progress->reply->body.size() + length > progress->call->maxResponseBytes) {
        progress->tooLarge = true;
        return 0;  // makes curl end the transfer
    }
    progress->reply->body.append(data, length);
    if (progress->call->onReceived) {
        progress->call->onReceived(length);
    }
    return length;
}

// Called by curl with the TLS context of a new connection, before the handshake. When
// ApplyTlsTrust fails, the error code makes curl give the connection up.
CURLcode OnSslContext(CURL*, void* ctx, void*) {
    std::string reason;
    return ApplyTlsTrust(static_cast<SSL_CTX*>(ctx), &reason) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};

}  // namespace

void HttpTransfer::Abort() {
    // The flag is set before the lock is taken. Perform publishes multi_ under the same lock and
    // tests the flag afterwards, so either this call finds the handle to wake or the loop sees the
    // flag.
    aborted_.store(true);
    std::lock_guard<std::mutex> hold(lock_);
    if (multi_ != nullptr) {
        // Made under the lock, which keeps Perform from clearing multi_ and freeing the handle in
        // the meantime.
        Curl().multi_wakeup(static_cast<CURLM*>(multi_));
    }
}

std::string HttpTransfer::LastErrorText() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastError_;
}

CertificateRefusal HttpTransfer::LastCertificateRefusal() const {
    std::lock_guard<std::mutex> hold(lock_);
    return refusal_;
}

int HttpTransfer::Perform(const HttpCall& call, HttpReply* reply) {
    const CurlApi& curl = Curl();
    *reply = HttpReply();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Success does not go through fail, so an earlier call's refusal has to be cleared here.
        refusal_ = CertificateRefusal::kNone;
    }
    // Records the reason and refusal together under the lock and passes the result through, so
    // each failure below is a single return.
    auto fail = [this](int result, const std::string& reason,
                       CertificateRefusal refusal = CertificateRefusal::kNone) {
        std::lock_guard<std::mutex> hold(lock_);
        lastError_ = reason;
        refusal_ = refusal;
        return result;
    };
    if (aborted_.load()) {
        return fail(kAborted, "aborted");
    }
    if (!curl.error.empty()) {
        return fail(kFailed, curl.error);
    }
    // The comparison is case-sensitive and wants the scheme at the very start. The answer also
    // decides which redirects are allowed.
    const bool secure = call.url.rfind("https://", 0) == 0;
    if (!secure && call.url.rfind("http://", 0) != 0) {
        return fail(kFailed, "not an http or https URL: " + call.url);
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    if (!easy) {
        return fail(kFailed, "curl_easy_init failed");
    }
    CURL* e = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};
    Progress progress{&call, reply};
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    // curl_easy_setopt is variadic and reads numeric options as long, hence the L suffixes and
    // casts here. NOSIGNAL keeps curl from using signals for time-outs, which does not suit a
    // program with several threads.
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_URL, call.url.c_str());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // A request that starts on https may be redirected only to https; one that starts on http may
    // move to either.
    curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl.easy_setopt(e, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.connectTimeoutMs));
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(call.totalTimeoutMs));
    if (call.stallTimeoutMs > 0) {
        curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Rounded up because curl counts whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms
        // gives 1 rather than 0, which would switch the limit off.
        curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>((call.stallTimeoutMs + 999) / 1000));
    }
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl.easy_setopt(e, CURLOPT_USERAGENT, call.userAgent.c_str());
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &progress);
    if (call.method == "POST" || !call.body.empty()) {
        // The explicit size lets the body hold zero bytes. curl does not copy POSTFIELDS, so
        // call.body must stay unchanged until the transfer ends.
        curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
        curl.easy_setopt(e, CURLOPT_POSTFIELDS, call.body.data());
    }
    if (call.method != "GET" && call.method != "POST") {
        curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    } else if (call.method == "GET" && !call.body.empty()) {
        // Setting POSTFIELDS turned the request into a POST, so a GET with a body needs its method
        // named again.
        curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
    }
    // Without "Expect:" curl would hold a POST body back waiting for 100-continue.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl.slist_append(nullptr, "Expect:"));
    for (const auto& [name, value] : call.headers) {
        // A line break inside a name or value would end the header early and make the rest a line
        // of its own.
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            return fail(kFailed, "header with a line break: " + name);
        }
        std::string line = name + ": " + value;
        curl_slist* longer = curl.slist_append(headers.get(), line.c_str());
        if (longer == nullptr) {
            return fail(kFailed, "out of memory");
        }
        // Appending to a non-empty list returns the same head, so reset alone would free the list
        // just extended. On failure the old list is still owned and is freed on return.
        headers.release();
        headers.reset(longer);
    }
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    CURLM* multi = curl.multi_init();
    if (multi == nullptr) {
        return fail(kFailed, "curl_multi_init failed");
    }
    curl.multi_add_handle(multi, e);
    {
        std::lock_guard<std::mutex> hold(lock_);
        // From here until it is cleared after the loop, Abort can interrupt the wait. Failures in
        // the loop break instead of returning, so the clean-up below is reached.
        multi_ = multi;
    }
    CURLcode outcome = CURLE_OK;
    bool done = false;
    bool sentTold = !call.onSent;
    // Each round lets curl do what it can without blocking, reports the request as sent when it
    // is, collects a finished result, and then waits for more.
    while (!done && !aborted_.load()) {
        int running = 0;
        if (curl.multi_perform(multi, &running) != CURLM_OK) {
            outcome = CURLE_FAILED_INIT;
            break;
        }
        if (!sentTold) {
            long headerBytes = 0;
            curl_off_t bodyBytes = 0;
            curl.easy_getinfo(e, CURLINFO_REQUEST_SIZE, &headerBytes);
            curl.easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
            // The header count must be above zero because with an empty body the second test, 0 >=
            // 0, holds before anything has been sent.
            if (headerBytes > 0 && static_cast<size_t>(bodyBytes) >= call.body.size()) {
                sentTold = true;
                call.onSent();
            }
        }
        int left = 0;
        while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                outcome = message->data.result;
                done = true;
            }
        }
        // Returns early on socket activity, a curl timer or a wake-up from Abort; otherwise the
        // loop comes round after a second at most.
        if (!done && curl.multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            outcome = CURLE_FAILED_INIT;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Cleared before the handle is freed, so a late Abort finds null and only sets the flag.
        multi_ = nullptr;
    }
    long status = 0;
    // Read while the easy handle still exists, and for failed transfers too, so a reply cut short
    // keeps its status.
    curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    reply->status = static_cast<int>(status);
    curl.multi_remove_handle(multi, e);
    curl.multi_cleanup(multi);
    // Tested first, so an Abort that arrives as the transfer completes still gives kAborted.
    if (aborted_.load()) {
        return fail(kAborted, "aborted");
    }
    if (done && outcome == CURLE_OK) {
        return kOk;
    }
    // Covers the connect, total and stall limits alike, since curl reports them all with this
    // code.
    if (outcome == CURLE_OPERATION_TIMEDOUT) {
        return fail(kTimedOut, errorText[0] != 0 ? errorText : "timed out");
    }
    // curl itself sees only a write error when the callback refuses a block; the flag supplies the
    // real reason.
    if (progress.tooLarge) {
        return fail(kFailed, "response larger than " + std::to_string(call.maxResponseBytes));
    }
    CertificateRefusal refusal = CertificateRefusal::kNone;
    if (outcome == CURLE_PEER_FAILED_VERIFICATION) {
        // curl checks the name itself, after a chain that verified, and
        // then reports the unspecified failure.
        long verifyResult = X509_V_OK;
        curl.easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        // A certificate with a good chain but another host's name ends up here as kOtherName,
        // while a specific chain error, such as an expired certificate, is left to
        // CertificateRefusalOf.
        refusal = verifyResult == X509_V_OK || verifyResult == X509_V_ERR_UNSPECIFIED
                      ? CertificateRefusal::kOtherName
                      : CertificateRefusalOf(verifyResult);
    }
    return fail(kFailed, errorText[0] != 0 ? errorText : curl.easy_strerror(outcome), refusal);
}
