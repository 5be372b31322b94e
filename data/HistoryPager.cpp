#include "data/HistoryPager.h"

#include <algorithm>

#include "data/HistoryFolderIndex.h"
#include "data/Settings.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"

bool HistoryPager::open(const String& jid, DateTime now) {
    if (!settings.historyEnable) {
        return false;
    }
    folder_ = HistoryFolder();
    std::vector<String> names;
    const String prefix = SafeFileName(jid);
    if (!HistoryFolderIndex::instance().filesOf(folder_, prefix, names)) {
        return false;
    }
    names_.clear();
    sizes_.clear();
    olderBytes_ = 0;
    for (const String& name : names) {
        // One that cannot be read says so when its turn comes.
        const int64_t size = std::max<int64_t>(FileLength(folder_ + name), 0);
        names_.push_back(name);
        sizes_.push_back(size);
        olderBytes_ += size;
    }
    current_ = static_cast<int>(names_.size());
    reading_ = false;
    failed_ = false;
    reader_.Close();
    today_ = now.FormatDate();
    showTime_ = settings.showMessageTime;
    return true;
}

bool HistoryPager::next(int most, int64_t maxUnits, std::vector<HistoryMessage>& piece) {
    piece.clear();
    if (failed_) {
        return false;
    }
    std::vector<String> lines;  // newest first
    int64_t units = 0;
    String line;
    while (static_cast<int>(lines.size()) < most && (lines.empty() || units < maxUnits)) {
        if (!reading_) {
            if (current_ == 0) {
                break;
            }
            --current_;
            olderBytes_ -= sizes_[static_cast<size_t>(current_)];
            if (reader_.Open(folder_ + names_[static_cast<size_t>(current_)]) != 0) {
                failed_ = true;
                break;
            }
            reading_ = true;
        }
        if (!reader_.ReadLine(line)) {
            reading_ = false;
            reader_.Close();
        } else if (!line.isEmpty()) {
            units += line.length();
            lines.push_back(line);
        }
    }
    piece.reserve(lines.size());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        piece.push_back(ParseHistoryLine(*it, today_, showTime_));
    }
    return !failed_ || !piece.empty();
}

int64_t HistoryPager::remainingBytes() const {
    return olderBytes_ + (reading_ ? reader_.Unread() : 0);
}

String HistoryPager::oldestDay() const {
    if (names_.empty()) {
        return String();
    }
    const String& oldest = names_.front();
    return oldest.substring(oldest.length() - DatedSuffixLength + 1, oldest.length() - 4);
}
