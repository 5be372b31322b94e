#include "app/ServerAddresses.h"

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::string Listed(const String& page) {
    std::string out;
    for (const HostPort& host : ReadServerAddresses(page)) {
        out += host.host.toUtf8Bytes() + ":" + host.port.toUtf8Bytes() + " ";
    }
    return out;
}

TEST(ServerAddresses, EntriesOfAPage) {
    const struct {
        const char* page;
        const char* servers;
    } cases[] = {
        {"<html><body><p>addresses: 10.0.0.1:5222 10.0.0.2 </p></body></html>",
         "10.0.0.1:5222 10.0.0.2:443 "},
        // The last entry needs its space.
        {"addresses: 10.0.0.1 10.0.0.2", "10.0.0.1:443 "},
        // Tags go before the entries are cut, so they split nothing.
        {"addresses: <b>10.0.0.1</b>:5222 ", "10.0.0.1:5222 "},
        // A bad entry ends its list; the next list is read.
        {"addresses: 10.0.0.1 host.example 10.0.0.2 addresses: 10.0.0.3 ",
         "10.0.0.1:443 10.0.0.3:443 "},
        {"addresses: 10.0.0.1:0443 10.0.0.2 ", ""},
        {"addresses: 10.0.0.1:+5 ", ""},
        {"addresses: 10.0.0.1:99999999999 ", ""},
        // Ports are 1 to 65535.
        {"addresses: 10.0.0.1:2147483647 ", ""},
        {"addresses: 10.0.0.1:65536 ", ""},
        {"addresses: 10.0.0.1:0 ", ""},
        {"addresses: 10.0.0.1:65535 10.0.0.2:1 ", "10.0.0.1:65535 10.0.0.2:1 "},
        // A host once per page.
        {"addresses: 10.0.0.1:1 10.0.0.1:2 ", "10.0.0.1:1 "},
        {"addresses:    10.0.0.1   ", "10.0.0.1:443 "},
        {"no list here 10.0.0.1 ", ""},
        {"addresses: 10.0.0.1 <unclosed addresses: 10.0.0.2 ", "10.0.0.1:443 10.0.0.2:443 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Listed(c.page), c.servers) << c.page;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
