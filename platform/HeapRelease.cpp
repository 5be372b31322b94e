#include "platform/HeapRelease.h"

#include <malloc.h>

void ReleaseFreeHeap() {
    malloc_trim(0);
}

std::size_t FreeHeapBytes() {
    return mallinfo2().fordblks;
}

void KeepHeapTrimThreshold() {
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
