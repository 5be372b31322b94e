#pragma once

#include <cstddef>

// Hands the allocator's free memory back to the system: after a burst of
// short-lived objects (a flood of stanzas, say) the allocator keeps the pages
// they freed, and the process would stay at its peak size.
void ReleaseFreeHeap();

// The bytes the allocator holds free in its heaps, handed back or not.
std::size_t FreeHeapBytes();
