// A board block is written out of the editor with one copy of its board, however long its
// cards: the blocks at least as large as the long card's text that the heap hands out while
// the block is written, seen by this program's own allocator hook. Every save and draft of the
// note writes the block this way (a card of 50 MB of text made each spare copy 50 MB more).

#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/canvas_kind.h"
#include "core/editor/model/nodes.h"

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
std::atomic<size_t> atLeast{0};
std::atomic<int> large{0};

void seen(size_t n) {
    if (watching.load(std::memory_order_relaxed) && n >= atLeast.load(std::memory_order_relaxed)) ++large;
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

namespace skerrow::rich {
namespace {

TEST(CanvasBlockHeap, ABoardIsWrittenWithOneCopyOfItsLongCard) {
    const int length = 8 * 1024 * 1024;
    const QString text = QStringLiteral("Harbour log. ").repeated(length / 13 + 1).left(length);
    json::Object card;
    card["id"] = "log";
    card["type"] = "text";
    card["text"] = json::str(text);
    json::Array nodes;
    nodes.push_back(std::move(card));
    CanvasMeta meta;
    meta.data.emplace();
    (*meta.data)["nodes"] = std::move(nodes);
    const kit::NodePtr node = kit::ParagraphNode::create("b", kit::AttributedText(QStringLiteral("\u200B")), meta.metadata());

    atLeast = size_t(length);
    large = 0;
    watching = true;
    const std::optional<json::Object> block = serializeNodeToBlock(*node, DocumentSideTables());
    watching = false;

    ASSERT_TRUE(block);
    const json::Object* data = CanvasMeta::dataOf(*block);
    ASSERT_TRUE(data);
    EXPECT_EQ(json::toQString(data->at("nodes").as_array().at(0).as_object().at("text").as_string()), text)
        << "the card's text is written whole";
    EXPECT_EQ(large.load(), 1) << "blocks of the card's length handed out while the block was written";
}

}  // namespace
}  // namespace skerrow::rich
