// Hashing a long text takes no copy of it whole: the largest block the heap hands out while
// sha256HexOfText runs, seen by this program's own allocator hook. A note's save hashes its
// whole draft this way (a board card of 50 MB made it a 150 MB copy of UTF-8 bytes).

#include "heap_watch.h"
#include "utils/encoding.h"

#include <gtest/gtest.h>
#include <QString>

namespace skerrow {
namespace {

using test::heap::largest;

TEST(TextHashHeap, ALongTextIsHashedWithoutACopyOfItWhole) {
    const QString text = QString::fromUtf8("\xE6\xB5\xB7 harbour log ").repeated(1 << 20);  // 14 M characters
    const QString expected = sha256Hex(text.toUtf8());
    test::heap::watch();
    const QString hash = sha256HexOfText(text);
    test::heap::stop();
    EXPECT_EQ(hash, expected);
    EXPECT_LT(largest.load(), size_t(1) << 20) << "a block of " << largest.load() << " bytes for a text of "
                                                << text.size() << " characters";
}

// A sealed note's text is written as bytes of its length (toUtf8 held three bytes a character:
// 200 MB for the 67 MB of a note holding a 50 MB board card).
TEST(TextHashHeap, AnAsciiTextBecomesBytesOfItsLength) {
    const QString text = QStringLiteral("{\"v\":1,\"ct\":\"QUJD+/==\"} ").repeated(1 << 18);  // 6.5 M characters
    test::heap::watch();
    const QByteArray bytes = utf8Bytes(text);
    test::heap::stop();
    EXPECT_EQ(bytes, text.toUtf8());
    EXPECT_LT(largest.load(), size_t(text.size()) + 4096) << "a block of " << largest.load() << " bytes for a text of "
                                                            << text.size() << " characters";
}

}  // namespace
}  // namespace skerrow
