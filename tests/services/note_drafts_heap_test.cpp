// A long note's draft reaches its file as bytes: the largest block the heap hands out while a
// draft is stamped, sealed and written, seen by this program's own allocator hook. The sealed
// draft of a note holding a 50 MB board card was a text of two bytes a character (140 MB) and
// its write turned that into UTF-8 through a buffer of three bytes a character (210 MB).

#include "note_service_fixture.h"

#include "heap_watch.h"
#include "long_text.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

using heap::largest;

// Short of a power of two: the writer's bytes, grown in place, stay under two bytes a character.
constexpr int kLength = 7 * 1024 * 1024;

QString longDraft() {
    const QString text = test::harbourLog(kLength);
    return QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1,)"
                          R"("doc":{"root":["w"],"blocks":{"w":{"id":"w","type":"canvas","content":{"text":"%1"}}}}})")
        .arg(text);
}

class NoteDraftsHeapTest : public NoteServiceTest {};

TEST_F(NoteDraftsHeapTest, ALongDraftIsWrittenAsBytes) {
    const QString draft = longDraft();
    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "sealed" : "plain");
        auto e = newNote();
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await notes().saveDraftPayloadJson(e, draft, encrypt);
            done = true;
        };
        heap::watch();
        auto task = body();
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return done; }, 100));
        heap::stop();

        const QString file = NoteDrafts::draftFileForNote(*e);
        const qint64 fileSize = QFileInfo(file).size();
        const std::optional<QString> read = run(notes().tryReadDraftPayloadJson(e, encrypt));
        ASSERT_TRUE(read);
        const json::Object stored = json::parseObject(*read);
        EXPECT_EQ(stored.at("doc"), json::parseObject(draft).at("doc")) << "the draft is kept whole";
        EXPECT_TRUE(notes().isDraftMatchingBase(*read, *e));
        // No form of the draft is a text (two bytes a character) but the caller's own: its
        // largest are its bytes.
        EXPECT_LT(largest.load(), size_t(2) * kLength)
            << "a block of " << largest.load() << " bytes for a text of " << kLength << " characters (a file of "
            << fileSize << " bytes)";
    }
}

}  // namespace
