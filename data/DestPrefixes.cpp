/*
 * Fills one shared table from a text file and finds the longest stored prefix that leads a number.
 * Both lookup functions load the table first if needed, and the thread asserts stand in for a
 * lock.
 */
#include "data/DestPrefixes.h"

#include "data/TextFile.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/LineReader.h"

namespace {

DestPrefixTable table;
bool prefixesLoaded = false;

void EnsureLoaded() {
    if (!prefixesLoaded) {
        LoadDestPrefixes();
    }
}

}  // namespace

void DestPrefixTable::load(const String& path) {
    LineReader reader(1024);
    if (reader.Open(path) != 0) {
        return;
    }
    String line;
    while (reader.ReadLine(line)) {
        addLine(line);
    }
}

void DestPrefixTable::addLine(const String& line) {
    String prefix;
    String name;
    if (SplitTabLine(line, prefix, name)) {
        names_[prefix] = name;
    }
}

String DestPrefixTable::longestPrefix(const String& number) const {
    // Tries the whole number first and drops one trailing digit a time: with 49 and 4930 stored,
    // 4930123 gives 4930. An empty number skips the loop.
    for (int n = number.length(); n >= 1; --n) {
        String candidate = number.substring(0, n);
        if (names_.count(candidate) != 0) {
            return candidate;
        }
    }
    return String();
}

String DestPrefixTable::name(const String& prefix) const {
    auto found = names_.find(prefix);
    return found == names_.end() ? String() : found->second;
}

void LoadDestPrefixes() {
    AssertGuiThread();
    table = DestPrefixTable();
    table.load(AssetsFolder() + "dest.txt");
    // Set even when the file could not be opened, so later lookups use the empty table instead of
    // trying again.
    prefixesLoaded = true;
}

String LongestDestPrefix(const String& number) {
    AssertGuiThread();
    EnsureLoaded();
    return table.longestPrefix(number);
}

String DestPrefixName(const String& prefix) {
    AssertGuiThread();
    EnsureLoaded();
    return table.name(prefix);
}
