// links: net
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
//
// The CAPTCHA picture as the main form will get it: fetched over HTTPS from
// the harness's web server, then shown by the CAPTCHA form exactly as the
// picture read from the file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "net/HttpRequest.h"
#include "platform/net/TlsTrust.h"
#include "screens/CaptchaForm.h"
#include "tests/gui/Reference_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(CaptchaHttp, FetchedPictureShownAndAnswerTyped) {
    PeerServer web("http");
    ASSERT_TRUE(web.ok()) << web.error();
    std::filesystem::copy_file(std::string(ZEL_SOURCE_DIR) + "/tests/screens/pictures/captcha.png",
                               web.value("www") + "/captcha.png",
                               std::filesystem::copy_options::overwrite_existing);
    TlsTrust::SetExtraTrustFile(web.value("ca_file"));
    SetHttpGetFunction(&HttpGetBody);
    String url =
        String::fromUtf8Bytes("https://localhost:" + web.value("https_port") + "/captcha.png");
    std::unique_ptr<Image> picture = HttpGetImage(url);
    String missing =
        String::fromUtf8Bytes("https://localhost:" + web.value("https_port") + "/status/404");
    EXPECT_EQ(HttpGetImage(missing), nullptr);
    SetHttpGetFunction(nullptr);
    TlsTrust::SetExtraTrustFile("");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 180);
    EXPECT_EQ(picture->height(), 60);

    ScreenFixture screens;
    {
        CaptchaForm form(screens.ui.gui.forms.get(), String("token"), std::move(picture),
                         &screens.owner, 51078);
        form.show(&screens.ui.previous);
        screens.ui.gui.pump();
        EXPECT_TRUE(screens.ui.matchesReference("captcha-form"));
        screens.ui.type(u"q7Rw");
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(screens.owner.take(), std::vector<int>{51078});
        EXPECT_EQ(form.answer(), String("q7Rw"));
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
