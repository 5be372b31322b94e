#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Files.h"
#include "foundation/String.h"

// The history folder's day files by contact: the folder is listed once and
// then kept up to date by the appends that make new files and the purge
// that deletes old ones, so that opening a chat does not list a folder that
// holds a file per contact and day (thousands of senders would make every
// new chat cost a walk over all their files). The folder is listed again
// whenever its stamp shows a change these calls did not make. GUI thread
// only.
class HistoryFolderIndex {
  public:
    // The names of the files of the contact whose safe file name is prefix
    // ("<prefix>_YYYY-MM-DD.txt"), oldest first; false when the folder
    // cannot be listed.
    bool filesOf(const String& folder, const String& prefix, std::vector<String>& names);
    // A line was appended to the file name of folder, which may be new.
    void written(const String& folder, const String& name);
    // The files of the contact whose safe file name is prefix were deleted.
    void removed(const String& folder, const String& prefix);
    // Files may have gone: the next lookup lists the folder.
    void forget();

    // How many times the folder was listed.
    int listings() const { return listings_; }

    // The one index of the process.
    static HistoryFolderIndex& instance();

  private:
    bool relist(const String& folder);

    String folder_;
    bool listed_ = false;
    int listings_ = 0;
    FolderStamp stamp_;
    // By contact prefix, its files' names in String order (oldest first).
    std::unordered_map<std::u16string, std::vector<String>> files_;
};
