/*
 * Exercises the own candidate's start values and its switches to a stun or relay alternative, then
 * the fixed-size list that holds a peer's candidates. The own-candidate tests build a
 * VornixMYCandidate from plain strings, fill in alternatives by hand and read the fields back. The
 * list tests get heap-allocated candidates from one helper and pass them to Add by unique_ptr, so
 * they also settle who owns a candidate after an accepted or a refused Add. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "calls/VornixCandidate.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Only username, port and address vary, as these are what the list looks candidates up by. The
// Buffers are locals passed by pointer and die on return, so the tests rely on the candidate
// holding its own text.
std::unique_ptr<VornixCandidate> Remote(const char* username, const char* port = "5000",
                                        const char* address = "10.0.0.1") {
    Buffer protocol("udp"), preference("1"), user(username), password("PASS0000DEADBEEF"),
        type("local"), network("0"), generation("0"), addr(address), p(port);
    return std::make_unique<VornixCandidate>(&protocol, &preference, &user, &password, &type,
                                             &network, &generation, &addr, &p);
}

// regex_match must cover the whole string: 4 prefix letters, 4 zeros and 8 uppercase hex digits
// make the 16 characters expected of a username.
const std::regex kCredential("(INIT|AUDI|VIDE|PASS)0000[0-9A-F]{8}");

}  // namespace

TEST(VornixCandidate, OwnCandidateStartsLocalWithFreshCredentials) {
    VornixMYCandidate own("192.168.1.5", "40000", "udp", "1", "local", "0", "0");
    EXPECT_EQ(own.valid, 1);
    EXPECT_STREQ(own.type.c_str(), "local");
    EXPECT_STREQ(own.address.c_str(), "192.168.1.5");
    EXPECT_STREQ(own.port.c_str(), "40000");
    EXPECT_EQ(own.generation, 0);
    EXPECT_EQ(own.username.length, 16);
    EXPECT_EQ(std::string(own.username.c_str(), 4), "INIT");
    EXPECT_TRUE(std::regex_match(own.username.c_str(), kCredential)) << own.username.c_str();
    EXPECT_EQ(std::string(own.password.c_str(), 4), "PASS");
    EXPECT_TRUE(std::regex_match(own.password.c_str(), kCredential)) << own.password.c_str();
    VornixMYCandidate other("192.168.1.5", "40000", "udp", "1", "local", "0", "0");
    // Identical arguments must still give different usernames, so the last 8 digits cannot depend
    // on the arguments alone.
    EXPECT_STRNE(own.username.c_str(), other.username.c_str());
}

// Each switch moves forward once, with the stream's prefix, a new password
// and the next generation; a missing alternative is no step at all.
TEST(VornixCandidate, SwitchesForwardOnce) {
    // The first Switch asks for stun where there is one, else for relay; firstType and
    // firstGeneration are what it must lead to.
    struct Case {
        const char* prefix;
        bool stun;
        bool relay;
        const char* firstType;
        int firstGeneration;
    };
    const Case cases[] = {
        {"AUDI", true, true, "stun", 1},
        {"VIDE", true, true, "stun", 1},
        {"AUDI", false, true, "relay", 1},
        {"AUDI", true, false, "stun", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + (c.stun ? " stun" : "") + (c.relay ? " relay" : ""));
        VornixMYCandidate own("192.168.1.5", "40000", "udp", "1", "local", "0", "0");
        if (c.stun) {
            own.stunAddress.AssignChars("203.0.113.7");
            own.stunPort.AssignChars("61000");
            own.stunType.AssignChars("stun");
        }
        if (c.relay) {
            own.relayAddress.AssignChars("198.51.100.2");
            own.relayPort.AssignChars("50000");
            own.relayType.AssignChars("relay");
        }
        // Copied into a string, because Switch replaces the password that c_str() points to.
        std::string oldPassword = own.password.c_str();
        // The first argument picks the alternative: false for stun, true for relay.
        own.Switch(!c.stun, c.prefix);
        EXPECT_STREQ(own.type.c_str(), c.firstType);
        EXPECT_EQ(own.generation, c.firstGeneration);
        EXPECT_EQ(std::string(own.username.c_str(), 4), c.prefix);
        EXPECT_TRUE(std::regex_match(own.username.c_str(), kCredential));
        EXPECT_NE(oldPassword, own.password.c_str());
        // The alternative just taken has its address emptied, so it looks like one that was not
        // gathered.
        EXPECT_EQ((c.stun ? own.stunAddress : own.relayAddress).length, 0);

        own.Switch(!c.stun, c.prefix);  // used up: nothing happens
        EXPECT_EQ(own.generation, c.firstGeneration);
        own.Switch(true, c.prefix);
        EXPECT_STREQ(own.type.c_str(), c.relay ? "relay" : c.firstType);
        // With both alternatives, stun gives generation 1 and relay 2. With stun only there is no
        // relay to take, and with relay only it is already used, so both stay at 1.
        EXPECT_EQ(own.generation, c.firstGeneration + (c.relay && c.stun ? 1 : 0));
    }
}

TEST(CandidateList, AudioDuplicatesIgnoreCase) {
    CandidateList list;
    auto first = Remote("abcDEF0123456789");
    ASSERT_TRUE(list.Add(first));
    EXPECT_NE(list.FindByUsername("ABCdef0123456789"), nullptr);
    // One character short of the stored name: a matching prefix is not enough.
    EXPECT_EQ(list.FindByUsername("abcDEF012345678"), nullptr);
    EXPECT_EQ(list.FindByUsername(nullptr), nullptr);
    EXPECT_EQ(list.Count(), 1);
}

// Video candidates are the same only when username, address and port all match.
TEST(CandidateList, VideoKeyIsUsernameAddressAndPort) {
    CandidateList list;
    auto first = Remote("user", "5000");
    ASSERT_TRUE(list.Add(first));
    EXPECT_NE(list.Find("USER", "10.0.0.1", "5000"), nullptr);
    EXPECT_EQ(list.Find("user", "10.0.0.1", "5002"), nullptr);
    EXPECT_EQ(list.Find("user", "10.0.0.2", "5000"), nullptr);
    auto second = Remote("user", "5002");
    ASSERT_TRUE(list.Add(second));
    EXPECT_EQ(list.Count(), 2);
}

TEST(CandidateList, FiveSlotsKeepTheFirstFive) {
    CandidateList list;
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        // The temporary string lives until the end of this statement, so its c_str() stays valid
        // throughout the call to Remote.
        auto c = Remote(("user" + std::to_string(i)).c_str());
        ASSERT_TRUE(list.Add(c));
        // Add takes the pointer by reference and empties it on success, when the list becomes the
        // owner.
        EXPECT_EQ(c, nullptr);
    }
    auto sixth = Remote("user5");
    EXPECT_FALSE(list.Add(sixth));
    ASSERT_NE(sixth, nullptr);  // left with the caller, who deletes it
    EXPECT_EQ(list.Count(), 5);
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        // Slots keep the order of insertion, and the refused sixth has replaced none of them.
        EXPECT_EQ(std::string(list.At(i)->username.c_str()), "user" + std::to_string(i));
    }
    EXPECT_EQ(list.FindByUsername("user5"), nullptr);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
