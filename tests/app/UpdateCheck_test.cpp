// support: net/HttpTestPeer
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/Settings.h"
#include "foundation/Device.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/net/HttpTestPeer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Pins the start-up update check from the decision to ask through to the reading of the answer.
// The age of the last check decides whether a request is due, the request posts user name and
// version as a form, and a worker hands the reply to whoever polls. A reply that starts with
// need_update is then split into version, size and notes. The plain functions run on tables of
// cases, the request on a loopback peer and the worker on lambdas in place of the network.
TEST(UpdateCheck, DueByTheAgeOfTheLastCheck) {
    const std::int32_t last = 1'700'000'000;
    const struct {
        // The pair 431999 and 431998 fixes the limit to the second. The last row is -4,000,000,000
        // seconds apart: a 32-bit difference would wrap to +294,967,296 and look long overdue, so
        // the subtraction needs a wider type.
        std::int32_t lastUpdate;
        std::int32_t now;
        UpdateDue due;
    } cases[] = {
        {0, last, UpdateDue::FirstStart},
        {last, last + 431999, UpdateDue::Due},
        {last, last + 431998, UpdateDue::NotDue},
        {last, last - 1'000'000, UpdateDue::NotDue},         // clock set back
        {2'000'000'000, -2'000'000'000, UpdateDue::NotDue},  // no wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCheckDue(c.lastUpdate, c.now), c.due) << c.now;
    }
}

TEST(UpdateCheck, RequestBodyAndReply) {
    // The ampersand must become %26, or it would end the username field early; the space becomes a
    // plus.
    EXPECT_EQ(UpdateRequestBody("a b&c", "5.66.38"), String("username=a+b%26c&version=5.66.38"));
    // The marker counts only at the very start and in lower case: leading blanks are not trimmed,
    // and a later mention does not count.
    const struct {
        const char* reply;
        bool newer;
    } cases[] = {
        {"need_update<html>...</html>", true},
        {"need_update", true},
        {"NEED_UPDATE", false},
        {"  need_update", false},
        {"", false},
        {"no need_update", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUpdateReply(c.reply), c.newer) << c.reply;
    }
}

TEST(UpdateCheck, LanguageOfOldCodesAndMissingFiles) {
    auto delivered = [](const String& code) {
        return code == String("en") || code == String("cs");
    };
    // The old code cz has to be turned into cs before the delivered check, which knows only en and
    // cs. The match is case-sensitive, so CZ is not renamed and falls back to en.
    const struct {
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"cz", "cs"}, {"it", "en"}, {"es", "en"},
        {"en", "en"}, {"ru", "en"},  // no file: English, not empty texts
        {"ua", "en"}, {"CZ", "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupLanguage(c.stored, delivered), String(c.loaded)) << c.stored;
    }
}

// The request as the update service gets it, against a loopback stand-in.
TEST(UpdateCheck, RequestPostsTheUserNameAndVersion) {
    // Content-Length must match the body: "need_update page" is 11 + 1 + 4 = 16 bytes.
    HttpTestPeer peer(
        "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nConnection: close\r\n\r\nneed_update page");
    Endpoints::Set("UpdateServiceUrl",
                   String("http://127.0.0.1:") + peer.port() + "/needupdate_wm.cgi");
    settings = Settings();
    settings.username = "al ice@x";
    HttpRequest request;
    EXPECT_EQ(SendUpdateRequest(request), String("need_update page"));
    std::string sent;
    ASSERT_TRUE(peer.WaitForRequest(&sent));
    // rfind with position 0 tests the start only, so this checks method and path without searching
    // the rest.
    EXPECT_EQ(sent.rfind("POST /needupdate_wm.cgi ", 0), 0u) << sent;
    EXPECT_NE(sent.find("application/x-www-form-urlencoded"), std::string::npos);
    // The blank line in front ties the form to the start of the body, so the same text in a header
    // would not pass.
    EXPECT_NE(sent.find("\r\n\r\nusername=al+ice%40x&version=" + AppVersion().toUtf8Bytes()),
              std::string::npos)
        << sent;
}

TEST(UpdateCheck, ReplyArrivesOnceThroughThePoll) {
    UpdateCheck check;
    String reply;
    // Polling before start is allowed and reports nothing.
    EXPECT_FALSE(check.poll(reply));
    check.start([] { return String("need_update page"); }, [] {});
    ASSERT_TRUE(WaitUntil([&] { return check.poll(reply); })) << "no reply came";
    EXPECT_EQ(reply, String("need_update page"));
    // The successful poll used the reply up, so a caller that polls on a timer handles it once.
    EXPECT_FALSE(check.poll(reply));
}

// The holder goes while the request hangs: the request is aborted and the
// worker joined, never left writing into the freed holder.
TEST(UpdateCheck, TeardownAbortsAndJoinsTheWorker) {
    // These stand outside the block because the worker and the abort call use them until the
    // holder's destructor has returned.
    std::mutex mutex;
    std::condition_variable wake;
    bool aborted = false;
    bool finished = false;
    {
        UpdateCheck check;
        check.start(
            [&] {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate also covers an abort that comes before the worker waits: it then
                // sees the flag and goes on without needing the wake-up.
                wake.wait(lock, [&] { return aborted; });
                finished = true;
                return String();
            },
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                aborted = true;
                wake.notify_all();
            });
    }
    // Read without the lock, which is sound only because the join has ended the worker; without a
    // join it could still be false here.
    EXPECT_TRUE(finished);
}

TEST(UpdatePage, PiecesOfTheReply) {
    // Sizes are bytes rounded down to whole Kb: 2047 gives 1 and 1023 gives 0. A missing piece
    // reads as empty or 0, and so does a size that is not all digits or is too large.
    const struct {
        const char* reply;
        const char* version;
        int sizeKb;
        const char* notes;
    } cases[] = {
        {"need_update<pre id=jad>MIDlet-Version: 5.70.1\r\nMIDlet-Jar-Size: 2047\r\n</pre>"
         "<pre id=version>Faster.</pre>",
         "5.70.1", 1, "Faster."},
        {"need_update<pre id=jad>MIDlet-Jar-Size: 1023\r\n</pre>", "", 0, ""},
        {"need_update<p>nothing</p>", "", 0, ""},
        // The size needs its line end.
        {"need_update<pre id=jad>MIDlet-Version: 1\r\nMIDlet-Jar-Size: 409600</pre>", "1", 0, ""},
        {"need_update<pre id=jad>MIDlet-Jar-Size: 12x4\r\n</pre>", "", 0, ""},
        {"need_update<pre id=jad>MIDlet-Jar-Size: 99999999999999999999\r\n</pre>", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        UpdatePage page = ReadUpdatePage(c.reply);
        // The marker alone makes the page newer, even when no version, size or notes could be
        // read.
        EXPECT_TRUE(page.newer);
        EXPECT_EQ(page.version, String(c.version));
        EXPECT_EQ(page.sizeKb, c.sizeKb);
        EXPECT_EQ(page.notes, String(c.notes));
    }
    EXPECT_FALSE(ReadUpdatePage("<html>need_update</html>").newer);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
