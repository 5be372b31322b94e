// support: foundation/TempFolder xmpp/ServerLogin
// A Google Talk login that the service answers with a CAPTCHA, against the
// scripted server and its HTTPS sign-in stand-in: the session's events
// travel through the stubs and the call queue to the connection logic, as
// in the program, and the CAPTCHA's answer rides on the next login only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/Endpoints.h"
#include "tests/app/ConnectorFakes.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Logins go to a real session. The service's port 443 is the scripted
// server's port here: given as the manual port, the one way past the
// session's fixed port for the service.
struct SessionHost : FakeHost {
    void connectSession(const String& transport, const String& token,
                        const String& answer) override {
        FakeHost::connectSession(transport, token, answer);
        ASSERT_EQ(settings.srvPort, String("443"));
        session->Connect(settings.account, settings.username, settings.password, settings.cookie,
                         transport, settings.host, servicePort, token, answer, 0, 0, 0,
                         settings.srvHost, settings.srvPort);
    }
    void stopSession() override {
        FakeHost::stopSession();
        session->Stop();
    }
    bool showCaptcha(const String& token) override {
        captchas.push_back(token.toUtf8Bytes());
        return true;
    }

    std::unique_ptr<XmppClient> session;
    String servicePort;
    std::vector<std::string> captchas;
};

class GoogleCaptcha : public ConnectingWith<SessionHost> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(google.ok()) << google.error();
        const String port = String::fromUtf8Bytes(google.value("c2s_port"));
        Endpoints::Set("GoogleTalkServerHost", "localhost");
        Endpoints::Set("ClientLoginEndpoint",
                       "https://localhost:" + String::fromUtf8Bytes(google.value("https_port")) +
                           "/accounts/ClientLogin");
        host.session = std::make_unique<XmppClient>(&stubs);
        host.servicePort = port;
        PrepareLogin(*host.session, google.value("ca_file"), port, ServerLogin{});
        settings.account = "Google Talk";
        settings.username = "alice@localhost";
        settings.password = "captcha";  // the stand-in asks this account for a CAPTCHA
    }
    void TearDown() override {
        // The session's thread calls the stubs until it has ended.
        stubs.shutDown();
        host.session.reset();
        Endpoints::Reload();
    }
    // Runs the queued calls until done holds, for 30 s at the most.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            tick();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    PeerServer google{"scripted-google"};
};

// A wrong answer is a failed login: the account page, from which the next
// login is asked again; the right one logs in and the service's token is
// kept for later logins.
TEST_F(GoogleCaptcha, AnswerServesTheNextLoginOnly) {
    for (const char* answer : {"wrong", "right"}) {
        SCOPED_TRACE(answer);
        const size_t asked = host.captchas.size();
        connector.connect();
        ASSERT_TRUE(runUntil([&] { return host.captchas.size() == asked + 1; }));
        EXPECT_EQ(host.captchas.back(), "CT1");
        EXPECT_EQ(host.accountForm, -1);
        connector.setCaptcha("CT1", answer);
        connector.connect();
        ASSERT_TRUE(runUntil([this] { return shared.state == 4 || host.accountForm != -1; }));
        if (std::string(answer) == "wrong") {
            EXPECT_EQ(host.accountForm, 212);
            EXPECT_TRUE(settings.cookie.isEmpty());
            host.accountForm = -1;
        }
    }
    EXPECT_EQ(shared.state, 4);
    EXPECT_EQ(settings.cookie, String("TOKEN-OK"));
    EXPECT_EQ(host.captchas.size(), 2u);
    EXPECT_EQ(host.logins,
              (std::vector<std::string>{
                  "localhost:443 SSL socket /", "localhost:443 SSL socket CT1/wrong",
                  "localhost:443 SSL socket /", "localhost:443 SSL socket CT1/right"}));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
