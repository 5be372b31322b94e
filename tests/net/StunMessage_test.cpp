/*
 * Tests building and reading of classic STUN messages, the TURN allocate request made from them,
 * and two text helpers. Received turns hex text into a message as if it had come from the network,
 * Text renders an endpoint for comparison, and SetId overwrites the random transaction id so that
 * requests can be matched with the captured answer. Much of the checking is about limits:
 * attributes cut short, the 256-byte capacity and output buffers that are too small.
 */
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
namespace ZEL_TEST_FILE {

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

// The vector ends with this function, so the returned message has to own its bytes.
STUNMessage Received(const std::string& hex) {
    std::vector<uint8_t> bytes = FromHex(hex);
    return STUNMessage(bytes.data(), static_cast<int>(bytes.size()));
}

std::string Text(const Ipv4Endpoint& a) {
    Buffer ip, port;
    FormatStunAddress(a, &ip, &port);
    return std::string(ip.c_str()) + ":" + port.c_str();
}

void SetId(STUNMessage* m, const char* id) {
    // The id fills bytes 4 to 19, after the two-byte type and two-byte length; no terminator is
    // copied.
    std::copy_n(id, 16, m->bytes.data + 4);
}

}  // namespace

TEST(STUNMessage, NewRequestIsHeaderWithDigitId) {
    STUNMessage request(kStunBindingRequest);
    ASSERT_EQ(request.length(), 20);
    EXPECT_EQ(request.Type(), kStunBindingRequest);
    EXPECT_EQ(request.bytes.capacity, 256);
    EXPECT_EQ(request.bytes.data[2], 0);
    EXPECT_EQ(request.bytes.data[3], 0);
    std::string id = request.TransactionId();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id) {
        EXPECT_TRUE(c >= '0' && c <= '9') << id;
    }
    // Fifty ids without a repeat show that they are not constant or drawn from a small range.
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        ids.insert(STUNMessage(kStunBindingRequest).TransactionId());
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST(STUNMessage, ReadsCapturedServerAnswer) {
    STUNMessage answer = Received(kCoturnAnswer);
    Ipv4Endpoint mapped, changed;
    ASSERT_EQ(answer.FindMappedAddress(&mapped), 1);
    ASSERT_EQ(answer.FindChangedAddress(&changed), 1);
    // Port a336 in the captured bytes is 41782, and 916a in the changed address is 37226.
    EXPECT_EQ(Text(mapped), "127.0.0.1:41782");
    EXPECT_EQ(Text(changed), "127.0.0.2:37226");
    Buffer name(8);
    EXPECT_EQ(answer.FindUsername(&name), 0);

    STUNMessage request(kStunBindingRequest);
    SetId(&request, "1234567890123456");
    // A match takes both the id and the kind of request: one differing digit fails, and so does an
    // allocate request with the same id.
    EXPECT_TRUE(answer.Answers(request));
    SetId(&request, "1234567890123457");
    EXPECT_FALSE(answer.Answers(request));
    STUNMessage allocate(kStunAllocateRequest);
    SetId(&allocate, "1234567890123456");
    EXPECT_FALSE(answer.Answers(allocate));
}

TEST(STUNMessage, AttributeWalkStaysInsideDatagram) {
    struct Case {
        const char* what;
        const char* hex;
        int mapped;
        int changed;
    };
    // The length field stays 0 in all rows although attributes follow, so the walk has to go by
    // the real datagram size.
    const std::string header = "0101 0000 31323334353637383930313233343536";
    // In the 31-byte row, 20 + 4 leaves 7 bytes for a value announced as 8, so nothing is found. A
    // bad length also hides what follows: 00ff announces 255 bytes, and the valid address behind
    // it is not reached.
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
        Ipv4Endpoint a;
        EXPECT_EQ(m.FindMappedAddress(&a), c.mapped) << c.what;
        EXPECT_EQ(m.FindChangedAddress(&a), c.changed) << c.what;
    }
    Ipv4Endpoint a;
    // Datagrams shorter than the header must give plain "nothing there" results instead of reads
    // past the end.
    EXPECT_EQ(Received("0101 0000 3132").FindMappedAddress(&a), 0);
    EXPECT_EQ(Received("").Type(), 0);
    EXPECT_EQ(Received("").TransactionId(), "");
    // Index 8 is the "first of two wins" row; inserting a row above it in the table shifts this
    // index.
    STUNMessage first = Received(header + cases[8].hex);
    first.FindMappedAddress(&a);
    EXPECT_EQ(Text(a), "1.2.3.4:10");
}

