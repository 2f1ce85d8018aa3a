// A history snapshot of a long note holds no text form of it: the largest block the heap hands
// out while the snapshot is hashed and written, seen by this program's own allocator hook. A
// checkpoint after each write of a note holding a 50 MB board card held its JSON text, its sealed
// text and that text's bytes at once (about 315 MB), and its hash a copy of the document and its
// canonical text as a string of two bytes a character.

#include "../../services/note_service_fixture.h"

#include "core/history/canonical_serialization.h"
#include "core/history/note_history_service.h"
#include "heap_watch.h"
#include "services/session/note_history_hooks.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using heap::largest;

// Short of a power of two: the writer's bytes, grown in place, stay under two bytes a character.
constexpr int kLength = 7 * 1024 * 1024;

std::shared_ptr<const json::Object> longNote() {
    json::Object content;
    content["text"] = json::str(QStringLiteral("Harbour log. ").repeated(kLength / 13 + 1).left(kLength));
    json::Object block;
    block["type"] = "canvas";
    block["content"] = std::move(content);
    json::Object blocks;
    blocks["w"] = std::move(block);
    json::Object doc;
    doc["root"] = json::Array{"w"};
    doc["blocks"] = std::move(blocks);
    json::Object note;
    note["format"] = "qvnote.primary";
    note["updated_at"] = 5;
    note["doc"] = std::move(doc);
    return std::make_shared<const json::Object>(std::move(note));
}

class NoteHistoryHeapTest : public NoteServiceTest {};

TEST_F(NoteHistoryHeapTest, ALongNotesSnapshotIsWrittenFromItsBytes) {
    const QString id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("N"))).id;
    const std::shared_ptr<const json::Object> note = longNote();
    NoteHistoryService& history = noteHistory(**session_);

    heap::watch();
    ASSERT_TRUE(run(history.saveHistorySnapshot(note, id, QStringLiteral("periodic"), vault_)));
    heap::stop();

    const HistoryMeta meta = run(history.getHistory(vault_, id));
    ASSERT_EQ(meta.snapshots.size(), 1);
    const qint64 fileSize = QFileInfo(vault_ + "/history/" + id + "/" + meta.snapshots[0].filename).size();
    EXPECT_EQ(meta.snapshots[0].contentHash, CanonicalSerializer::computeHash(*note));
    EXPECT_EQ(run(history.loadSnapshot(meta.snapshots[0].filename, id, vault_)), *note) << "the snapshot reads back whole";
    // No form of the note is a text (two bytes a character): its largest are its bytes.
    EXPECT_LT(largest.load(), size_t(2) * kLength)
        << "a block of " << largest.load() << " bytes for a text of " << kLength << " characters (a file of " << fileSize
        << " bytes)";
}

TEST(CanonicalHashHeap, ALongDocumentIsHashedWithoutACopyOrATextOfIt) {
    const std::shared_ptr<const json::Object> note = longNote();
    const QString expected = QStringLiteral("sha256:") + sha256HexOfText(CanonicalSerializer::canonicalText(*note));
    heap::watch();
    const QString hash = CanonicalSerializer::computeHash(*note);
    heap::stop();
    EXPECT_EQ(hash, expected);
    EXPECT_LT(largest.load(), size_t(1) << 20) << "a block of " << largest.load() << " bytes for a text of " << kLength;
}

}  // namespace
}  // namespace skerrow::test
