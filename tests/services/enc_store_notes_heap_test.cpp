// A long note is read and written through its bytes: the largest block the heap hands out while
// its file is read into its document or its document sealed into its file, seen by this
// program's own allocator hook. Reading a note holding a 50 MB board card made a text of its
// 67 MB file and of its ciphertext (140 MB each) and a UTF-8 copy of the file again.

#include "enc_store_fixture.h"

#include "heap_watch.h"
#include "long_text.h"
#include "models/primary_note_document.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using heap::largest;

// Short of a power of two: the writer's bytes, grown in place, stay under two bytes a character.
constexpr int kLength = 7 * 1024 * 1024;

class StoreNotesHeapTest : public StoreTest {};

TEST_F(StoreNotesHeapTest, ALongNoteIsReadAndWrittenThroughItsBytes) {
    const QString vault = freshVaultCopy();
    const std::shared_ptr<EncryptedRepo> repo = openVault(vault);
    const QString id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("T"))).id;
    json::Object doc = primaryDocumentSkeleton(id, QStringLiteral("T"), QStringLiteral("note"), 1, QStringLiteral("b"));
    doc["pad"] = json::str(test::harbourLog(kLength));

    heap::watch();
    run(repo->writePrimaryJson(id, doc));
    heap::stop();
    const qint64 fileSize = QFileInfo(vault + QStringLiteral("/notes/") + id + QStringLiteral(".json.enc")).size();
    EXPECT_LT(largest.load(), size_t(2) * kLength)
        << "writing: a block of " << largest.load() << " bytes for a text of " << kLength << " characters (a file of "
        << fileSize << " bytes)";

    heap::watch();
    const std::optional<json::Object> read = run(repo->readPrimaryJson(id));
    heap::stop();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, doc);
    // No text (two bytes a character) of the file, nor of its ciphertext or the document.
    EXPECT_LT(largest.load(), size_t(2) * size_t(fileSize))
        << "reading: a block of " << largest.load() << " bytes for a text of " << kLength << " characters (a file of "
        << fileSize << " bytes)";
}

}  // namespace
}  // namespace skerrow::test
