#pragma once
// Sees the blocks the heap hands out while a test watches: the largest one, and how many reach a
// size. Include it in one source of a test program only: it replaces the allocator's entry
// points of that program (in the sanitizer build it installs the sanitizer's own hook instead,
// as the sanitizer owns the heap there).

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace skerrow::test::heap {

inline std::atomic<bool> watching{false};
inline std::atomic<size_t> largest{0};
inline std::atomic<size_t> atLeast{SIZE_MAX};
inline std::atomic<int> large{0};

inline void seen(size_t n) {
    if (!watching.load(std::memory_order_relaxed)) return;
    if (n >= atLeast.load(std::memory_order_relaxed)) ++large;
    size_t was = largest.load();
    while (n > was && !largest.compare_exchange_weak(was, n)) {
    }
}

// The figures start afresh; `threshold` is the size counted in `large`.
inline void watch(size_t threshold = SIZE_MAX) {
    largest = 0;
    large = 0;
    atLeast = threshold;
    watching = true;
}
inline void stop() { watching = false; }

}  // namespace skerrow::test::heap

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own allocation hook (the compiler ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace skerrow::test::heap {
inline void onMalloc(const volatile void*, size_t n) { seen(n); }
inline void onFree(const volatile void*) {}
[[maybe_unused]] inline const int hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace skerrow::test::heap
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    skerrow::test::heap::seen(n);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
    skerrow::test::heap::seen(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
    skerrow::test::heap::seen(n);
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    skerrow::test::heap::seen(n);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
