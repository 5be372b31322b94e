#include "data/SecretCodec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SecretBox.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(SecretCodec, ProtectedFormIsToldFromPlainValues) {
    struct Case {
        const char* stored;
        bool isProtected;
    } cases[] = {
        {"", false},
        {"hunter2", false},
        {"sealed:", false},
        {"sealed:AAAA", true},
        {"sealed:AAA=", true},
        {"sealed:AA==", true},
        {"sealed:A===", false},
        {"sealed:AA=A", false},
        {"sealed:AAAAA", false},
        {"sealed:AA AA", false},
        {"Sealed:AAAA", false},
        {"xsealed:AAAA", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecretCodec::IsProtected(c.stored), c.isProtected) << c.stored;
    }
}

TEST(SecretCodec, ProtectAndUnprotect) {
    char folder[] = "/tmp/secretcodec-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SecretBox box;
    ASSERT_TRUE(box.loadKey(std::string(folder) + "/settings.key"));
    SecretCodec codec(box);

    String secret = String::fromUtf8Bytes("p\xC3\xA4ss 'w\"<rd>&\r\n\xF0\x9F\x94\x91");
    String stored = codec.protect(secret);
    EXPECT_TRUE(SecretCodec::IsProtected(stored));
    EXPECT_EQ(stored.indexOf("ss "), -1);
    EXPECT_EQ(codec.unprotect(stored), secret);
    EXPECT_TRUE(codec.protect(String()).isEmpty());

    // Plain values from older files pass through; a protected form that does
    // not open here reads as empty.
    EXPECT_EQ(codec.unprotect("hunter2"), String("hunter2"));
    EXPECT_TRUE(codec.unprotect("sealed:AAAA").isEmpty());

    // Without a key nothing is written in the clear and nothing opens.
    SecretBox noKey;
    SecretCodec locked(noKey);
    EXPECT_TRUE(locked.protect(secret).isEmpty());
    EXPECT_TRUE(locked.unprotect(stored).isEmpty());
    std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
