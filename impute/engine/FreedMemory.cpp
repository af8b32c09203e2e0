#include "impute/engine/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

void returnLargeBlocksOnFree()
{
#ifdef __GLIBC__
    // 1 MiB: far above the small blocks the samplers and graph builds
    // allocate per level, which would pay a mapping and its page faults
    // each, and far below the stores that make up the peak. A fixed value
    // also keeps the threshold from rising.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void shareOneHeapAcrossThreads()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

void returnFreedPages()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
