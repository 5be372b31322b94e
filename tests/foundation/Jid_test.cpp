/*
 * Pins down, with tables of inputs and expected results, how addresses are split into parts and
 * which texts pass as an address, a host or an IP address.
 */
#include "foundation/Jid.h"

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

TEST(Jid, Parts) {
    // The slash and the at sign are cut independently. "a@b/c" therefore has the domain "b/c",
    // resource included, and "example.com/res@x" has the node "example.com/res". Without an at
    // sign the whole text is the node and the domain is empty.
    struct Case {
        const char* jid;
        const char* bare;
        const char* resource;
        const char* node;
        const char* domain;
    } cases[] = {
        {"a@b/c", "a@b", "c", "a", "b/c"},
        {"a@b/c/d", "a@b", "c/d", "a", "b/c/d"},
        {"a@b", "a@b", "", "a", "b"},
        {"example.com", "example.com", "", "example.com", ""},
        {"example.com/res@x", "example.com", "res@x", "example.com/res", "x"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BareJid(c.jid), String(c.bare)) << c.jid;
        EXPECT_EQ(JidResource(c.jid), String(c.resource)) << c.jid;
        EXPECT_EQ(JidNode(c.jid), String(c.node)) << c.jid;
        EXPECT_EQ(JidDomain(c.jid), String(c.domain)) << c.jid;
    }
}

TEST(Jid, HostAndPort) {
    EXPECT_EQ(HostPart("talk.example.com:5223"), String("talk.example.com"));
    EXPECT_EQ(PortPart("talk.example.com:5223"), String("5223"));
    EXPECT_EQ(HostPart("host"), String("host"));
    EXPECT_EQ(PortPart("host"), String());
    // The cut is at the first colon, and the rest is returned without checking that it is a
    // number.
    EXPECT_EQ(PortPart("h:1:2"), String("1:2"));
}

TEST(Jid, Validity) {
    // A full address with a resource is refused here; only the bare form passes.
    struct Case {
        const char* text;
        bool jid;
        bool host;
    } cases[] = {
        {"a.b%c@d-e.f", true, false},
        {"user@example.com", true, false},
        {"user@example.com/home", false, false},
        {"@example.com", false, false},
        {"user@", false, false},
        {"us er@example.com", false, false},
        {"a@b@c", false, false},
        {"example.com", false, true},
        {"my-host.example", false, true},
        {"", false, false},
        {"host_name", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidJid(c.text), c.jid) << c.text;
        EXPECT_EQ(IsValidHost(c.text), c.host) << c.text;
    }
}

TEST(Jid, IpAddress) {
    // The parts are judged by how they are written, not by range: 300 and -1 pass, while 01, -0
    // and +1 fail because the number read would be written back differently.
    struct Case {
        const char* text;
        bool ip;
    } cases[] = {
        {"10.0.0.1", true}, {"127.0.0.1", true},  {"10.0.0.01", false}, {"1.2.3.4.", false},
        {"1.2.3", false},   {"1.2.3.4.5", false}, {"1..3.4", false},    {"300.1.1.1", true},
        {"-1.2.3.4", true}, {"-0.2.3.4", false},  {"+1.2.3.4", false},  {" 1.2.3.4", false},
        {"a.b.c.d", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIpAddress(c.text), c.ip) << c.text;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
