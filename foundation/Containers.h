#pragma once

#include <map>
#include <vector>

#include "foundation/String.h"

// Small helpers over the ordered maps and vectors used everywhere.

// The keys of a map, in key order.
template <typename K, typename V, typename C>
std::vector<K> MapKeys(const std::map<K, V, C>& map) {
    std::vector<K> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

template <typename K, typename V, typename C>
bool MapContains(const std::map<K, V, C>& map, const K& key) {
    return map.find(key) != map.end();
}

// Inserts before index; index == size appends.
template <typename T>
void InsertAt(std::vector<T>& list, const T& value, int index) {
    list.insert(list.begin() + index, value);
}

// Removes the element at index. A list of pointers does not delete the
// pointed-to objects.
template <typename T>
void RemoveAt(std::vector<T>& list, int index) {
    list.erase(list.begin() + index);
}

// Empties a folder path stack and pushes the root folder.
inline int ResetFolderPath(std::vector<String>& path) {
    path.clear();
    path.push_back(String("/"));
    return 0;
}
