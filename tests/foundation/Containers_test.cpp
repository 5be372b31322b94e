/*
 * Checks small helpers over standard containers: listing a map's keys, inserting and removing by
 * index, and cutting a folder path back to its root. The lists are changed in place, so each
 * expectation builds on the calls before it.
 */
#include "foundation/Containers.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

TEST(Containers, MapKeysInKeyOrder) {
    EXPECT_TRUE(MapKeys(std::map<String, String>()).empty());
    // Our String orders by code unit: upper case before lower case.
    std::map<String, int> m{{String("a"), 1}, {String("B"), 2}, {String("c"), 3}};
    std::vector<String> expected{String("B"), String("a"), String("c")};
    EXPECT_EQ(MapKeys(m), expected);
    EXPECT_TRUE(MapContains(m, String("B")));
    EXPECT_FALSE(MapContains(m, String("b")));
}

TEST(Containers, InsertAndRemoveAtEitherEnd) {
    std::vector<String> list{String("a"), String("c")};
    InsertAt(list, String("b"), 1);
    InsertAt(list, String("d"), 3);  // at the size: appends
    InsertAt(list, String("0"), 0);
    std::vector<String> expected{String("0"), String("a"), String("b"), String("c"), String("d")};
    EXPECT_EQ(list, expected);

    // The last index goes first: after removing index 0 the list would have four entries, and 4
    // would be out of range.
    RemoveAt(list, 4);
    RemoveAt(list, 0);
    expected = {String("a"), String("b"), String("c")};
    EXPECT_EQ(list, expected);
}

TEST(Containers, ResetFolderPathLeavesOnlyTheRoot) {
    std::vector<String> path{String("/"), String("music"), String("live")};
    EXPECT_EQ(ResetFolderPath(path), 0);
    EXPECT_EQ(path, std::vector<String>{String("/")});
}

}  // namespace ZEL_TEST_FILE
}  // namespace
