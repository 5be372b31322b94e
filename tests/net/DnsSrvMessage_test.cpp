#include "net/DnsSrvMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/NetBytes_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Header of a reply with id 0x1234, flags 0x8580, the given counts.
std::string Header(const char* counts) {
    return std::string("1234 8580 ") + counts;
}

// The question _xmpp-client._tcp.example.test SRV IN.
const char* kQuestion =
    "0c5f786d70702d636c69656e74 045f746370 076578616d706c65 0474657374 00 0021 0001";

int Read(const std::string& hex, SrvTarget* out, uint16_t id = 0x1234) {
    std::vector<uint8_t> bytes = FromHex(hex);
    return ReadSrvAnswer(bytes.data(), static_cast<int>(bytes.size()), id, out);
}

}  // namespace

TEST(DnsSrvMessage, QueryLayout) {
    std::vector<uint8_t> query;
    ASSERT_TRUE(BuildSrvQuery("_xmpp-client._tcp.example.org", 0xBEEF, &query));
    EXPECT_EQ(query, FromHex("beef 0100 0001 0000 0000 0000"
                             "0c5f786d70702d636c69656e74 045f746370 076578616d706c65 036f7267 00"
                             "0021 0001"));
    EXPECT_EQ(query.size(), 12u + 29 + 2 + 4);

    std::vector<uint8_t> dotted;
    ASSERT_TRUE(BuildSrvQuery("_xmpp-client._tcp.example.org.", 0xBEEF, &dotted));
    EXPECT_EQ(dotted, query);
}

TEST(DnsSrvMessage, QueryRefusesWhatIsNoName) {
    std::string label63(63, 'a');
    std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    std::vector<uint8_t> query = {7};
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {".", false},
        {"a..b", false},
        {".a", false},
        {label63 + ".x", true},
        {label63 + "a.x", false},
        {longest, true},  // 253 characters: 255 bytes in wire form
        {longest + "b", false},
    };
    for (const auto& [name, ok] : cases) {
        EXPECT_EQ(BuildSrvQuery(name, 1, &query), ok) << name.size();
    }
    EXPECT_TRUE(BuildSrvQuery(longest, 1, &query));
    EXPECT_EQ(query.size(), 12u + 255 + 4);
}

TEST(DnsSrvMessage, CapturedAnswers) {
    // Replies of the dnsmasq test peer, captured on loopback.
    struct Case {
        const char* what;
        const char* hex;
        uint16_t id;
        int result;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"SRV record behind a name pointer",
         "1234858000010001000000000c5f786d70702d636c69656e74045f746370076578616d706c650474657374000"
         "0210001c00c0021000100000000001900000005146604786d7070076578616d706c65047465737400",
         0x1234, kSrvFound, "xmpp.example.test", 5222},
        {"port 443, low byte above 127",
         "beef858000010001000000000c5f786d70702d636c69656e74045f74637003746c73076578616d706c6504746"
         "5"
         "73740000210001c00c0021000100000000001d0000000501bb04786d707003746c73076578616d706c6504746"
         "5737400",
         0xbeef, kSrvFound, "xmpp.tls.example.test", 443},
        {"name error",
         "1234818300010000000000000c5f786d70702d636c69656e74045f746370046e6f6e65076"
         "578616d706c6504746573740000210001",
         0x1234, 3, "", 0},
        {"refused",
         "1234818500010000000000000c5f786d70702d636c69656e74045f746370076578616d706c65"
         "07696e76616c69640000210001",
         0x1234, 5, "", 0},
        {"no SRV record for the name",
         "beef81800001000000000000056e6f737276076578616d706c6504746573740000210001", 0xbeef,
         kSrvNoRecord, "", 0},
        {"another query's id",
         "1234858000010001000000000c5f786d70702d636c69656e74045f746370076578616d706c650474657374000"
         "0210001c00c0021000100000000001900000005146604786d7070076578616d706c65047465737400",
         0x1235, kSrvOtherId, "", 0},
    };
    for (const Case& c : cases) {
        SrvTarget target;
        EXPECT_EQ(Read(c.hex, &target, c.id), c.result) << c.what;
        EXPECT_EQ(target.host, c.host) << c.what;
        EXPECT_EQ(target.port, c.port) << c.what;
    }
}

