// The update request against the harness's HTTPS server, which answers a
// POST with its body: the form reaches the service over TLS, and a service
// whose certificate nobody vouches for gives no reply, so no update form can
// point at a download page it names.
#include <gtest/gtest.h>

#include <string>

#include "app/UpdateCheck.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "net/Endpoints.h"
#include "net/HttpRequest.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(UpdateCheckOverHttps, ReplyOnlyFromATrustedService) {
    PeerServer web("http");
    ASSERT_TRUE(web.ok()) << web.error();
    Endpoints::Set("UpdateServiceUrl",
                   "https://localhost:" + String::fromUtf8Bytes(web.value("https_port")) +
                       "/needupdate_wm.cgi");
    settings = Settings();
    settings.username = "al ice@x";
    const String form = "username=al+ice%40x&version=" + AppVersion();
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        TlsTrust::SetExtraTrustFile(trusted ? web.value("ca_file") : "");
        HttpRequest request;
        EXPECT_EQ(SendUpdateRequest(request), trusted ? form : String());
    }
    TlsTrust::SetExtraTrustFile("");
    Endpoints::Reload();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
