// The digest table behind the link resolver and the ordered maps: keys found after any erase
// (runs that share a home slot and wrap past the end), and ordered maps that keep insertion order
// and find every key through removals and growth.

#include "utils/digest_table.h"
#include "utils/ordered_map.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(DigestTable, ErasingKeepsEveryOtherKeyFindable) {
    // Keys whose digests share a home slot and runs that wrap past the table's end.
    for (const quint32 home : {0u, 5u, 15u}) {
        SCOPED_TRACE(home);
        DigestTable table;
        std::vector<quint32> digests;
        for (quint32 i = 0; i < 7; ++i) digests.push_back(home + 16 * i + (i % 2));
        for (std::size_t i = 0; i < digests.size(); ++i)
            table.assign(digests[i], [&](std::int32_t p) { return p == std::int32_t(i); }, std::int32_t(i));
        for (std::size_t gone = 0; gone < digests.size(); ++gone) {
            table.erase(digests[gone], std::int32_t(gone));
            for (std::size_t i = 0; i < digests.size(); ++i) {
                const auto found = table.find(digests[i], [&](std::int32_t p) { return p == std::int32_t(i); });
                EXPECT_EQ(found, i <= gone ? -1 : std::int32_t(i)) << "key " << i << " after erasing " << gone;
            }
        }
    }
}

TEST(OrderedMapIndex, FindsEveryKeyInOrderThroughGrowthAndRemovals) {
    OrderedMap<int> map;
    for (int i = 0; i < 1000; ++i) map[QStringLiteral("k%1").arg(i)] = i;
    map.insert(QStringLiteral("k5"), -5);  // in place: keeps its position
    EXPECT_EQ(map.size(), 1000);
    EXPECT_EQ(map.removeIf([](const QString&, int v) { return v % 3 == 0; }), 334);
    EXPECT_TRUE(map.remove(QStringLiteral("k1")));
    EXPECT_FALSE(map.remove(QStringLiteral("k1")));
    int expectedNext = 2;
    for (const auto& [key, value] : map) {
        while (expectedNext % 3 == 0 && expectedNext != 5) ++expectedNext;
        EXPECT_EQ(key, QStringLiteral("k%1").arg(expectedNext));
        ++expectedNext;
    }
    for (int i = 0; i < 1000; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        const bool kept = i != 1 && (i % 3 != 0 || i == 5);
        ASSERT_EQ(map.contains(key), kept) << i;
        if (kept) {
            EXPECT_EQ(*map.find(key), i == 5 ? -5 : i);
        }
    }
    EXPECT_EQ(map.find(QStringLiteral("k1000")), nullptr);
    map.clear();
    EXPECT_FALSE(map.contains(QStringLiteral("k2")));
    map[QStringLiteral("again")] = 1;
    EXPECT_EQ(map.value(QStringLiteral("again")), 1);
}