TEST(DnsSrvMessage, RecordChoiceAndMalformedReplies) {
    const std::string q = kQuestion;
    // An answer record named by a pointer to the question, type, class, TTL.
    const std::string srv = "c00c 0021 0001 00000e10";
    // Target a.test, port 5269, priority 20, then target b.test, port 443, priority 10.
    const std::string first = srv + " 000e 0014 0000 1495 0161 0474657374 00";
    const std::string second = srv + " 000e 000a 0000 01bb 0162 0474657374 00";
    struct Case {
        const char* what;
        std::string hex;
        int result;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"CNAME first, then SRV",
         Header("0001 0002 0000 0000") + q + "c00c 0005 0001 00000e10 0004 01780000" + first,
         kSrvFound, "a.test", 5269},
        {"first record wins over a lower priority",
         Header("0001 0002 0000 0000") + q + first + second, kSrvFound, "a.test", 5269},
        {"RDLENGTH 11 skipped",
         Header("0001 0002 0000 0000") + q + srv + " 000b 0000 0000 0001 0178 0000 00" + second,
         kSrvFound, "b.test", 443},
        {"uncompressed record name", Header("0000 0001 0000 0000") + "0161 00" + second.substr(4),
         kSrvFound, "b.test", 443},
        {"not a response", "1234 0100 0000 0000 0000 0000", kSrvNotResponse, "", 0},
        {"other opcode", "1234 8900 0000 0000 0000 0000", kSrvNotResponse, "", 0},
        {"short header", "1234 8580 0001", kSrvOtherId, "", 0},
        {"question cut short", Header("0001 0000 0000 0000") + "0c5f786d7070", kSrvBogusQuestion,
         "", 0},
        {"question without type", Header("0001 0000 0000 0000") + "0161 00 0021", kSrvBogusQuestion,
         "", 0},
        {"two questions announced, one sent", Header("0002 0000 0000 0000") + q, kSrvBogusQuestion,
         "", 0},
        {"answer name cut short", Header("0001 0001 0000 0000") + q + "05616263", kSrvBogusAnswer,
         "", 0},
        {"answer pointer cut short", Header("0001 0001 0000 0000") + q + "c0", kSrvBogusAnswer, "",
         0},
        {"record head cut short", Header("0001 0001 0000 0000") + q + "c00c 0021 0001",
         kSrvBogusAnswer, "", 0},
        {"RDLENGTH past the end", Header("0001 0001 0000 0000") + q + srv + " 0040 0000 0000 0001",
         kSrvBogusAnswer, "", 0},
        {"target runs past its record",
         Header("0001 0001 0000 0000") + q + srv + " 000c 0000 0000 0001 0561 0474657374 00",
         kSrvBogusAnswer, "", 0},
        {"target label over 63",
         Header("0001 0001 0000 0000") + q + srv + " 000c 0000 0000 0001 41 6161616161 00",
         kSrvBogusAnswer, "", 0},
        {"compressed target",
         Header("0001 0001 0000 0000") + q + srv + " 000c 0000 0000 0001 0161 c00c 0000",
         kSrvBogusAnswer, "", 0},
        {"more answers announced than sent",
         Header("0001 0003 0000 0000") + q + "c00c 0005 0001 00000e10 0000", kSrvBogusAnswer, "",
         0},
        {"no answers", Header("0001 0000 0000 0000") + q, kSrvNoRecord, "", 0},
    };
    for (const Case& c : cases) {
        SrvTarget target;
        EXPECT_EQ(Read(c.hex, &target), c.result) << c.what;
        EXPECT_EQ(target.host, c.host) << c.what;
        EXPECT_EQ(target.port, c.port) << c.what;
    }
}

TEST(DnsSrvMessage, TargetOfMaximumLength) {
    // Four labels: 63 + 63 + 63 + 61 bytes, 255 bytes in wire form.
    std::string labels;
    std::string dotted;
    for (int n : {63, 63, 63, 61}) {
        char len[3];
        std::snprintf(len, sizeof len, "%02x", n);
        labels += len;
        for (int i = 0; i < n; ++i) {
            labels += "61";
        }
        if (!dotted.empty()) {
            dotted += '.';
        }
        dotted.append(n, 'a');
    }
    auto reply = [&](const std::string& target) {
        int rdlength = 6 + static_cast<int>(FromHex(target).size());
        char rd[5];
        std::snprintf(rd, sizeof rd, "%04x", rdlength);
        return Header("0001 0001 0000 0000") + kQuestion + "c00c 0021 0001 00000e10" + rd +
               "0000 0000 1466" + target;
    };
    SrvTarget target;
    ASSERT_EQ(Read(reply(labels + "00"), &target), kSrvFound);
    EXPECT_EQ(target.host, dotted);
    EXPECT_EQ(target.host.size(), 253u);
    EXPECT_EQ(Read(reply("01 61" + labels + "00"), &target), kSrvBogusAnswer);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
