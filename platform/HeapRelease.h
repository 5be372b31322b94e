#pragma once

#include <cstddef>

// Hands the allocator's free memory back to the system: after a burst of
// short-lived objects (a flood of stanzas, say) the allocator keeps the pages
// they freed, and the process would stay at its peak size.
void ReleaseFreeHeap();

// The bytes the allocator holds free in its heaps, handed back or not.
std::size_t FreeHeapBytes();

// Keeps the allocator's trim threshold where it starts: left to itself, it
// raises that threshold (and the size from which a block gets pages of its
// own) to twice the largest such block given back, after which every heap,
// other threads' included, keeps up to that much free for good: one large
// stanza read left megabytes behind that no release could hand back.
void KeepHeapTrimThreshold();
