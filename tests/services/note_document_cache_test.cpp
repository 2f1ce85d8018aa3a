#include "services/notes/note_document_cache.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A document whose text is about the given number of bytes.
json::Object docOf(int bytes) {
    json::Object doc;
    doc["text"] = json::str(QString(bytes, QLatin1Char('x')));
    return doc;
}

constexpr int kBig = int(NoteDocumentCache::kMaxBytes / 4) - 100;  // four fit, a fifth does not

}  // namespace

// The cache holds a bound of bytes, whatever the number of notes read: the least recently
// put go first, protected ones (a pending save's document) stay, the newest is always kept.
TEST(NoteDocumentCache, HoldsABoundOfBytesDroppingTheOldestFirst) {
    NoteDocumentCache cache;
    cache.putProtected(QStringLiteral("pending"), docOf(kBig), 0);
    for (int i = 0; i < 10; ++i) cache.put(QStringLiteral("n%1").arg(i), docOf(kBig), 1 + i);
    EXPECT_LE(cache.bytes(), NoteDocumentCache::kMaxBytes);
    EXPECT_TRUE(cache.contains(QStringLiteral("pending")));
    EXPECT_TRUE(cache.contains(QStringLiteral("n9")));
    EXPECT_TRUE(cache.contains(QStringLiteral("n8")));
    EXPECT_FALSE(cache.contains(QStringLiteral("n0")));
    EXPECT_EQ(cache.size(), 4);  // the protected one and the three newest
    // Putting a note again makes it the newest; its old size is not counted twice.
    cache.put(QStringLiteral("n7"), docOf(kBig), 20);
    cache.put(QStringLiteral("n10"), docOf(kBig), 21);
    EXPECT_TRUE(cache.contains(QStringLiteral("n7")));
    EXPECT_FALSE(cache.contains(QStringLiteral("n8")));
    EXPECT_LE(cache.bytes(), NoteDocumentCache::kMaxBytes);

    // A lone document larger than the bound is kept until the next put.
    cache.clearAll();
    EXPECT_EQ(cache.bytes(), 0);
    cache.put(QStringLiteral("huge"), docOf(int(NoteDocumentCache::kMaxBytes) + 10), 30);
    EXPECT_TRUE(cache.fresh(QStringLiteral("huge"), 31).has_value());
}

// Entries past their time to live are dropped at the next put, not only when read again: the
// notes a rebuild or a search read once do not stay behind.
TEST(NoteDocumentCache, ExpiredEntriesGoAtTheNextPut) {
    NoteDocumentCache cache;
    for (int i = 0; i < 50; ++i) cache.put(QStringLiteral("n%1").arg(i), docOf(1000), 0);
    cache.putProtected(QStringLiteral("pending"), docOf(1000), 0);
    ASSERT_EQ(cache.size(), 51);
    const qint64 held = cache.bytes();
    EXPECT_GE(held, 51 * 1000);
    cache.put(QStringLiteral("late"), docOf(1000), NoteDocumentCache::kTtlMs + 1);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(cache.contains(QStringLiteral("pending")));
    EXPECT_TRUE(cache.contains(QStringLiteral("late")));
    EXPECT_LT(cache.bytes(), held / 10);
    EXPECT_EQ(cache.clearUnprotected(), 2);
    EXPECT_EQ(cache.size(), 1);
    cache.unprotect(QStringLiteral("pending"));
    cache.remove(QStringLiteral("pending"));
    EXPECT_EQ(cache.bytes(), 0);
}
