// Hashing a long text takes no copy of it whole: the largest block the heap hands out while
// sha256HexOfText runs, seen by this program's own allocator hook. A note's save hashes its
// whole draft this way (a board card of 50 MB made it a 150 MB copy of UTF-8 bytes).

#include "utils/encoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QString>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own allocation hook (the compiler ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_memalign(size_t, size_t);
}
#endif

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void seen(size_t n) {
    if (!watching.load(std::memory_order_relaxed)) return;
    size_t was = largest.load();
    while (n > was && !largest.compare_exchange_weak(was, n)) {
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns the heap: its own hook sees each block it hands out.
namespace {
void onMalloc(const volatile void*, size_t n) { seen(n); }
void onFree(const volatile void*) {}
[[maybe_unused]] const int hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace
#else
extern "C" {
void* malloc(size_t n) {
    seen(n);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
    seen(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
    seen(n);
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    seen(n);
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

namespace skerrow {
namespace {

TEST(TextHashHeap, ALongTextIsHashedWithoutACopyOfItWhole) {
    const QString text = QString::fromUtf8("\xE6\xB5\xB7 harbour log ").repeated(1 << 20);  // 14 M characters
    const QString expected = sha256Hex(text.toUtf8());
    largest = 0;
    watching = true;
    const QString hash = sha256HexOfText(text);
    watching = false;
    EXPECT_EQ(hash, expected);
    EXPECT_LT(largest.load(), size_t(1) << 20) << "a block of " << largest.load() << " bytes for a text of "
                                                << text.size() << " characters";
}

// A sealed note's text is written as bytes of its length (toUtf8 held three bytes a character:
// 200 MB for the 67 MB of a note holding a 50 MB board card).
TEST(TextHashHeap, AnAsciiTextBecomesBytesOfItsLength) {
    const QString text = QStringLiteral("{\"v\":1,\"ct\":\"QUJD+/==\"} ").repeated(1 << 18);  // 6.5 M characters
    largest = 0;
    watching = true;
    const QByteArray bytes = utf8Bytes(text);
    watching = false;
    EXPECT_EQ(bytes, text.toUtf8());
    EXPECT_LT(largest.load(), size_t(text.size()) + 4096) << "a block of " << largest.load() << " bytes for a text of "
                                                            << text.size() << " characters";
}

}  // namespace
}  // namespace skerrow
