#pragma once

// The refusals of a flood, told to the user once with their count rather
// than once each: the first refusal since the last telling asks for one,
// and the telling reads the count so far. GUI thread.
class RefusalTally {
  public:
    // Counts a refusal; true when a telling is to be asked for.
    bool add() {
        ++count_;
        const bool ask = !asked_;
        asked_ = true;
        return ask;
    }
    // The refusals so far; the next one asks for a telling again.
    int tell() {
        asked_ = false;
        return count_;
    }
    int count() const { return count_; }

  private:
    int count_ = 0;
    bool asked_ = false;
};
