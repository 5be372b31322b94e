#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calls/FakeEngineClock.h"
#include "calls/VornixManager.h"
#include "calls/VornixSession.h"
#include "net/ZConnection.h"
#include "tests/calls/CallDoubles.h"
#include "tests/net/FakeRelayServer_support.h"

// The engine on a fake clock, with the relay stand-in as its STUN and relay
// server on loopback, a recording listener and idle media threads.
class SessionFixture : public ::testing::Test {
  public:
    enum class Servers { kStunAndRelay, kRelayOnly, kStunOnly, kNone };

  protected:
    void SetUp() override {
        ASSERT_TRUE(relay.ok());
        SetEngineClock(&clock);
        SetMediaFactory(&media);
        UseServers(Servers::kStunAndRelay);
    }
    void TearDown() override {
        SetMediaFactory(nullptr);
        SetEngineClock(nullptr);
    }

    void UseServers(Servers servers) {
        std::string port = std::to_string(relay.port());
        bool stun = servers != Servers::kNone;
        bool turn = servers == Servers::kStunAndRelay || servers == Servers::kRelayOnly;
        // Without CHANGED-ADDRESS the binding fails, so there is no mapped
        // address, while allocations still work.
        relay.setFault(servers == Servers::kRelayOnly ? FakeRelayServer::Fault::kNoChangedAddress
                                                      : FakeRelayServer::Fault::kNone);
        connection.stunHost.AssignChars(stun ? "127.0.0.1" : "");
        connection.stunPort.AssignChars(stun ? port.c_str() : "");
        connection.turnHost.AssignChars(turn ? "127.0.0.1" : "");
        connection.turnPort.AssignChars(turn ? port.c_str() : "");
    }

    // A session placed here, once its thread has gathered the candidates
    // (it then sleeps on the fake clock).
    std::unique_ptr<VornixSession> MakeSession(const char* id, int video = 0,
                                               const char* peer = "peer@example.org/res") {
        auto session = std::make_unique<VornixSession>(
            &listener, Buffer(id), Buffer("me@example.org/phone"), Buffer(peer), video);
        EXPECT_TRUE(clock.Settle()) << "the session's gathering did not end";
        return session;
    }

    FakeEngineClock clock;
    FakeMediaFactory media;
    FakeRelayServer relay;
    ZConnection connection{0};
    RecordingListener listener{&connection};
};

// The manager on the fake clock: its passes run only when a test moves the
// time. Sessions get only their local candidate here (no servers), so
// building one costs no waiting.
class ManagerFixture : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        UseServers(Servers::kNone);
        manager = std::make_unique<VornixManager>(&listener);
        ASSERT_TRUE(clock.Settle());
    }
    void TearDown() override {
        manager.reset();
        SessionFixture::TearDown();
    }

    // The sessions in the manager's table.
    int Sessions() {
        std::lock_guard<Mutex> hold(manager->lock);
        int n = 0;
        for (int slot = 0; slot < VornixManager::kSlots; ++slot) {
            n += manager->SessionAt(slot) != nullptr ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<VornixManager> manager;
};
