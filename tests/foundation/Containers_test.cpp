#include "foundation/Containers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

TEST(Containers, MapKeysInKeyOrder) {
    EXPECT_TRUE(MapKeys(std::map<String, String>()).empty());
    std::map<String, int> m{{String("a"), 1}, {String("B"), 2}, {String("c"), 3}};
    std::vector<String> expected{String("B"), String("a"), String("c")};
    EXPECT_EQ(MapKeys(m), expected);
    EXPECT_TRUE(MapContains(m, String("B")));
    EXPECT_FALSE(MapContains(m, String("b")));
    EXPECT_EQ(m.size(), 3u);
}

TEST(Containers, InsertAndRemoveAt) {
    std::vector<String> list{String("a"), String("c")};
    InsertAt(list, String("b"), 1);
    InsertAt(list, String("d"), 3);
    InsertAt(list, String("0"), 0);
    std::vector<String> expected{String("0"), String("a"), String("b"), String("c"), String("d")};
    EXPECT_EQ(list, expected);

    RemoveAt(list, 4);
    RemoveAt(list, 0);
    expected = {String("a"), String("b"), String("c")};
    EXPECT_EQ(list, expected);

    // Removing a pointer leaves the object alive for the caller.
    auto owned = std::make_unique<int>(7);
    std::vector<int*> pointers{owned.get(), nullptr};
    RemoveAt(pointers, 0);
    EXPECT_EQ(pointers.size(), 1u);
    EXPECT_EQ(*owned, 7);
}

TEST(Containers, ResetFolderPath) {
    std::vector<String> path{String("/"), String("music")};
    EXPECT_EQ(ResetFolderPath(path), 0);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], String("/"));
}
