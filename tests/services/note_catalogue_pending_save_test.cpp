// A metadata change (pin, title, tags) of a note whose save has not landed yet, on a real vault
// session: the save still waiting, or its write under way. The stored note ends with the new
// metadata and the saved text, and the next save of an editor that has the note open keeps
// the metadata.

#include "core/tags/tag_service_v2.h"
#include "held_write.h"
#include "note_service_fixture.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/tabs/note_flows.h"

#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

class CataloguePendingSave : public NoteServiceTest {
protected:
    VaultSession& session() const { return **session_; }
    NoteCatalogue& catalogue() const { return session().notes(); }

    // The editor's save, as the pane hands it on.
    void editorSave(const std::shared_ptr<NoteEntry>& entry, const QStringList& texts) {
        notes::SaveRequest request;
        request.noteId = entry->id();
        request.body = std::make_shared<const json::Object>(docMap(texts));
        request.entry = entry;
        catalogue().save(std::move(request));
    }
    QStringList tagNames(const IndexRecord& r) const {
        QStringList names;
        for (const QString& id : r.tags) {
            const std::optional<TagNode> node = session().tags().getTag(id);
            names << (node ? node->name : id);
        }
        return names;
    }
};

struct Change {
    const char* what;
    std::function<QCoro::Task<void>(NoteCatalogue&, QString id)> apply;
    // The change, as the stored document's "meta" and the index record hold it.
    std::function<void(const json::Object& meta, const IndexRecord& record, const QStringList& tags)> check;
};

std::vector<Change> changes() {
    return {
        {"pin",
         [](NoteCatalogue& c, QString id) {
             notes::SetMetadataRequest r;
             r.noteId = std::move(id);
             r.pinned = true;
             return c.setMetadata(std::move(r));
         },
         [](const json::Object& meta, const IndexRecord& record, const QStringList&) {
             EXPECT_TRUE(json::isTrue(meta, "pinned"));
             EXPECT_TRUE(record.pinned);
         }},
        {"title",
         [](NoteCatalogue& c, QString id) {
             notes::SetMetadataRequest r;
             r.noteId = std::move(id);
             r.title = QStringLiteral("Renamed");
             return c.setMetadata(std::move(r));
         },
         [](const json::Object& meta, const IndexRecord& record, const QStringList&) {
             EXPECT_EQ(json::getString(meta, "title"), QStringLiteral("Renamed"));
             EXPECT_EQ(record.title, QStringLiteral("Renamed"));
         }},
        {"tags",
         [](NoteCatalogue& c, QString id) {
             notes::TagRequest r;
             r.noteId = std::move(id);
             r.tagNames = {QStringLiteral("heron")};
             return c.tag(std::move(r));
         },
         [](const json::Object&, const IndexRecord&, const QStringList& tags) {
             EXPECT_EQ(tags, QStringList{QStringLiteral("heron")});
         }},
    };
}

TEST_F(CataloguePendingSave, AMetadataChangeKeepsTheEditorsTextAndTheEditorsNextSaveKeepsTheChange) {
    for (const Change& change : changes())
        for (const bool inFlight : {false, true}) {
            const std::string what = std::string(change.what) + (inFlight ? ", save being written" : ", save waiting");
            // The waiting save's entry holds the metadata as it was: a save given back at an
            // unlock, or one of another door, follows no later change.
            const std::shared_ptr<NoteEntry> waiting = newNote(QStringLiteral("Plan"));
            const QString id = waiting->id();
            editorSave(waiting, {"old words"});
            run(catalogue().flush(NoteId(id)));
            clock_->advance(NoteService::kMinGapMs + 100);
            // An editor has the note open meanwhile.
            OpenNotes::Hold hold = session().openNotes().hold(
                NoteId(id), [&] { return std::make_shared<NoteEntry>(NoteId(id), vault_, waiting->meta, QString()); });
            ASSERT_TRUE(hold) << what;

            // Typed since: the save of it has not landed.
            editorSave(waiting, {"new words"});
            ASSERT_TRUE(notes().hasPendingPrimaryJson(id)) << what;
            if (inFlight) {
                HeldWrite held;
                held.arm(id);
                auto writing = catalogue().flush(NoteId(id));
                ASSERT_TRUE(held.waitHeld()) << what;
                auto changing = change.apply(catalogue(), id);
                drain();  // the change runs as far as it can meanwhile
                held.release();
                run(std::move(writing));
                run(std::move(changing));
            } else {
                run(change.apply(catalogue(), id));
            }
            run(catalogue().settle(NoteId(id)));

            json::Object stored = onDisk(id);
            EXPECT_EQ(textsOf(stored), QStringList{QStringLiteral("new words")}) << what;
            {
                SCOPED_TRACE(what);
                const IndexRecord record = *repo_->findRecord(id);
                change.check(stored.at("meta").as_object(), record, tagNames(record));
            }

            // The open editor's next save carries its entry's metadata: the change is still there.
            clock_->advance(NoteService::kMinGapMs + 100);
            editorSave(hold.entry(), {"new words", "more"});
            run(catalogue().flush(NoteId(id)));
            stored = onDisk(id);
            EXPECT_EQ(textsOf(stored), (QStringList{QStringLiteral("new words"), QStringLiteral("more")})) << what;
            {
                SCOPED_TRACE(what + ", after the editor's next save");
                const IndexRecord record = *repo_->findRecord(id);
                change.check(stored.at("meta").as_object(), record, tagNames(record));
            }
        }
}

// A duplicate made while the note's save is being written holds the saved text, not the one
// the file held before.
TEST_F(CataloguePendingSave, ADuplicateMadeWhileTheSaveIsBeingWrittenHoldsItsText) {
    const std::shared_ptr<NoteEntry> entry = newNote(QStringLiteral("Plan"));
    const QString id = entry->id();
    editorSave(entry, {"old words"});
    run(catalogue().flush(NoteId(id)));
    clock_->advance(NoteService::kMinGapMs + 100);
    editorSave(entry, {"new words"});
    HeldWrite held;
    held.arm(id);
    auto writing = catalogue().flush(NoteId(id));
    ASSERT_TRUE(held.waitHeld());
    auto duplicating = tabs::duplicateNote(session_->shared(), id);
    drain();
    held.release();
    run(std::move(writing));
    const tabs::DuplicateResult made = run(std::move(duplicating));
    EXPECT_EQ(textsOf(onDisk(made.noteId)), QStringList{QStringLiteral("new words")});
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{QStringLiteral("new words")});
}

}  // namespace
}  // namespace skerrow::test
