#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace ZEL_TEST_FILE {

TEST(DigestContext, RawDigestsAndReuse) {
    // RFC 1321 and RFC 3174 digests of "abc", as raw bytes.
    const std::string md5abc("\x90\x01\x50\x98\x3c\xd2\x4f\xb0\xd6\x96\x3f\x7d\x28\xe1\x7f\x72",
                             16);
    const std::string sha1abc(
        "\xa9\x99\x3e\x36\x47\x06\x81\x6a\xba\x3e\x25\x71\x78\x50\xc2\x6c\x9c\xd0\xd8\x9d", 20);
    EXPECT_EQ(Md5Digest("abc"), md5abc);
    EXPECT_EQ(Sha1Digest("abc"), sha1abc);

    DigestContext context(DigestContext::Kind::Sha1);
    context.Update("xyz", 3);
    context.Reset();
    context.Update("ab", 2);
    context.Update("c", 1);
    EXPECT_EQ(context.Finish(), sha1abc);
    // Finish starts a new message.
    context.Update("abc", 3);
    EXPECT_EQ(context.Finish(), sha1abc);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
