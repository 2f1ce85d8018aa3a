#include "services/session/open_notes.h"
#include "note_service_fixture.h"
#include "services/session/note_catalogue.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class OpenNotesTest : public NoteServiceTest {
protected:
    VaultSession& session() const { return **session_; }
    OpenNotes& open() const { return session().openNotes(); }
    NoteCatalogue& catalogue() const { return session().notes(); }

    void save(const std::shared_ptr<NoteEntry>& entry, const QStringList& texts) {
        notes::SaveRequest request;
        request.noteId = entry->id();
        request.body = std::make_shared<const json::Object>(docMap(texts));
        request.entry = entry;
        catalogue().save(std::move(request));
    }
    void changeRecord(const QString& id, std::function<void(IndexRecord&)> change) {
        notes::RecordsRequest request;
        request.changes.push_back({id, std::move(change)});
        request.keepUpdatedTime = true;
        run(catalogue().updateRecords(std::move(request)));
    }
    QString blockerOf(const QString& id) const { return QDir(vault_).filePath("notes/" + id + ".json.enc.tmp"); }
};

// One note through edits, writes that land, a write that fails and metadata edits: after each
// step the model says whether the note is unsaved and why.
TEST_F(OpenNotesTest, DirtyFollowsEditsAndTheWritesThatCarryThem) {
    const std::shared_ptr<NoteEntry> made = newNote(QStringLiteral("Plan"));
    const QString raw = made->id();
    const NoteId id(raw);
    OpenNotes::Hold hold = open().hold(id, [&] { return made; });
    ASSERT_TRUE(hold);
    const std::shared_ptr<NoteEntry> entry = hold.entry();
    int told = 0;
    const int listening = open().subscribe([&](const NoteId& which) { told += which == id ? 1 : 0; });

    struct Step {
        const char* what;
        std::function<void()> act;
        bool dirty;
        bool error;
    };
    const std::vector<Step> steps{
        {"opened", [] {}, false, false},
        {"typed", [&] { save(entry, {"first"}); }, true, false},
        {"its write landed", [&] { run(notes().flushPrimaryJson(raw)); }, false, false},
        {"typed again", [&] { save(entry, {"first", "second"}); }, true, false},
        {"the write failed",
         [&] {
             ASSERT_TRUE(QDir().mkpath(blockerOf(raw)));
             EXPECT_THROW(run(notes().flushPrimaryJson(raw)), AppError);
         },
         true, true},
        {"the retry landed",
         [&] {
             QDir(blockerOf(raw)).removeRecursively();
             ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().isNoteBusy(raw); }, 100));
         },
         false, false},
        {"typed back what is on disk", [&] { save(entry, {"first", "second"}); }, true, false},
        {"the unchanged write was skipped", [&] { run(notes().flushPrimaryJson(raw)); }, false, false},
        {"renamed in the editor", [&] { entry->setTitle(QStringLiteral("Plan B")); }, true, false},
        {"the record holds the rename", [&] { changeRecord(raw, [](IndexRecord& r) { r.title = "Plan B"; }); }, false,
         false},
    };
    for (const Step& step : steps) {
        const int toldBefore = told;
        step.act();
        EXPECT_TRUE(settle([&] { return open().isDirty(id) == step.dirty; })) << step.what;
        EXPECT_EQ(open().isDirty(id), step.dirty) << step.what;
        EXPECT_EQ(open().lastError(id).has_value(), step.error) << step.what;
        EXPECT_EQ(open().unsavedNotes(), step.dirty ? QList<NoteId>{id} : QList<NoteId>()) << step.what;
        if (step.error) {
            EXPECT_FALSE(open().lastError(id)->isEmpty()) << step.what;
        }
        if (toldBefore == told && std::string(step.what) != "opened") ADD_FAILURE() << "views not told: " << step.what;
    }
    EXPECT_EQ(textsOf(onDisk(raw)), (QStringList{"first", "second"}));
    open().unsubscribe(listening);
}

// Every holder shares the first holder's entry; the note leaves the model with the last one.
TEST_F(OpenNotesTest, HoldersShareOneEntryUntilTheLastLetsGo) {
    const std::shared_ptr<NoteEntry> first = newNote(QStringLiteral("Shared"));
    const NoteId id(first->id());
    std::optional<OpenNotes::Hold> tab = open().hold(id, [&] { return first; });
    bool madeAgain = false;
    OpenNotes::Hold window = open().hold(id, [&] {
        madeAgain = true;
        return newNote(QStringLiteral("Copy"));
    });
    EXPECT_FALSE(madeAgain);
    EXPECT_EQ(window.entry(), first);
    EXPECT_EQ(open().holders(id), 2);
    tab.reset();
    EXPECT_TRUE(open().isOpen(id));
    window.release();
    EXPECT_FALSE(open().isOpen(id));
    EXPECT_EQ(open().entry(id), nullptr);
    EXPECT_THROW(NoteId(QStringLiteral("../escape")), ArgumentError);
    EXPECT_EQ(NoteId::tryFrom(u"a/b"), std::nullopt);
}

// Another writer's change of the record reaches the shared entry, except a field the holder
// changed itself and has not saved; trashing marks the note gone.
TEST_F(OpenNotesTest, RecordChangesOfOtherWritersReachTheEntryButNotOverTheHoldersOwnEdits) {
    const std::shared_ptr<NoteEntry> made = newNote(QStringLiteral("Mine"));
    const QString raw = made->id();
    const NoteId id(raw);
    OpenNotes::Hold hold = open().hold(id, [&] { return made; });
    hold.entry()->setPinned(true);  // the holder's own edit, not saved yet
    changeRecord(raw, [](IndexRecord& r) {
        r.hidden = true;
        r.aliases = {"Elsewhere"};
        r.pinned = false;
        r.kind = "task";
        r.setRemindAtMs(1234);
    });
    const NoteMeta& meta = hold.entry()->meta;
    EXPECT_TRUE(meta.hidden);
    EXPECT_EQ(meta.aliases, QStringList{"Elsewhere"});
    EXPECT_EQ(meta.kind, NoteKind::task);
    EXPECT_EQ(meta.remindAtMs, std::optional<qint64>(1234));
    EXPECT_TRUE(meta.pinned);
    EXPECT_TRUE(open().isDirty(id));

    run(catalogue().trash(raw));
    EXPECT_TRUE(open().isGone(id));
    EXPECT_FALSE(open().isDirty(id));
}

}  // namespace
