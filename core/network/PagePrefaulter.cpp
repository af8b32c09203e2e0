#include "core/network/PagePrefaulter.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Below this a buffer's pages are few enough for the writer to fault them in itself.
constexpr long long minimumBytes = 8ll << 20;
// Steps of a few megabytes: the writer soon finds its pages ready, and stop() waits little.
constexpr long long stepBytes = 8ll << 20;
// On virtual machines one thread provides fresh memory slower than loopback fills it.
constexpr int threadCount = 2;

} // namespace

void adviseHugePages(char* begin, long long size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr long long huge = 2ll << 20;
    if (size < 4 * huge)
        return;
    const long long from = (reinterpret_cast<long long>(begin) + huge - 1) & ~(huge - 1);
    const long long to = (reinterpret_cast<long long>(begin) + size) & ~(huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_HUGEPAGE);
#else
    (void)begin;
    (void)size;
#endif
}

long long announcedBodyRoom(long long needed, long long announced, long long capacity)
{
    constexpr long long headStartBytes = 4ll << 20;
    if (capacity >= announced)
        return capacity;
    // The whole length at once past half the head start: one move, then no copies (a copy
    // would hold the bytes twice, and growing by doubling copies under sanitizers).
    return std::max(capacity, needed <= headStartBytes / 2 ? std::min(announced, headStartBytes) : announced);
}

PagePrefaulter::~PagePrefaulter()
{
    stop();
}

void PagePrefaulter::start(char* begin, long long size, long long allowedBytes)
{
    stop();
#ifdef __linux__
    if (size < minimumBytes)
        return;
    const long long page = sysconf(_SC_PAGESIZE);
    first = (reinterpret_cast<long long>(begin) + page - 1) / page * page;
    end = (reinterpret_cast<long long>(begin) + size) / page * page;
    offset = first - reinterpret_cast<long long>(begin);
    if (end <= first)
        return;
    stopping = false;
    nextStep = 0;
    allowed = allowedBytes;
    try {
        for (int i = 0; i < threadCount; ++i)
            workers.emplace_back(&PagePrefaulter::run, this);
    } catch (const std::system_error&) {
        // No thread to spare: the writer faults its pages in itself.
    }
#else
    (void)begin;
    (void)size;
    (void)allowedBytes;
#endif
}

void PagePrefaulter::stop()
{
    stopping = true;
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

long long PagePrefaulter::readyBytes() const
{
    if (workers.empty())
        return 0;
    const long long claimed = nextStep.load();
    // Every thread has claimed a step past the end once the run is through.
    if (claimed >= (end - first + stepBytes - 1) / stepBytes + threadCount)
        return std::numeric_limits<long long>::max();
    const long long started = claimed - threadCount;
    return started > 0 ? offset + started * stepBytes : 0;
}

void PagePrefaulter::run()
{
#ifdef __linux__
    while (!stopping) {
        const long long at = first + nextStep.fetch_add(1) * stepBytes;
        if (at >= end)
            return;
        // Waits for the writer to let the run this far; the step is a few milliseconds of
        // network data, so a short nap costs nothing.
        while (!stopping && at + std::min(stepBytes, end - at) - first + offset >
                                allowed.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (stopping)
            return;
        // A write-populate faults pages in without changing a byte, so it is safe while the
        // writer fills the same range; a kernel without it just ends the run.
        if (madvise(reinterpret_cast<void*>(at), size_t(std::min(stepBytes, end - at)),
                    MADV_POPULATE_WRITE) != 0)
            return;
    }
#endif
}
