#pragma once

#include <atomic>

#include "foundation/GatedThread.h"

class AvatarStore;

// Makes the missing scaled copies of every original in the avatars folder for
// one edge, on a thread of its own, while the GUI thread polls the progress.
// cancel() lets the thread stop after the entry in hand; the destructor
// cancels and waits for the thread, so the counters it writes never outlive
// their owner.
class AvatarRescaler {
  public:
    AvatarRescaler(AvatarStore& store, int edge);
    ~AvatarRescaler();
    AvatarRescaler(const AvatarRescaler&) = delete;
    AvatarRescaler& operator=(const AvatarRescaler&) = delete;

    // Runs the work on the calling thread when no thread could be made.
    void start();
    void cancel() { cancel_ = true; }

    bool isDone() const { return done_; }
    int total() const { return total_; }
    int processed() const { return processed_; }
    // processed * 100 / total; -1 before the folder has been listed or when
    // it holds nothing.
    int percent() const;
    int edge() const { return edge_; }

    // The work itself, on whichever thread calls it: each ".origin" entry of
    // the folder is scaled unless its copy exists; the cancel flag is read
    // after every entry.
    void run();

  private:
    AvatarStore& store_;  // its scaleOriginal touches only files
    const int edge_;
    std::atomic<int> total_{0};        // written by the worker, read by the GUI thread
    std::atomic<int> processed_{0};    // written by the worker, read by the GUI thread
    std::atomic<bool> done_{false};    // written by the worker, read by the GUI thread
    std::atomic<bool> cancel_{false};  // written by the GUI thread, read by the worker
    GatedThread thread_;               // last: its body reads the fields above
};
