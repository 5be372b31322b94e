// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture net/HttpTestPeer
// clang-format on
// The update check of the program's start, end to end on the headless
// window: the request goes to a loopback stand-in of the update service,
// its reply opens the update form, and the form's download key hands the
// download page to the URL opener (a recorder here) and ends the program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/AppStartup.h"
#include "app/UpdateForm.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/Folders.h"
#include "gui/KeyCode.h"
#include "net/Endpoints.h"
#include "tests/net/HttpTestPeer.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr char kReply[] =
    "need_update<pre id=jad>MIDlet-Version: 5.70.1\r\nMIDlet-Jar-Size: 2047\r\n</pre>"
    "<pre id=version>Faster.</pre>";

TEST(UpdateDownload, ReplyOpensTheFormWhoseKeyOpensTheDownloadPage) {
    const std::string body(kReply);
    HttpTestPeer service("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
    ScreenFixture screens;
    // The check saves the settings before it asks: into the shared user
    // folder, so the file goes at the end.
    const std::string saved = (UserFolder() + "settings.txt").toUtf8Bytes();
    const bool hadSettings = std::filesystem::exists(saved);
    Endpoints::Set("UpdateServiceUrl",
                   "http://127.0.0.1:" + String::fromUtf8Bytes(std::to_string(service.port())) +
                       "/needupdate_wm.cgi");
    settings.username = "alice";
    settings.phone = "+420 123";
    settings.last_update = DateTime::Now().seconds() - kUpdateIntervalSeconds;
    {
        AppStartup startup(screens.ui.gui.forms.get());
        startup.flow().start();
        // The worker asks in real time; the flow polls on the loop's clock.
        for (int i = 0; i < 1000 && startup.updateForm() == nullptr; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            screens.ui.gui.advance(StartupFlow::kUpdatePollMs);
        }
        UpdateForm* form = startup.updateForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(startup.mainForm(), nullptr);
        std::vector<String> opened;
        int closes = 0;
        form->openUrl = [&](const String& url) {
            opened.push_back(url);
            return 0;
        };
        form->closeProgram = [&] { ++closes; };
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(opened,
                  (std::vector<String>{Endpoints::Get("UpdateDownloadPage") + "?m=+420 123"}));
        EXPECT_EQ(closes, 1);
        std::string request;
        ASSERT_TRUE(service.WaitForRequest(&request));
        EXPECT_EQ(request.rfind("POST /needupdate_wm.cgi ", 0), 0u) << request;
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    Endpoints::Reload();
    if (!hadSettings) {
        std::filesystem::remove(saved);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
