#pragma once

// The connection logic's fakes: a host that records what the logic asks of
// the session and the screens, the bodies that route the queued calls to the
// logic as the main form does, and a fixture holding them with the real
// stubs, queues and server cache. Unit and integration tests share them; a
// test replaces what it needs by overriding a host method. (In an unnamed
// namespace: each test file has its own copy.)
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Backoff.h"
#include "app/CallQueue.h"
#include "app/Connector.h"
#include "app/EventBodies.h"
#include "app/EventStubs.h"
#include "data/Settings.h"
#include "foundation/FakeClock.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/foundation/TempFolder_support.h"

namespace {

constexpr std::int32_t kNow = 1'700'000'000;

class FakeHost : public ConnectorHost, public StubServices {
  public:
    void connectSession(const String& transport, const String& token,
                        const String& answer) override {
        logins.push_back(settings.srvHost.toUtf8Bytes() + ":" + settings.srvPort.toUtf8Bytes() +
                         " " + transport.toUtf8Bytes() + " " + token.toUtf8Bytes() + "/" +
                         answer.toUtf8Bytes());
    }
    void stopSession() override { ++stops; }
    void showProgress(const String& text, bool onNoticeBar) override { progress = text; }
    void stopWaitPopup() override {}
    void showAccountForm(int langId, const String& detail) override {
        accountForm = langId;
        accountDetail = detail;
    }
    void activateMainForm() override {}
    void sendInitialPresence(int, const String&, int) override {}
    void findBytestreamProxy() override {}
    void announceOwnAvatar(const String& hash) override {
        avatar = "announce " + hash.toUtf8Bytes();
    }
    void requestOwnAvatar(const String& hash) override { avatar = "request " + hash.toUtf8Bytes(); }
    void endCurrentCall() override { ++callsEnded; }
    bool showCaptcha(const String&) override { return captchaShown; }
    void saveSettings() override { ++saves; }
    bool dataConnectionUp() override { return true; }
    int lastFailure() override { return failure; }
    void recheckDataConnection() override { ++rechecks; }
    NetworkGuid internetDestination() override { return internet; }
    void setNetworkDestination(const NetworkGuid& d) override { destination = d; }
    std::int64_t wireBytesReceived() override { return wireIn; }
    std::int64_t wireBytesSent() override { return wireOut; }
    std::int64_t payloadBytesReceived() override { return payloadIn; }
    std::int64_t payloadBytesSent() override { return payloadOut; }
    void resetTrafficCounters() override { wireIn = wireOut = payloadIn = payloadOut = 0; }
    std::int32_t nowSeconds() override { return kNow; }
    int fetchServerAddresses(const String& url, std::vector<HostPort>& hosts) override {
        std::unique_lock<std::mutex> lock(fetchMutex);
        fetched.push_back(url.toUtf8Bytes());
        if (blockFetch) {
            fetchWake.wait(lock, [this] { return aborted; });
            return -1;
        }
        if (url == String("http://list/ok")) {
            hosts = {{"fresh.x", "5223"}};
            return 0;
        }
        return -1;
    }
    void abortFetch() override {
        std::lock_guard<std::mutex> lock(fetchMutex);
        aborted = true;
        fetchWake.notify_all();
    }

    // StubServices
    bool avatarsEnabled(const String&) override { return false; }
    String storeAvatar(const String&) override { return String(); }
    void stopSound() override {}
    void setLoudspeaker(bool) override {}
    void setVolume(int) override {}
    void sendJingleIqResult(const String&, const String&) override {}
    void sendJingleIqError(const String&, const String&, const String&) override {}
    void sendJingleIq(const String&, const String&) override {}
    String ownJid() override { return String(); }
    void answerDiscoInfo(const String&, const String&, const String&) override {}
    void answerVersion(const String&, const String&) override {}
    void answerLastActivity(const String&, const String&) override {}

    std::vector<std::string> logins;
    int stops = 0;
    String progress;
    int accountForm = -1;
    String accountDetail;
    int failure = 0;  // what lastFailure gives
    std::string avatar;
    int callsEnded = 0;
    bool captchaShown = true;
    int saves = 0;
    int rechecks = 0;
    NetworkGuid internet{};
    NetworkGuid destination{};
    std::int64_t wireIn = 0, wireOut = 0, payloadIn = 0, payloadOut = 0;
    std::mutex fetchMutex;
    std::condition_variable fetchWake;
    std::vector<std::string> fetched;
    bool blockFetch = false;
    bool aborted = false;
};

// The bodies the connection needs, routed as the main form routes them.
struct ConnectionBodies : EventBodies {
    Connector* connector = nullptr;
    void rpcOnXmppError(RpcCall&) override { connector->onError(); }
    void rpcConnect(RpcCall& call) override { connector->onServerList(call); }
    void rpcOnXmppAuthFailed(RpcCall&) override { connector->onAuthFailed(); }
    void rpcOnXmppOpenConnection(RpcCall&) override { connector->onOpenConnection(); }
    void rpcOnXmppConnect(RpcCall&) override { connector->onConnect(); }
    void rpcOnXmppReady(RpcCall&) override { connector->onReady(); }
    void rpcOnXmppGoogleTokenSuccess(RpcCall& call) override {
        connector->onGoogleToken(call.popString());
    }
    void rpcOnXmppGoogleCaptcha(RpcCall& call) override {
        connector->onGoogleCaptcha(call.popString());
    }
};

// Host: FakeHost or a class derived from it.
template <class Host>
struct ConnectingWith : ::testing::Test {
    ConnectingWith() {
        settings = Settings();
        settings.account = "Zelvorant";
        bodies.connector = &connector;
    }
    // The session's report of a failed attempt: the open failure, then the
    // error operation on the reporting thread, then the tick runs the body.
    void failOpen() {
        connector.onOpenConnectionFailed();
        // -1: given up, so the error operation does not wait.
        waits.push_back(shared.stop ? -1 : BackoffSeconds(shared.retryCount));
        std::thread reporter([this] { stubs.onXmppError(); });
        if (waits.back() > 0) {
            EXPECT_TRUE(WaitUntil([this] { return shared.reconnectWaitStart != 0; }))
                << "the reporting thread never began its wait";
            clock.advance(std::int64_t{waits.back()} * 1000);
        }
        reporter.join();
        tick();
    }
    void tick() { DrainCallQueues(queue, roster, bodies, clock); }

    TempFolder folder;
    FakeClock clock{5'000'000};
    Host host;
    ConnectionShared shared;
    CallQueue queue;
    CallQueue roster;
    ServerCache servers{folder.path()};
    EventStubs stubs{queue, shared, host, clock};
    Connector connector{host, shared, stubs, queue, servers};
    ConnectionBodies bodies;
    std::vector<int> waits;
};

using Connecting = ConnectingWith<FakeHost>;

}  // namespace
