// The pane behind the toolbox's properties tab, on a real vault: the pin and hidden flags
// written to the note's record and put back with "Save failed" when the store refuses them,
// the reminder dialog's answer as due date and reminder, and the stored file's figures found by
// the note's id off the UI thread.

#include "pane_extras_support.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_meta.h"
#include "widgets/toolbox/tabs/properties_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::test {
namespace {

// Fault: the flag flipped in place and a refused write left a state the store never held.
TEST_F(PaneExtrasTest, APinOrHidingTheStoreRefusesGoesBackWithSaveFailed) {
    for (const bool pin : {true, false}) {
        auto note = noteWith(pin ? QStringLiteral("Pin me") : QStringLiteral("Hide me"), {"x"});
        auto pane = extrasPane(note);
        auto flag = [&] { return pin ? note->meta.pinned : note->meta.hidden; };
        auto stored = [&] { return pin ? repo_->findRecord(note->id())->pinned : repo_->findRecord(note->id())->hidden; };
        auto toggle = [&] { pin ? pane->meta().handleTogglePin() : pane->meta().handleToggleHidden(); };
        repo_->lock();
        extras.statuses.clear();
        toggle();
        // Shown at once, and back once the store refused it (here before the call returns).
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return !flag(); }, 12, 5000)) << pin;
        EXPECT_GE(extras.changes, 2);
        ASSERT_FALSE(extras.statuses.isEmpty());
        EXPECT_TRUE(extras.statuses.last().startsWith(QStringLiteral("error:Save failed"))) << extras.statuses.last().toStdString();
        // Unlocked again (the session's prompt answers): the flag reaches the record.
        run(repo_->list());
        ASSERT_TRUE(repo_->isUnlocked());
        toggle();
        ASSERT_TRUE(advanceUntil(*clock_, [&] { return stored(); }, 12, 5000)) << pin;
        EXPECT_TRUE(flag());
        pane.reset();
    }
}

// The dialog's time is the due date and the reminder itself; a cleared answer removes both.
TEST_F(PaneExtrasTest, TheReminderDialogsAnswerBecomesTheDueDateAndTheReminder) {
    auto note = noteWith(QStringLiteral("Remind"), {"x"});
    note->meta.kind = NoteKind::task;
    auto pane = extrasPane(note);
    NoteReminderResult chosen;
    chosen.dateTime = clock_->now().addDays(1);
    run(pane->meta().handleReminderChanged(chosen));
    const qint64 at = chosen.dateTime->toMSecsSinceEpoch();
    EXPECT_EQ(note->meta.dueDateMs, at);
    EXPECT_EQ(note->meta.remindAtMs, at);
    const std::optional<IndexRecord> r = repo_->findRecord(note->id());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dueDateMs(), at);
    EXPECT_EQ(r->remindAtMs(), at);
    ASSERT_TRUE(noteTimers().scheduled(note->id()));
    NoteReminderResult cleared;
    cleared.isCleared = true;
    run(pane->meta().handleReminderChanged(cleared));
    EXPECT_FALSE(note->meta.dueDateMs);
    EXPECT_FALSE(note->meta.remindAtMs);
    EXPECT_FALSE(repo_->findRecord(note->id())->dueDateMs());
    EXPECT_FALSE(noteTimers().scheduled(note->id()));
}

// The tab shows the primary document's size, found by the note's id off the UI thread.
// Fault: the path with ".md" replaced anywhere read a wrong file in a vault under "notes.md/".
TEST_F(PaneExtrasTest, ThePropertiesTabShowsTheStoredFilesSize) {
    auto note = noteWith(QStringLiteral("Shown"), {"body text"});
    const QString dir = QDir(repo_->rootPath()).filePath(QStringLiteral("notes"));
    const QString primary = dir + QLatin1Char('/') + note->id() + QStringLiteral(".json.enc");
    auto shownSize = [&]() -> std::optional<qint64> {
        auto pane = extrasPane(note, richMode());
        pane->openToolboxProperties();
        pane->toolboxDrawer()->finishAnimation();
        PropertiesTab* tab = pane->toolboxDrawer()->propertiesTab();
        if (!tab) return std::nullopt;
        advanceUntil(*clock_, [&] { return tab->fileStat().has_value(); }, 12, 1500);
        const std::optional<qint64> size = tab->fileStat() ? std::optional<qint64>(tab->fileStat()->size) : std::nullopt;
        run(pane->flushSaveChainAsync());
        return size;
    };
    ASSERT_GT(QFileInfo(primary).size(), 0);
    const std::optional<qint64> shown = shownSize();
    EXPECT_EQ(shown, QFileInfo(primary).size());
}

}  // namespace
}  // namespace skerrow::test
