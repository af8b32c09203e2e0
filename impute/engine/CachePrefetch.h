#pragma once

// Asks for the cache line holding address ahead of its use. GCC drops
// __builtin_prefetch where its dead-code pass finds nothing else in the loop
// or function depending on it (seen with GCC 12 at -O1 and above), so on x86
// the instruction is written out.
inline void prefetchLine(const void* address)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}