TEST(STUNMessage, AppendersKeepWithin256Bytes) {
    STUNMessage m(kStunBindingRequest);
    ASSERT_TRUE(m.AddUsername(Buffer("alice")));
    // A 4-byte attribute head plus the 5 letters, without padding; with the 20-byte header that
    // makes 29. The byte at index 29, just past the message, is expected to be a zero.
    EXPECT_EQ(m.attrLength, 9);
    EXPECT_EQ(m.length(), 29);
    EXPECT_EQ(m.bytes.data[3], 9);
    EXPECT_EQ(m.bytes.data[29], 0);

    // 223 characters and their 4-byte head fill the message to exactly 256. Even an empty password
    // then fails, since its head alone needs 4 more bytes.
    Buffer big(std::string(256 - 29 - 4, 'p').c_str());
    ASSERT_TRUE(m.AddPassword(big));
    EXPECT_EQ(m.length(), 256);
    EXPECT_FALSE(m.AddPassword(Buffer()));
    EXPECT_EQ(m.length(), 256);

    STUNMessage n(kStunBindingRequest);
    // 20 + 4 + 233 = 257, one byte over; the failed append must leave the message unchanged.
    EXPECT_FALSE(n.AddUsername(Buffer(std::string(256 - 20 - 3, 'x').c_str())));
    EXPECT_EQ(n.length(), 20);
    EXPECT_EQ(n.attrLength, 0);

    // A received message is for reading only.
    STUNMessage received(n.data(), n.length());
    EXPECT_FALSE(received.AddUsername(Buffer("alice")));
}

TEST(STUNMessage, UsernameCopiedWithinCapacity) {
    STUNMessage m(kStunBindingRequest);
    m.AddUsername(Buffer("0123456789abcdef"));
    STUNMessage received(m.bytes);
    Buffer out(64);
    ASSERT_EQ(received.FindUsername(&out), 1);
    EXPECT_EQ(out.length, 16);
    EXPECT_STREQ(out.c_str(), "0123456789abcdef");
    // A capacity of 4 holds three characters and the terminator. The name is cut to "012" but
    // still counts as found, whereas a capacity of 0 or a null buffer gives 0.
    Buffer small(4);
    ASSERT_EQ(received.FindUsername(&small), 1);
    EXPECT_EQ(small.length, 3);
    EXPECT_STREQ(small.c_str(), "012");
    Buffer none(0);
    EXPECT_EQ(received.FindUsername(&none), 0);
    EXPECT_EQ(received.FindUsername(nullptr), 0);
}

TEST(TurnAllocate, RequestCarriesFreshCredentials) {
    STUNMessage a = TurnAllocateRequest();
    STUNMessage b = TurnAllocateRequest();
    EXPECT_EQ(a.Type(), kStunAllocateRequest);
    // The header plus two attributes, each a 4-byte head and a 16-byte value, makes 60; the length
    // field leaves out the header and reads 40.
    ASSERT_EQ(a.length(), 20 + 2 * (4 + 16));
    EXPECT_EQ(a.bytes.data[3], 40);
    Buffer user(32);
    ASSERT_EQ(a.FindUsername(&user), 1);
    std::string text(user.c_str(), user.length);
    EXPECT_EQ(text.substr(0, 4), "USER");
    EXPECT_EQ(text.size(), 16u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << text;
    // The password value starts at 20 + 4 + 16 + 4 = 44.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a.bytes.data[44]), 4), "PASS");
    // Comparing from byte 20 leaves out the transaction ids, so the difference has to come from
    // the credentials.
    EXPECT_NE(std::string(a.bytes.c_str() + 20, 40), std::string(b.bytes.c_str() + 20, 40));
}

TEST(StunText, PrivateAddresses) {
    const std::pair<const char*, int> cases[] = {
        {"10.1.2.3", 1},    {"172.31.0.1", 1}, {"192.168.1.1", 1},  {"127.0.0.1", 1},
        {"172.16.0.0", 1},  {"172.32.0.1", 0}, {"172.15.9.9", 0},   {"11.0.0.1", 0},
        {"192.169.0.1", 0}, {"", 0},           {"host.example", 0},
    };
    for (const auto& [text, expected] : cases) {
        Buffer dotted(text);
        EXPECT_EQ(IsPrivateAddress(&dotted), expected) << text;
    }
    EXPECT_EQ(IsPrivateAddress(nullptr), 0);
}

TEST(StunText, CompareNoCase) {
    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    // Not a sort order: differing letters give -1 whichever text comes first. A longer first text
    // gives 1, a shorter one -1, and a null on either side -2.
    EXPECT_EQ(CompareNoCase("abc", "abd"), -1);
    EXPECT_EQ(CompareNoCase("abd", "abc"), -1);
    EXPECT_EQ(CompareNoCase("abcd", "abc"), 1);
    EXPECT_EQ(CompareNoCase("ab", "abc"), -1);
    EXPECT_EQ(CompareNoCase(nullptr, "abc"), -2);
    EXPECT_EQ(CompareNoCase("abc", nullptr), -2);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
