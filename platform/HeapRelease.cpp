#include "platform/HeapRelease.h"

#include <malloc.h>

void ReleaseFreeHeap() {
    malloc_trim(0);
}
