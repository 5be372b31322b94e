#include "app/UpdateCheck.h"

#include "data/Settings.h"
#include "foundation/Device.h"
#include "foundation/Encoding.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"

UpdateDue UpdateCheckDue(std::int32_t lastUpdate, std::int32_t now) {
    if (lastUpdate == 0) {
        return UpdateDue::FirstStart;
    }
    // Widened: a clock set far back must not wrap into "due".
    const std::int64_t age = std::int64_t{now} - lastUpdate;
    return age >= kUpdateIntervalSeconds ? UpdateDue::Due : UpdateDue::NotDue;
}

String UpdateRequestBody(const String& username, const String& version) {
    return String("username=") + UrlEncode(username) + "&version=" + version;
}

String SendUpdateRequest(HttpRequest& request) {
    request.open(Endpoints::Get("UpdateServiceUrl"),
                 UpdateRequestBody(settings.username, AppVersion()), "POST");
    request.setHeader("Content-type", "application/x-www-form-urlencoded");
    const int result = request.perform();
    if (result == HttpRequest::kOk || request.getStatus() != 0) {
        return request.getResponse();
    }
    return String();
}

bool IsUpdateReply(const String& reply) {
    return reply.startsWith("need_update");
}

String StartupLanguage(const String& stored, const std::function<bool(const String&)>& hasFile) {
    static const struct {
        const char* from;
        const char* to;
    } kOldCodes[] = {{"ab", "ar"}, {"cz", "cs"}, {"cn", "zh"},
                     {"ua", "uk"}, {"es", "en"}, {"it", "en"}};
    String code = stored;
    for (const auto& old : kOldCodes) {
        if (code == String(old.from)) {
            code = old.to;
            break;
        }
    }
    return hasFile(code) ? code : String("en");
}

UpdateCheck::~UpdateCheck() {
    finish();
}

void UpdateCheck::finish() {
    if (worker_.joinable()) {
        if (abort_) {
            abort_();
        }
        worker_.join();
    }
}

void UpdateCheck::start(Request request, Abort abort) {
    finish();
    ready_.store(false, std::memory_order_relaxed);
    abort_ = std::move(abort);
    worker_ = ProgramThread([this, request = std::move(request)] {
        reply_ = request();
        ready_.store(true, std::memory_order_release);
    });
}

void UpdateCheck::answer(const String& reply) {
    finish();
    reply_ = reply;
    ready_.store(true, std::memory_order_release);
}

bool UpdateCheck::poll(String& reply) {
    if (!ready_.load(std::memory_order_acquire)) {
        return false;
    }
    ready_.store(false, std::memory_order_relaxed);
    reply = reply_;
    return true;
}

namespace {

// From the end of the first `open` to the next `close` after it; empty when
// either is missing.
String Between(const String& text, const char* open, const char* close) {
    const String first = open;
    const int start = text.indexOf(first);
    if (start < 0) {
        return String();
    }
    const int from = start + first.length();
    const int end = text.indexOf(close, from);
    return end < 0 ? String() : text.substring(from, end);
}

int KilobytesOf(const String& digits) {
    std::int64_t bytes = 0;
    if (digits.isEmpty()) {
        return 0;
    }
    for (int i = 0; i < digits.length(); ++i) {
        const String::Unit unit = digits.charAt(i);
        if (unit < '0' || unit > '9' || bytes > (std::int64_t{1} << 40)) {
            return 0;
        }
        bytes = bytes * 10 + (unit - '0');
    }
    return static_cast<int>(bytes / 1024);
}

}  // namespace

UpdatePage ReadUpdatePage(const String& reply) {
    UpdatePage page;
    page.newer = IsUpdateReply(reply);
    if (!page.newer) {
        return page;
    }
    const String descriptor = Between(reply, "<pre id=jad>", "</pre>");
    page.version = Between(descriptor, "MIDlet-Version: ", "\r\n");
    page.sizeKb = KilobytesOf(Between(descriptor, "MIDlet-Jar-Size: ", "\r\n"));
    page.notes = Between(reply, "<pre id=version>", "</pre>");
    return page;
}
