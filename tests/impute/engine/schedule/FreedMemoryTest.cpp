#include "impute/engine/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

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

// What the main thread frees, a pool thread allocates again without new
// pages: the blocks are below the mapping threshold, so they come from a
// heap, and it must be the same one.
TEST(FreedMemory, AnotherThreadReusesWhatOneFreed)
{
    returnLargeBlocksOnFree();
    shareOneHeapAcrossThreads();
    const size_t blockSize = size_t(128) << 10;
    const int nBlocks = 64;  // 8 MiB
    std::vector<void*> blocks;
    for (int i = 0; i < nBlocks; ++i)
        blocks.push_back(touched(malloc(blockSize), blockSize));
    // Keeps the freed blocks off the heap's top; too large for any free
    // chunk older than the blocks.
    const size_t pinSize = size_t(100) << 10;
    char* pin = touched(malloc(pinSize), pinSize);
    for (void* block : blocks)
        free(block);

    const long before = residentKiB();
    long after = 0;
    std::thread([&] {
        std::vector<void*> again;
        for (int i = 0; i < nBlocks; ++i)
            again.push_back(touched(malloc(blockSize), blockSize));
        after = residentKiB();
        for (void* block : again)
            free(block);
    }).join();
    free(pin);
    EXPECT_LT(after - before, 2 << 10)
        << "resident " << before << " KiB before the thread's blocks, " << after << " with them";
}
#endif
