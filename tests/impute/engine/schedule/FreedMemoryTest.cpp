#include "impute/engine/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// A sanitizer's allocator keeps its own pools, so what this test measures
// does not exist there: such builds leave the test out rather than skip it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FREED_MEMORY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FREED_MEMORY_TEST_SANITIZED 1
#endif
#endif

#ifndef FREED_MEMORY_TEST_SANITIZED
namespace {
// Writes every page through a volatile pointer, so the writes stay.
char* touched(void* block, size_t size)
{
    volatile char* bytes = static_cast<volatile char*>(block);
    for (size_t i = 0; i < size; i += 4096)
        bytes[i] = 1;
    return static_cast<char*>(block);
}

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

// A large block freed in the middle of the heap leaves the resident set at
// once, even after a larger block was freed, which would otherwise have
// raised the mapping threshold above it.
TEST(FreedMemory, LargeBlocksLeaveTheResidentSetWhenFreed)
{
    returnLargeBlocksOnFree();
    const size_t larger = size_t(16) << 20;
    const size_t large = size_t(4) << 20;
    free(touched(malloc(larger), larger));

    const long baseline = residentKiB();
    char* block = touched(malloc(large), large);
    char* pin = touched(malloc(64), 64);  // keeps the block off the heap's top
    const long before = residentKiB();
    free(block);
    const long after = residentKiB();
    free(pin);
    ASSERT_GT(before - baseline, 3 << 10) << "the block was never resident";
    EXPECT_LT(after - baseline, (before - baseline) / 4)
        << "resident " << baseline << " KiB at first, " << before << " before, " << after << " after";
}
#endif
