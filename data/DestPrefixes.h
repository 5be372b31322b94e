#pragma once

#include <map>

#include "foundation/String.h"

// Telephone number prefixes with the destination (country or network) each
// reaches, from "dest.txt": lines "prefix<TAB>name", prefixes in digits. The
// process-wide table is loaded on first use and kept for the run. GUI thread
// only.
class DestPrefixTable {
  public:
    // Reads the table from a file; a missing file leaves it empty.
    void load(const String& path);
    // Adds one "prefix<TAB>name" line, both sides trimmed of blanks; a line
    // without TAB or with an empty side is ignored, and a later line for a
    // prefix replaces an earlier one.
    void addLine(const String& line);

    // The longest leading part of number that is a prefix of the table; "".
    String longestPrefix(const String& number) const;
    // The name stored for exactly that prefix; "".
    String name(const String& prefix) const;
    int size() const { return static_cast<int>(names_.size()); }

  private:
    std::map<String, String> names_;
};

// The process-wide table over the delivered "dest.txt".
void LoadDestPrefixes();
String LongestDestPrefix(const String& number);
String DestPrefixName(const String& prefix);
