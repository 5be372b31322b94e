#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "platform/ProgramThread.h"

class HttpRequest;

// Whether the automatic update check runs at this start, from the time of
// the last one (seconds of local time; 0 = never) and now.
enum class UpdateDue { FirstStart, Due, NotDue };
constexpr std::int32_t kUpdateIntervalSeconds = 431999;  // one second short of five days
UpdateDue UpdateCheckDue(std::int32_t lastUpdate, std::int32_t now);

// The form body of the update request.
String UpdateRequestBody(const String& username, const String& version);
// Posts the update request for the stored user name and this version with
// request (which another thread may abort) and answers the reply's body;
// empty when the request failed.
String SendUpdateRequest(HttpRequest& request);
// A reply that announces a newer version.
bool IsUpdateReply(const String& reply);

// The language file to load for the stored code: old codes map to their
// files, and a language whose file is missing gives English, never a table
// of empty texts.
String StartupLanguage(const String& stored, const std::function<bool(const String&)>& hasFile);

// One update request on a worker thread and its reply. The holder outlives
// every form that shows the reply; the worker is aborted and joined before
// the holder goes, so it never writes into freed memory. The GUI thread
// starts and polls.
class UpdateCheck {
  public:
    using Request = std::function<String()>;
    using Abort = std::function<void()>;

    UpdateCheck() = default;
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Ends a previous request first.
    void start(Request request, Abort abort);
    // Ends a previous request, and takes reply as this one's, without a
    // worker.
    void answer(const String& reply);
    // True once, when the reply has arrived; reply then holds it.
    bool poll(String& reply);

  private:
    void finish();

    ProgramThread worker_;  // GUI thread
    Abort abort_;           // GUI thread
    String reply_;          // written by the worker before ready_, read after it
    std::atomic<bool> ready_{false};
};

// The pieces of the update page that the update form shows.
struct UpdatePage {
    bool newer = false;
    String version;
    int sizeKb = 0;
    String notes;
};
UpdatePage ReadUpdatePage(const String& reply);
