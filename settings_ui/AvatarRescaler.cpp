/*
 * Walks the avatars folder once and publishes its progress through atomics that another thread can
 * poll. The constructor prepares the thread, and start opens it or does the work in place.
 */
#include "settings_ui/AvatarRescaler.h"

#include <vector>

#include "data/AvatarStore.h"
#include "foundation/Files.h"

AvatarRescaler::AvatarRescaler(AvatarStore& store, int edge)
    : store_(store), edge_(edge), thread_([this] { run(); }) {}

AvatarRescaler::~AvatarRescaler() {
    // Set before the join, so a running loop ends after its current entry.
    cancel_ = true;
    thread_.cancel();
    thread_.join();
}

void AvatarRescaler::start() {
    if (thread_.created()) {
        thread_.open();
    } else {
        run();
    }
}

// Copies total_ so that the test and the division use one value. With 3 of 8 done it gives 300 / 8
// = 37; the wider type keeps the product from overflowing.
int AvatarRescaler::percent() const {
    int total = total_;
    return total < 1 ? -1 : static_cast<int>(static_cast<long long>(processed_) * 100 / total);
}

void AvatarRescaler::run() {
    std::vector<String> entries;
    if (ListDirectory(store_.avatarsFolder(), entries) == 0) {
        total_ = static_cast<int>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            store_.scaleOriginal(entries[i], edge_);
            processed_ = static_cast<int>(i + 1);
            if (cancel_) {
                break;
            }
        }
    }
    // Also set after a cancel or a failed listing, so a poller never waits for good.
    done_ = true;
}
