#pragma once

// Hand-overs between threads through Qt's event queues, made visible to the thread sanitizer.
//
// An object built on one thread and posted to another (an event, a queued functor) is handed
// over under a lock inside Qt's own library. Qt is not built with the sanitizer, so it sees the
// writes of the sending thread and the reads of the receiving one without that lock between
// them. The sender marks the object once it is complete (kvHandOver) and the receiver before it
// looks at it (kvTakeOver): the order of exactly that hand-over is then known, nothing else.
// Without the thread sanitizer both do nothing.

#if defined(__SANITIZE_THREAD__)
#define KV_TSAN_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_TSAN_HANDOVER 1
#endif
#endif

#ifdef KV_TSAN_HANDOVER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

inline void kvHandOver(const void* object)
{
#ifdef KV_TSAN_HANDOVER
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

inline void kvTakeOver(const void* object)
{
#ifdef KV_TSAN_HANDOVER
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}
