#pragma once

#include <cstdint>
#include <vector>

#include "data/ChatHistory.h"
#include "foundation/DateTime.h"
#include "foundation/ReverseLineReader.h"
#include "foundation/String.h"
#include "gui/ChatPanel.h"

// A contact's stored history read back from its newest line, a piece at a
// time, across its day files: what a chat view shows of a history of any
// size without holding it whole. Between pieces it keeps its place (the
// file it is in, open, and how far back it has read), so that every line
// comes exactly once; lines appended after a file was opened are not among
// what it gives. GUI thread only.
class HistoryPager {
  public:
    // A stored line is read back up to this many bytes, whatever it holds:
    // more than a chat view shows of a body, in any script.
    static constexpr int LineBytes = 4 * ChatPanel::ShownBodyUnits + 1024;

    // Lists the contact's files; false when history is off or the folder
    // cannot be listed.
    bool open(const String& jid, DateTime now);
    // The messages just before those given so far, oldest first, in place of
    // piece's content: up to most of them, and no more once they hold
    // maxUnits units of stored text (one at least). Empty once all are
    // given. A file that cannot be read ends the piece (failed() tells),
    // and every later one: false when that left it empty.
    bool next(int most, int64_t maxUnits, std::vector<HistoryMessage>& piece);
    // The stored bytes not read back yet (line ends and empty lines too).
    int64_t remainingBytes() const;
    // The day ("YYYY-MM-DD") of the contact's oldest file; empty when none.
    String oldestDay() const;
    // A file could not be read: nothing more comes.
    bool failed() const { return failed_; }

  private:
    String folder_;
    std::vector<String> names_;   // the contact's files, oldest first
    std::vector<int64_t> sizes_;  // their sizes when listed, 0 when unknown
    int current_ = 0;             // the file being read; names_.size() before the first
    int64_t olderBytes_ = 0;      // the sizes of the files before current_
    bool reading_ = false;        // reader_ holds current_ open
    ReverseLineReader reader_{1024, LineBytes};
    String today_;
    bool showTime_ = false;
    bool failed_ = false;
};
