#pragma once

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

// Makes the pages of a fresh buffer resident on threads of their own, front to back, so that the
// thread filling the buffer does not stop at every page for the kernel to provide it. The
// contents are left as they are. stop() (also run by the destructor) returns once the threads
// have ended, which is at most one step later; the buffer must outlive them.
// Asks for huge pages over the whole 2 MiB pages inside [begin, begin + size): touching a fresh
// gigabyte page by page costs a fault per 4 KiB, which on virtual machines takes longer than
// a transfer over loopback; huge pages cut the faults by 512. Small buffers are left alone.
void adviseHugePages(char* begin, long long size);

// How far ahead of the bytes received a buffer's pages are made resident: a fixed window, so
// that a length announced but never sent costs at most this beyond what came.
constexpr long long prefaultWindowBytes = 32ll << 20;

// The room to hold for a body announced as `announced` bytes once `needed` of them have come
// and `capacity` is held: a head start at first, the announced length once half of that has
// come; `capacity` itself when it still suffices. Room is only address space: what becomes
// resident is the bytes received and the prefault window ahead of them, so a length that lies
// costs about what was sent.
long long announcedBodyRoom(long long needed, long long announced, long long capacity);

class PagePrefaulter {
public:
    PagePrefaulter() = default;
    ~PagePrefaulter();
    PagePrefaulter(const PagePrefaulter&) = delete;
    PagePrefaulter& operator=(const PagePrefaulter&) = delete;

    // Stops any previous run, then starts on bytes [begin, begin + size) unless they are few.
    // The run goes no further than allowedBytes from begin, or than allowUpTo() lets it later.
    void start(char* begin, long long size,
               long long allowedBytes = std::numeric_limits<long long>::max());
    void stop();
    // Lets the run fault in pages up to this many bytes from begin, and no further: a buffer
    // sized for what a server announced is made resident only a little ahead of the data.
    void allowUpTo(long long bytes) { allowed.store(bytes, std::memory_order_relaxed); }
    // How far from begin the pages are resident, roughly (steps under way count as not yet);
    // the largest value once all are, 0 when not running.
    long long readyBytes() const;

private:
    void run();

    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};
    std::atomic<long long> nextStep{0};
    std::atomic<long long> allowed{0};
    long long first = 0;
    long long end = 0;
    long long offset = 0; // of first from begin
};
