#pragma once

#include <type_traits>
#include <utility>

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

// A callable that Qt carries to another thread: connect() and invokeMethod()
// copy it into a slot object on the posting thread and call it, and free it,
// on whichever thread the receiver lives. Every copy releases once built and
// every call or destruction acquires that before it touches the captures, so
// what the captures hold needs no other annotation. Each call also releases,
// under a second key, what it did to the captures, which the destruction
// acquires (with all the destroying thread does after it): two calls stay
// unordered, so a race between them is still seen. Data outside the
// captures, a queued signal's arguments and a blocking call's return value
// are not ordered by it: they need their own handOffRelease/handOffAcquire.
template <typename Call>
class HandedOff {
    Call m_call;
    char m_callsDone = 0;  // only its address is used: the calls' key

    struct CallScope {
        explicit CallScope(HandedOff* self) : done(&self->m_callsDone) { handOffAcquire(self); }
        ~CallScope() { handOffRelease(done); }
        const char* done;
    };

    // Qt copies and moves a callable before its first call, so a copy
    // orders only with the construction: calls stay apart from it too.
    static const HandedOff& acquired(const HandedOff& other)
    {
        handOffAcquire(&other);
        return other;
    }

public:
    explicit HandedOff(Call call) : m_call(std::move(call)) { handOffRelease(this); }
    HandedOff(const HandedOff& other) : m_call(acquired(other).m_call) { handOffRelease(this); }
    HandedOff(HandedOff&& other) : m_call(std::move(const_cast<HandedOff&>(acquired(other)).m_call))
    {
        handOffRelease(this);
    }
    HandedOff& operator=(const HandedOff&) = delete;
    ~HandedOff()
    {
        handOffAcquire(this);
        handOffAcquire(&m_callsDone);
    }

    // Deduced from the call, so that Qt can count the arguments it takes.
    template <typename... Args>
    auto operator()(Args&&... args) -> decltype(m_call(std::forward<Args>(args)...))
    {
        const CallScope scope(this);
        return m_call(std::forward<Args>(args)...);
    }
};

template <typename Call>
HandedOff<std::decay_t<Call>> handedOff(Call&& call)
{
    return HandedOff<std::decay_t<Call>>(std::forward<Call>(call));
}
