#include "platform/HeapRelease.h"

#include <malloc.h>

void ReleaseFreeHeap() {
    malloc_trim(0);
}

std::size_t FreeHeapBytes() {
    return mallinfo2().fordblks;
}
