#include "platform/DeviceInfo.h"
#include "platform/Spawn.h"

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

TEST(DeviceInfo, AppSpecificIdIsAKeyedDigestOfTheMachineId) {
    struct Case {
        const char* machineId;
        const char* expected;  // "" = no id
    };
    // Expected values from Python's hmac module: HMAC-SHA256 keyed with the
    // id's 16 bytes over "zelvorant", first 20 bytes.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef", "bc8506a2781b96c7f443ca495797c76243283168"},
        {"0123456789ABCDEF0123456789ABCDEF", "bc8506a2781b96c7f443ca495797c76243283168"},
        {"00000000000000000000000000000000", "e58720d276849d0a8e333387494e1f030b4c8f74"},
        {"", ""},
        {"0123456789abcdef0123456789abcde", ""},
        {"0123456789abcdef0123456789abcdeg", ""},
        {"0123456789abcdef0123456789abcdef0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppSpecificMachineId(c.machineId, "zelvorant"), c.expected) << c.machineId;
    }
    std::string machine = ReadMachineId();
    if (!machine.empty()) {
        EXPECT_EQ(AppSpecificMachineId(machine, "zelvorant").find(machine), std::string::npos);
    }
}

TEST(Spawn, StartsProgramsWithoutAShell) {
    EXPECT_EQ(SpawnDetached({"true"}), 0);
    EXPECT_EQ(SpawnDetached({"/nonexistent/program", "arg"}), -1);
    // Shell syntax is an ordinary file name, not a command line.
    EXPECT_EQ(SpawnDetached({"true; false"}), -1);
    EXPECT_EQ(SpawnDetached({}), -1);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
