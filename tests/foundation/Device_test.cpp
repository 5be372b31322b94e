/*
 * Checks the device functions on whatever machine runs the tests: which addresses may be opened,
 * how shell requests reach the window hooks, and what the machine reports about itself. The
 * machine's figures are not known beforehand, so they are checked by form, order or repetition. A
 * last test compares a default NetworkGuid with its spelled-out value.
 */
#include "foundation/Device.h"
#include "foundation/NetworkGuid.h"
#include "platform/DeviceInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

TEST(Device, OpenableUrls) {
    struct Case {
        const char* url;
        const char* opened;  // "" = refused
    };
    const Case cases[] = {
        {"example.com/page", "http://example.com/page"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/A", "HTTPS://Example.com/A"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"httpfoo", "http://httpfoo"},
        {"-version", "http://-version"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"mailto:someone@example.com", ""},
        {"ftp://example.com", ""},
        {"x-scheme-handler:anything", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenableUrl(String(c.url)).toUtf8Bytes(), c.opened) << c.url;
    }
    EXPECT_EQ(OpenUrl(String("file:///etc/passwd")), -1);
}

TEST(Device, ShellServicesGoThroughTheWindowHooks) {
    // Without hooks they do nothing.
    CloseMainWindow();
    SetTopMost(true);
    SendToBackground();
    CopyToClipboard(String("x"));

    std::vector<std::string> calls;
    WindowShellHooks hooks;
    hooks.closeMainWindow = [&] { calls.push_back("close"); };
    hooks.setTopMost = [&](bool on) { calls.push_back(on ? "top" : "untop"); };
    hooks.sendToBackground = [&] { calls.push_back("back"); };
    hooks.copyToClipboard = [&](const String& text) { calls.push_back("copy " + text.bytes()); };
    SetWindowShellHooks(hooks);
    SetTopMost(true);
    SetTopMost(false);
    SendToBackground();
    // Empty text still reaches the hook and is recorded as "copy " with its trailing blank.
    CopyToClipboard(String(""));
    CopyToClipboard(String("abc"));
    CloseMainWindow();
    // The hooks hold references to the local calls list, so they must be gone before it is
    // destroyed.
    SetWindowShellHooks({});
    EXPECT_EQ(calls,
              (std::vector<std::string>{"top", "untop", "back", "copy ", "copy abc", "close"}));
}

TEST(Device, DeviceIdIsAStableDigest) {
    String id = DeviceId();
    EXPECT_EQ(DeviceId(), id);
    if (id.isEmpty()) {
        GTEST_SKIP() << "this machine has no machine id";
    }
    // Stops here on a wrong length; the loop then checks for lower-case hex digits, two for each
    // of 20 bytes.
    ASSERT_EQ(id.length(), 40);
    for (int i = 0; i < id.length(); ++i) {
        char16_t c = id.charAt(i);
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << i;
    }
}

TEST(Device, ClockAndMemoryFigures) {
    std::int64_t first = TickCount();
    // Two readings may fall on the same tick, so equal is allowed.
    EXPECT_GE(TickCount(), first);
    EXPECT_GT(TotalMemory(), 0);
    EXPECT_GE(FreeMemory(), 0);
    EXPECT_LE(FreeMemory(), TotalMemory());
}

TEST(Device, DescriptionIsThePlatformTypeAndTheMachine) {
    const std::string product = MachineProductName();
    for (const char* type : {"PocketPC", "SmartPhone"}) {
        // Without a product name the type stands alone, with no trailing blank.
        const String expected =
            product.empty() ? String(type) : String(type) + " " + String(product.c_str());
        EXPECT_EQ(DeviceDescription(String(type)), expected);
    }
}

TEST(NetworkGuid, DefaultIsTheInternetDestinationWithoutText) {
    const std::uint8_t tail[8] = {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72};
    NetworkGuid internet(0x436EF144, 0xB4FB, 0x4863, tail);
    EXPECT_EQ(NetworkGuid(), internet);
    NetworkGuid copy(internet);
    EXPECT_EQ(copy, internet);
    EXPECT_TRUE(internet.toString().isEmpty());
    const std::uint8_t other[8] = {};
    EXPECT_FALSE(NetworkGuid(1, 2, 3, other) == internet);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
