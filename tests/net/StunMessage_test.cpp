#include "net/StunMessage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/StunText.h"
#include "net/TurnAllocate.h"
#include "tests/net/NetBytes_support.h"

namespace {

// The classic binding answer of the coturn test peer to transaction id
// "1234567890123456" sent from 127.0.0.1:41782: MAPPED-ADDRESS,
// SOURCE-ADDRESS, CHANGED-ADDRESS (127.0.0.2, the alternate port) and a
// padded SOFTWARE attribute.
const char* kCoturnAnswer =
    "0101 0040 31323334353637383930313233343536"
    "0001 0008 0001a3367f000001"
    "0004 0008 000191697f000001"
    "0005 0008 0001916a7f000002"
    "8022 0018 436f7475726e2d342e362e312027476f7273742700000000";

STUNMessage Received(const std::string& hex) {
    std::vector<uint8_t> bytes = FromHex(hex);
    return STUNMessage(bytes.data(), static_cast<int>(bytes.size()));
}

std::string Text(const sockaddr_in& a) {
    std::string ip, port;
    FormatStunAddress(a, &ip, &port);
    return ip + ":" + port;
}

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

}  // namespace

TEST(STUNMessage, NewRequestIsHeaderWithDigitId) {
    STUNMessage request(kStunBindingRequest);
    ASSERT_EQ(request.length(), 20);
    EXPECT_EQ(request.Type(), kStunBindingRequest);
    EXPECT_EQ(request.bytes[2], 0);
    EXPECT_EQ(request.bytes[3], 0);
    std::string id = request.TransactionId();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id) {
        EXPECT_TRUE(c >= '0' && c <= '9') << id;
    }
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        ids.insert(STUNMessage(kStunBindingRequest).TransactionId());
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST(STUNMessage, ReadsCapturedServerAnswer) {
    STUNMessage answer = Received(kCoturnAnswer);
    sockaddr_in mapped{}, changed{};
    ASSERT_EQ(answer.FindMappedAddress(&mapped), 1);
    ASSERT_EQ(answer.FindChangedAddress(&changed), 1);
    EXPECT_EQ(mapped.sin_family, AF_INET);
    EXPECT_EQ(Text(mapped), "127.0.0.1:41782");
    EXPECT_EQ(Text(changed), "127.0.0.2:37226");
    uint8_t name[8];
    int copied = -1;
    EXPECT_EQ(answer.FindUsername(name, sizeof name, &copied), 0);

    STUNMessage request(kStunBindingRequest);
    std::copy_n("1234567890123456", 16, request.bytes.begin() + 4);
    EXPECT_TRUE(answer.Answers(request));
    std::copy_n("1234567890123457", 16, request.bytes.begin() + 4);
    EXPECT_FALSE(answer.Answers(request));
    STUNMessage allocate(kStunAllocateRequest);
    std::copy_n("1234567890123456", 16, allocate.bytes.begin() + 4);
    EXPECT_FALSE(answer.Answers(allocate));
}

TEST(STUNMessage, AttributeWalkStaysInsideDatagram) {
    struct Case {
        const char* what;
        const char* hex;
        int mapped;
        int changed;
    };
    const std::string header = "0101 0000 31323334353637383930313233343536";
    const Case cases[] = {
        {"header only", "", 0, 0},
        {"31 bytes: value cut short", "0001 0008 0001a3367f0000", 0, 0},
        {"mapped only, 32 bytes", "0001 0008 0001a3367f000001 ", 1, 0},
        {"head cut after two bytes", "0001", 0, 0},
        {"length past the end", "0001 0100 0001a3367f000001", 0, 0},
        {"unknown attribute skipped", "8022 0002 4142 0005 0008 0001916a7f000002", 0, 1},
        {"address value too short", "0001 0004 0001a336", 0, 0},
        {"walk ends at a bad length", "8022 00ff 0001 0008 0001a3367f000001", 0, 0},
        {"first of two wins", "0001 0008 0001000a01020304 0001 0008 0001000b05060708", 1, 0},
    };
    for (const Case& c : cases) {
        STUNMessage m = Received(header + c.hex);
        sockaddr_in a{};
        EXPECT_EQ(m.FindMappedAddress(&a), c.mapped) << c.what;
        EXPECT_EQ(m.FindChangedAddress(&a), c.changed) << c.what;
    }
    sockaddr_in a{};
    EXPECT_EQ(Received("0101 0000 3132").FindMappedAddress(&a), 0);
    EXPECT_EQ(Received("").Type(), 0);
    EXPECT_EQ(Received("").TransactionId(), "");
    STUNMessage first = Received(header + cases[8].hex);
    first.FindMappedAddress(&a);
    EXPECT_EQ(Text(a), "1.2.3.4:10");
}

