/*
 * Checks that name=value text is parsed into entries, that a user's file wins over the delivered
 * one name by name, and that a set of service names all have a value once loaded. Folders and
 * loaded values are shared by the whole process, so the test that points them at a scratch
 * directory clears the folders and reloads before it ends.
 */
#include "net/Endpoints.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Folders.h"

namespace {
namespace ZEL_TEST_FILE {

TEST(Endpoints, ParseLines) {
    auto v = Endpoints::Parse(
        "# comment\r\nProductDomain = example.org \r\n\nBad line\n=novalue\nUrl=https://h/p?a=b\n"
        "Name=\xC3\xA9\n");
    // Three of the seven lines count: the comment, the blank line, the line without '=' and the
    // one with no name before '=' add nothing.
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v[String("ProductDomain")], String("example.org"));
    // Only the first '=' splits a line, so the value keeps its own "a=b".
    EXPECT_EQ(v[String("Url")], String("https://h/p?a=b"));
    EXPECT_EQ(v[String("Name")], String(u"\u00e9", 1));
}

TEST(Endpoints, UserFileOverridesDeliveredOne) {
    std::string root = (std::filesystem::temp_directory_path() / "zel-endpoints-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so root is usable as a path only after
    // this call.
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    std::filesystem::create_directories(root + "/assets");
    std::filesystem::create_directories(root + "/user");
    std::ofstream(root + "/assets/endpoints.txt") << "ProductDomain=a.example\nGizmoDomain=g\n";
    std::ofstream(root + "/user/endpoints.txt") << "ProductDomain=127.0.0.1\n";
    SetAssetsFolder(String::fromUtf8Bytes(root + "/assets/"));
    SetUserFolder(String::fromUtf8Bytes(root + "/user/"));
    Endpoints::Reload();
    EXPECT_EQ(Endpoints::Get("ProductDomain"), String("127.0.0.1"));
    EXPECT_EQ(Endpoints::Get("GizmoDomain"), String("g"));
    EXPECT_EQ(Endpoints::Get("Missing"), String());
    Endpoints::Set("GizmoDomain", "localhost");
    EXPECT_EQ(Endpoints::Get("GizmoDomain"), String("localhost"));
    SetAssetsFolder(String());
    SetUserFolder(String());
    Endpoints::Reload();
    std::filesystem::remove_all(root);
}

TEST(Endpoints, DeliveredFileNamesEveryService) {
    Endpoints::Reload();
    for (const char* name : {"ProductDomain", "ServiceDomain", "GoogleTalkDefaultDomain",
                             "GoogleTalkServerHost", "GizmoServerHost", "GizmoSipProxyHost",
                             "HttpBindEndpoint", "DeviceProfileUrl", "ClientLoginEndpoint"}) {
        EXPECT_FALSE(Endpoints::Get(name).isEmpty()) << name;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
