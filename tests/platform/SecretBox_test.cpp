#include "platform/SecretBox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
namespace ZEL_TEST_FILE {

namespace {

class SecretBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/secretbox-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        keyPath_ = dir_ + "/secret.key";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string dir_;
    std::string keyPath_;
};

TEST_F(SecretBoxTest, SealedValuesOpenBackExactly) {
    SecretBox box;
    ASSERT_TRUE(box.loadKey(keyPath_));
    for (const std::string& plain : {std::string(), std::string("hunter2"),
                                     std::string("a\0b\xff\r\n", 6), std::string(5000, 'x')}) {
        std::string sealed = box.seal(plain);
        EXPECT_EQ(sealed.size(), plain.size() + SecretBox::NonceSize + SecretBox::TagSize);
        std::string opened;
        ASSERT_TRUE(box.open(sealed, opened));
        EXPECT_EQ(opened, plain);
    }
    // A fresh nonce each time: the same secret never seals to the same bytes.
    EXPECT_NE(box.seal("same"), box.seal("same"));
}

TEST_F(SecretBoxTest, KeyFileIsPrivateAndReusedByTheNextRun) {
    std::string sealed;
    {
        SecretBox first;
        ASSERT_TRUE(first.loadKey(keyPath_));
        sealed = first.seal("token");
    }
    struct stat st;
    ASSERT_EQ(stat(keyPath_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, SecretBox::KeySize);

    SecretBox second;
    ASSERT_TRUE(second.loadKey(keyPath_));
    std::string opened;
    ASSERT_TRUE(second.open(sealed, opened));
    EXPECT_EQ(opened, "token");
}

TEST_F(SecretBoxTest, ChangedOrForeignValuesDoNotOpen) {
    SecretBox box;
    ASSERT_TRUE(box.loadKey(keyPath_));
    std::string sealed = box.seal("password");
    std::string opened = "left over";
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(box.open(changed, opened)) << "byte " << i;
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_FALSE(box.open(sealed.substr(0, sealed.size() - 1), opened));
    EXPECT_FALSE(box.open(sealed.substr(0, SecretBox::NonceSize + SecretBox::TagSize - 1), opened));

    SecretBox other;
    ASSERT_TRUE(other.loadKey(dir_ + "/other.key"));
    EXPECT_FALSE(other.open(sealed, opened));
}

TEST_F(SecretBoxTest, UnusableKeyFilesAreRefused) {
    struct Case {
        const char* what;
        std::string contents;
    } cases[] = {
        {"empty", ""}, {"too short", std::string(31, 'k')}, {"too long", std::string(33, 'k')}};
    for (const Case& c : cases) {
        WriteFile(keyPath_, c.contents);
        SecretBox box;
        EXPECT_FALSE(box.loadKey(keyPath_)) << c.what;
        EXPECT_FALSE(box.hasKey());
        EXPECT_TRUE(box.seal("x").empty());
        std::string opened;
        EXPECT_FALSE(box.open(std::string(40, 'z'), opened));
    }

    WriteFile(dir_ + "/real.key", std::string(32, 'k'));
    std::filesystem::remove(keyPath_);
    std::filesystem::create_symlink(dir_ + "/real.key", keyPath_);
    SecretBox viaLink;
    EXPECT_FALSE(viaLink.loadKey(keyPath_));

    SecretBox noFolder;
    EXPECT_FALSE(noFolder.loadKey(dir_ + "/missing/secret.key"));
}

TEST(SecretBox, WipeEmptiesTheString) {
    std::string secret = "hunter2";
    SecretBox::Wipe(secret);
    EXPECT_TRUE(secret.empty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
