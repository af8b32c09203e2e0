#include "impute/engine/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FREED_MEMORY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_MEMORY_TEST_SANITIZED 1
#endif
#endif

#ifndef FREED_MEMORY_TEST_SANITIZED
namespace {
long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * 4;
}
}  // namespace
#endif

// Blocks freed below a live one stay resident until they are handed back:
// the passes free their stores in the middle of the heap.
TEST(FreedMemory, FreedBlocksLeaveTheResidentSet)
{
#ifdef FREED_MEMORY_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pools";
#else
    const long baseline = residentKiB();
    std::vector<char*> blocks;
    for (int i = 0; i < 4096; ++i) {
        char* p = static_cast<char*>(malloc(16 << 10));  // below the mmap threshold
        memset(p, 1, 16 << 10);
        blocks.push_back(p);
    }
    char* pin = static_cast<char*>(malloc(64));
    memset(pin, 1, 64);
    for (char* p : blocks)
        free(p);
    const long before = residentKiB();
    returnFreedMemory();
    const long after = residentKiB();
    free(pin);
    ASSERT_GT(before - baseline, 16 << 10) << "the freed blocks were never resident";
    EXPECT_LT(after - baseline, (before - baseline) / 4)
        << "resident " << baseline << " KiB at first, " << before << " before, " << after << " after";
#endif
}
