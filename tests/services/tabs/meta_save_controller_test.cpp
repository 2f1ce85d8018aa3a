#include "services/tabs/meta_save_controller.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/tabs_controller.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;
using tabs::MetaSaveController;
using tabs::SaveStatus;

namespace {

class MetaSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp.file("appdata"));
        a = entry(vault.add({.title = "Alpha", .body = "a"}));
        b = entry(vault.add({.title = "Beta", .body = "b"}));
        current = a;
        MetaSaveController::Host host;
        host.current = [this] { return current; };
        host.titleText = [this] { return titleField; };
        host.saveEntry = [this](std::shared_ptr<NoteEntry> e) -> QCoro::Task<bool> {
            saved << e->title();
            if (gate) co_await *gate;
            if (failWith) throw IoError(*failWith);
            const bool written = co_await VaultSession::require().noteService().saveNote(e);
            co_return written;
        };
        host.signal = [this](SignalType type, std::optional<QString> message, std::function<void()> retry) {
            signals_ << type;
            if (message) messages << *message;
            if (retry) this->retry = retry;
        };
        meta = std::make_unique<MetaSaveController>(std::move(host));
        meta->noteShown();
    }
    void TearDown() override {
        meta.reset();
        AppPaths::setAppDataDirOverride({});
    }
    std::shared_ptr<NoteEntry> entry(const QString& id) const {
        return tabs::entryForRecord(vault.path(), *vault.store().findRecord(id));
    }
    // The write under way ends (it finishes on a worker and resumes through the event loop).
    void idle() { ASSERT_TRUE(settle([this] { return !meta->saving(); })); }
    QString storedTitle(const std::shared_ptr<NoteEntry>& e) const { return vault.store().findRecord(e->id())->title; }

    ScopedManualClock clock;
    TempDir tmp;
    TestVault vault;
    std::shared_ptr<NoteEntry> a, b, current;
    QString titleField;
    QStringList saved;
    std::optional<Completion<void>> gate;
    std::optional<QString> failWith;
    QList<SignalType> signals_;
    QStringList messages;
    std::function<void()> retry;
    std::unique_ptr<MetaSaveController> meta;
};

}  // namespace

// Edits within 800 ms of each other make one save, 800 ms after the last of them.
TEST_F(MetaSaveTest, EditsCloseTogetherMakeOneSaveAfterTheLast) {
    a->setTitle(QStringLiteral("Alpha 2"));
    meta->markDirty();
    clock->advance(500);
    a->setTitle(QStringLiteral("Alpha 3"));
    meta->markDirty();
    clock->advance(799);
    EXPECT_TRUE(saved.isEmpty());
    clock->advance(1);
    idle();
    EXPECT_EQ(saved, QStringList{QStringLiteral("Alpha 3")});
    EXPECT_EQ(storedTitle(a), QStringLiteral("Alpha 3"));
    EXPECT_FALSE(meta->dirty());
    EXPECT_EQ(meta->status(), SaveStatus::saved);
    EXPECT_EQ(signals_, (QList<SignalType>{SignalType::saving, SignalType::idle}));

    // Nothing changed since: no write unless forced.
    EXPECT_FALSE(run(meta->save()));
    EXPECT_EQ(meta->status(), SaveStatus::saved);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(run(meta->save(true)));
    EXPECT_EQ(saved.size(), 2);

    // While suppressed, a change by the program marks nothing.
    meta->setSuppressed(true);
    meta->markDirty();
    EXPECT_FALSE(meta->dirty());
    clock->advance(10'000);
    EXPECT_EQ(saved.size(), 2);
}

// The tick writes what is still dirty (here: after the debounced write failed) and leaves a
// clean note alone.
TEST_F(MetaSaveTest, TheAutosaveTickWritesOnlyWhatIsDirty) {
    meta->startAutosave();
    clock->advance(8000);
    EXPECT_TRUE(saved.isEmpty());
    a->setTitle(QStringLiteral("Ticked"));
    meta->markDirty();
    failWith = QStringLiteral("disk full");
    clock->advance(MetaSaveController::kDebounceMs);
    idle();
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(meta->dirty());
    failWith.reset();
    clock->advance(8000 - MetaSaveController::kDebounceMs - 1);
    EXPECT_EQ(saved.size(), 1);
    clock->advance(1);
    idle();
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(storedTitle(a), QStringLiteral("Ticked"));
    EXPECT_FALSE(meta->dirty());
    clock->advance(8000);
    EXPECT_EQ(saved.size(), 2);
}

// A second save while one waits is dropped; the title field wins when it holds text.
TEST_F(MetaSaveTest, OneSaveAtATimeAndAnEmptyTitleFieldKeepsTheTitle) {
    gate.emplace();
    titleField = QStringLiteral("  From the field  ");
    auto first = meta->save(true);
    EXPECT_TRUE(meta->saving());
    EXPECT_EQ(meta->status(), SaveStatus::saving);
    EXPECT_FALSE(run(meta->save(true)));
    gate->complete();
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(storedTitle(a), QStringLiteral("From the field"));
    gate.reset();
    titleField.clear();
    EXPECT_TRUE(run(meta->save(true)));
    EXPECT_EQ(storedTitle(a), QStringLiteral("From the field"));
}

// A note whose content was never unlocked is never written, whatever the caller asks.
TEST_F(MetaSaveTest, AMaskedNoteIsNeverWritten) {
    a->masked = true;
    a->setTitle(QStringLiteral("Placeholder"));
    meta->markDirty();
    EXPECT_FALSE(run(meta->save(true)));
    clock->advance(10'000);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(meta->dirty());
    EXPECT_EQ(meta->status(), SaveStatus::saved);
    EXPECT_EQ(storedTitle(a), QStringLiteral("Alpha"));
}

// A failed write says so with a retry and keeps the note dirty for the next tick.
TEST_F(MetaSaveTest, AFailedWriteShowsTheErrorAndItsRetryWrites) {
    a->setTitle(QStringLiteral("Retried"));
    meta->markDirty();
    failWith = QStringLiteral("disk full");
    EXPECT_FALSE(run(meta->save()));
    EXPECT_EQ(meta->status(), SaveStatus::error);
    EXPECT_TRUE(meta->dirty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Save failed (tap to retry)")});
    EXPECT_EQ(storedTitle(a), QStringLiteral("Alpha"));
    ASSERT_TRUE(retry);
    failWith.reset();
    retry();
    idle();
    EXPECT_EQ(storedTitle(a), QStringLiteral("Retried"));
    EXPECT_EQ(meta->status(), SaveStatus::saved);
    EXPECT_FALSE(meta->dirty());
}

// A switch while a save waits: the save writes the note it started with and leaves the next
// note dirty, so that its own save is not skipped as a repeat.
TEST_F(MetaSaveTest, ASwitchDuringASaveLeavesTheNextNoteDirty) {
    a->setTitle(QStringLiteral("Alpha edited"));
    meta->markDirty();
    gate.emplace();
    auto saving = meta->save();
    current = b;
    meta->noteShown();
    b->setTitle(QStringLiteral("Beta edited"));
    meta->markDirty();
    gate->complete();
    EXPECT_TRUE(run(std::move(saving)));
    gate.reset();
    EXPECT_EQ(storedTitle(a), QStringLiteral("Alpha edited"));
    EXPECT_TRUE(meta->dirty());
    clock->advance(MetaSaveController::kDebounceMs);
    idle();
    EXPECT_EQ(storedTitle(b), QStringLiteral("Beta edited"));
    EXPECT_FALSE(meta->dirty());
}
