#include "data/HistoryFolderIndex.h"

#include <algorithm>

#include "data/ChatHistory.h"
#include "foundation/GuiThread.h"

namespace {

// "_" + YYYY-MM-DD + ".txt" after the contact's safe JID.
constexpr int DatedSuffixLength = 15;

// The contact prefix of a day file's name; false for any other name.
bool PrefixOf(const String& name, String& prefix) {
    const int cut = name.length() - DatedSuffixLength;
    if (cut < 1 || name.charAt(cut) != u'_' || !name.endsWith(".txt") ||
        !IsIsoDate(name.substring(cut + 1))) {
        return false;
    }
    prefix = name.substring(0, cut);
    return true;
}

}  // namespace

HistoryFolderIndex& HistoryFolderIndex::instance() {
    static HistoryFolderIndex index;
    return index;
}

bool HistoryFolderIndex::relist(const String& folder) {
    listed_ = false;
    files_.clear();
    folder_ = folder;
    // The stamp is read before the listing: a change between the two lists
    // the folder again at the next lookup rather than going unseen.
    std::vector<String> names;
    ++listings_;
    if (!ReadFolderStamp(folder, stamp_) || ListDirectory(folder, names) != 0) {
        return false;
    }
    String prefix;
    for (const String& name : names) {
        if (PrefixOf(name, prefix)) {
            files_[prefix.units()].push_back(name);
        }
    }
    listed_ = true;
    return true;
}

bool HistoryFolderIndex::filesOf(const String& folder, const String& prefix,
                                 std::vector<String>& names) {
    AssertGuiThread();
    names.clear();
    FolderStamp now;
    if (!listed_ || folder != folder_ || !ReadFolderStamp(folder, now) || !(now == stamp_)) {
        if (!relist(folder)) {
            return false;
        }
    }
    auto it = files_.find(prefix.units());
    if (it != files_.end()) {
        names = it->second;
    }
    return true;
}

void HistoryFolderIndex::written(const String& folder, const String& name) {
    AssertGuiThread();
    String prefix;
    if (!listed_ || folder != folder_ || !PrefixOf(name, prefix)) {
        return;
    }
    std::vector<String>& names = files_[prefix.units()];
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name) {
        return;
    }
    // A new file changed the folder's stamp: the index holds the change.
    names.insert(at, name);
    if (!ReadFolderStamp(folder, stamp_)) {
        listed_ = false;
    }
}

void HistoryFolderIndex::removed(const String& folder, const String& prefix) {
    AssertGuiThread();
    if (!listed_ || folder != folder_) {
        return;
    }
    // The deletions changed the folder's stamp: the index holds the change.
    files_.erase(prefix.units());
    if (!ReadFolderStamp(folder, stamp_)) {
        listed_ = false;
    }
}

void HistoryFolderIndex::forget() {
    listed_ = false;
    files_.clear();
}
