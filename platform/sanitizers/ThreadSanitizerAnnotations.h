#pragma once

// Happens-before markers for ThreadSanitizer. Libraries that are not instrumented
// (Qt, here) order memory between threads in code ThreadSanitizer cannot see; a
// release before handing data to such a library on one thread and an acquire where
// the data comes out on the other state that very ordering, and nothing more. In
// builds without ThreadSanitizer both compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define VANTOREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VANTOREL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace vantorel::sanitizers {

// Everything this thread did before is visible to a thread that later calls
// happensAfter(token) with the same token.
inline void happensBefore([[maybe_unused]] void* token) {
#ifdef VANTOREL_THREAD_SANITIZER
  __tsan_release(token);
#endif
}

inline void happensAfter([[maybe_unused]] void* token) {
#ifdef VANTOREL_THREAD_SANITIZER
  __tsan_acquire(token);
#endif
}

}  // namespace vantorel::sanitizers
