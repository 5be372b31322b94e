/*
 * Pins down how Buffer manages its storage: how capacity follows the content and its closing zero,
 * and which bytes each kind of assignment leaves behind. One helper reads the content by length,
 * the other looks for leftovers up to the capacity.
 */
#include "foundation/Buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace ZEL_TEST_FILE {

namespace {

std::string content(const Buffer& b) {
    return std::string(b.c_str(), static_cast<size_t>(b.length));
}

// Looks past length, up to the capacity. With from equal to the capacity there is nothing to look
// at and the answer is true.
bool zeroFrom(const Buffer& b, int from) {
    for (int i = from; i < b.capacity; ++i) {
        if (b.data[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(Buffer, Construction) {
    struct Case {
        const char* what;
        Buffer buffer;
        // Counts the closing zero: "hello" has 5 bytes and needs 6, and an empty buffer still has
        // 1. A size given as a number is taken as it is.
        int capacity;
        std::string content;
    };
    Buffer abc("abc");
    Case cases[] = {
        {"default", Buffer(), 1, ""},
        {"empty string", Buffer(""), 1, ""},
        {"null string", Buffer(static_cast<const char*>(nullptr)), 1, ""},
        {"bytes", Buffer("hello"), 6, "hello"},
        {"sized", Buffer(16), 16, ""},
        {"copy by pointer", Buffer(&abc), 4, "abc"},
        {"null buffer", Buffer(static_cast<const Buffer*>(nullptr)), 1, ""},
        {"copy", Buffer(abc), 4, "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.buffer.capacity, c.capacity) << c.what;
        EXPECT_EQ(content(c.buffer), c.content) << c.what;
        EXPECT_TRUE(zeroFrom(c.buffer, c.buffer.length)) << c.what;
    }
}

TEST(Buffer, ReserveKeepsContentAndZeroesTheRest) {
    Buffer b("12345");
    // A request below the present capacity does not shrink the storage.
    b.Reserve(0);
    EXPECT_EQ(b.capacity, 6);
    EXPECT_EQ(content(b), "12345");

    Buffer small("abc");
    small.Reserve(100);
    EXPECT_EQ(small.capacity, 100);
    EXPECT_EQ(content(small), "abc");
    EXPECT_TRUE(zeroFrom(small, 3));
}

TEST(Buffer, AssignGrowsButKeepsOldBytesPastTheZero) {
    Buffer target("ab");
    Buffer longer("abcdefgh");
    target.Assign(longer);
    EXPECT_EQ(content(target), "abcdefgh");
    // Eight characters and the zero need 9; growing further is allowed.
    EXPECT_GE(target.capacity, 9);

    int capacity = target.capacity;
    target.Assign(Buffer("xy"));
    EXPECT_EQ(target.capacity, capacity);
    EXPECT_EQ(content(target), "xy");
    EXPECT_EQ(target.data[2], 0);
    // "xy" and its zero cover indexes 0 to 2, so indexes 3 to 7 still hold "defgh".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target.data) + 3, 5), "defgh");
}

TEST(Buffer, OperatorAssignZeroesTheWholeStorage) {
    Buffer target("abcdef");
    target = Buffer();
    EXPECT_EQ(target.capacity, 7);
    EXPECT_EQ(target.length, 0);
    EXPECT_TRUE(zeroFrom(target, 0));

    target = Buffer("0123456789");
    EXPECT_EQ(target.capacity, 11);
    EXPECT_EQ(content(target), "0123456789");

    // A null source leaves the target as it was.
    target.AssignFrom(nullptr);
    EXPECT_EQ(content(target), "0123456789");
    Buffer two("xy");
    target.AssignFrom(&two);
    EXPECT_EQ(content(target), "xy");
    EXPECT_TRUE(zeroFrom(target, 2));

    Buffer& alias = target;
    target = alias;  // self-assignment keeps the content
    EXPECT_EQ(content(target), "xy");
}

TEST(Buffer, AssignChars) {
    Buffer b;
    b.AssignChars("hello");
    EXPECT_EQ(b.capacity, 6);
    EXPECT_EQ(content(b), "hello");
    b.AssignChars("hi");
    EXPECT_EQ(b.capacity, 6);
    EXPECT_STREQ(b.c_str(), "hi");
}

}  // namespace ZEL_TEST_FILE
}  // namespace
