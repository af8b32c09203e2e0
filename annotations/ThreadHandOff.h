#pragma once

// Debian's Qt is not built with ThreadSanitizer, so the ordering its event
// queue gives a queued signal or invokeMethod is invisible to it. Where the
// project hands data to another thread that way, the posting end calls
// handOffRelease(key) before it posts and the receiving end handOffAcquire(key)
// on arrival, with the same key; TSan then sees the order. Empty elsewhere.

#if defined(__SANITIZE_THREAD__)
#define THREAD_HANDOFF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREAD_HANDOFF_TSAN 1
#endif
#endif

#ifdef THREAD_HANDOFF_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

inline void handOffRelease(const void* key) { __tsan_release(const_cast<void*>(key)); }
inline void handOffAcquire(const void* key) { __tsan_acquire(const_cast<void*>(key)); }
#else
inline void handOffRelease(const void*) {}
inline void handOffAcquire(const void*) {}
#endif