TEST(STUNMessage, AppendersKeepWithin256Bytes) {
    STUNMessage m(kStunBindingRequest);
    std::string user = "alice";
    ASSERT_TRUE(m.AddUsername(Bytes(user), 5));
    EXPECT_EQ(m.attrLength, 9);
    EXPECT_EQ(m.length(), 29);
    EXPECT_EQ(m.bytes[3], 9);

    std::string big(256 - 29 - 4, 'p');
    ASSERT_TRUE(m.AddPassword(Bytes(big), static_cast<int>(big.size())));
    EXPECT_EQ(m.length(), 256);
    EXPECT_FALSE(m.AddPassword(Bytes(big), 0));
    EXPECT_EQ(m.length(), 256);

    STUNMessage n(kStunBindingRequest);
    std::string tooBig(256 - 20 - 3, 'x');
    EXPECT_FALSE(n.AddUsername(Bytes(tooBig), static_cast<int>(tooBig.size())));
    EXPECT_FALSE(n.AddUsername(nullptr, 3));
    EXPECT_FALSE(n.AddUsername(Bytes(user), -1));
    EXPECT_EQ(n.length(), 20);
    EXPECT_EQ(n.attrLength, 0);
}

TEST(STUNMessage, UsernameCopiedWithinCapacity) {
    STUNMessage m(kStunBindingRequest);
    std::string user = "0123456789abcdef";
    m.AddUsername(Bytes(user), 16);
    STUNMessage received(m.data(), m.length());
    uint8_t out[64];
    int copied = 0;
    ASSERT_EQ(received.FindUsername(out, sizeof out, &copied), 1);
    EXPECT_EQ(copied, 16);
    EXPECT_STREQ(reinterpret_cast<char*>(out), user.c_str());
    uint8_t small[5] = {9, 9, 9, 9, 9};
    ASSERT_EQ(received.FindUsername(small, 4, &copied), 1);
    EXPECT_EQ(copied, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(small), "012");
    EXPECT_EQ(small[4], 9);
}

TEST(TurnAllocate, RequestCarriesFreshCredentials) {
    STUNMessage a = TurnAllocateRequest();
    STUNMessage b = TurnAllocateRequest();
    EXPECT_EQ(a.Type(), kStunAllocateRequest);
    ASSERT_EQ(a.length(), 20 + 2 * (4 + 16));
    EXPECT_EQ(a.bytes[3], 40);
    uint8_t user[32];
    int copied = 0;
    ASSERT_EQ(a.FindUsername(user, sizeof user, &copied), 1);
    std::string text(reinterpret_cast<char*>(user), copied);
    EXPECT_EQ(text.substr(0, 4), "USER");
    EXPECT_EQ(text.size(), 16u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.bytes[44]), 4), "PASS");
    EXPECT_NE(a.bytes, b.bytes);
}

TEST(StunText, PrivateAddresses) {
    const std::pair<const char*, int> cases[] = {
        {"10.1.2.3", 1},    {"172.31.0.1", 1}, {"192.168.1.1", 1},  {"127.0.0.1", 1},
        {"172.16.0.0", 1},  {"172.32.0.1", 0}, {"172.15.9.9", 0},   {"11.0.0.1", 0},
        {"192.169.0.1", 0}, {"", 0},           {"host.example", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(IsPrivateAddress(text), expected) << text;
    }
    EXPECT_EQ(IsPrivateAddress(nullptr), 0);
}

TEST(StunText, CompareNoCase) {
    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareNoCase("abc", "abd"), -1);
    EXPECT_EQ(CompareNoCase("abd", "abc"), -1);
    EXPECT_EQ(CompareNoCase("abcd", "abc"), 1);
    EXPECT_EQ(CompareNoCase("ab", "abc"), -1);
    EXPECT_EQ(CompareNoCase(nullptr, "abc"), -2);
    EXPECT_EQ(CompareNoCase("abc", nullptr), -2);
}
