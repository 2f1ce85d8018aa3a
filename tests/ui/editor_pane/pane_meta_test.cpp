// The pane's metadata handlers, templates and note password, on a real vault with its store.

#include "ui/editor_pane/pane_meta.h"
#include "pane_extras_support.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/session/vault_session.h"
#include "services/reminders/system_notification_scheduler.h"
#include "ui/editor_pane/pane_note_password.h"
#include "ui/editor_pane/pane_templates.h"

#include <QPlainTextEdit>

namespace skerrow::test {
namespace {

// Header text fields: an equal value changes nothing, "left" is none.
TEST_F(PaneExtrasTest, HeaderFieldsChangeOnlyOnANewValue) {
    auto note = noteWith(QStringLiteral("Head"), {"body"});
    auto pane = extrasPane(note);
    PaneMeta& meta = pane->meta();
    int metaSignals = 0;
    QObject::connect(pane.get(), &EditorPane::metaChanged, [&] { ++metaSignals; });
    meta.handleTitleAlignChanged(QStringLiteral("left"));
    EXPECT_EQ(extras.changes, 0);
    EXPECT_FALSE(note->meta.titleAlign);
    meta.handleTitleAlignChanged(QStringLiteral("center"));
    EXPECT_EQ(note->meta.titleAlign, QStringLiteral("center"));
    meta.handleTitleAlignChanged(QStringLiteral("left"));
    EXPECT_FALSE(note->meta.titleAlign);
    EXPECT_EQ(extras.changes, 2);
    meta.handleSubtitleChanged(QStringLiteral("A subtitle"));
    EXPECT_TRUE(notes().hasPendingPrimaryJson(note->id()));
    meta.handleSubtitleChanged(QStringLiteral("A subtitle"));
    EXPECT_EQ(note->meta.subtitle, QStringLiteral("A subtitle"));
    EXPECT_EQ(extras.changes, 3);
    note->dirty = false;
    meta.handleHeaderStyleChanged(QStringLiteral("classic"));
    EXPECT_TRUE(note->dirty);
    note->dirty = false;
    meta.handleHeaderStyleChanged(QStringLiteral("classic"));
    EXPECT_FALSE(note->dirty);
    EXPECT_EQ(metaSignals, 4);
    // The re-save carries the fields to the stored document.
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().hasPendingPrimaryJson(note->id()) && !notes().isNoteBusy(note->id()); },
                             100, 10000));
    notes().clearAllPrimaryJsonCache();
    const json::Object stored = onDisk(note->id());
    EXPECT_EQ(json::getString(stored.at("meta").as_object(), "subtitle"), QStringLiteral("A subtitle"));
}

// A due date with a 30-minute lead goes to the metadata, the index and the reminder timers;
// the lead alone counts as a change; clearing cancels the reminder.
TEST_F(PaneExtrasTest, DueDateGoesToTheIndexAndTheReminder) {
    auto note = noteWith(QStringLiteral("Task"), {"do it"});
    auto pane = extrasPane(note);
    const QDateTime due = clock_->now().addDays(2);
    run(pane->meta().handleDueDateChanged(DueDateResult{due, 30, false}));
    const qint64 remind = due.toMSecsSinceEpoch() - 30 * 60'000;
    EXPECT_EQ(note->meta.dueDateMs, due.toMSecsSinceEpoch());
    EXPECT_EQ(note->meta.remindAtMs, remind);
    std::optional<IndexRecord> r = repo_->findRecord(note->id());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dueDateMs(), due.toMSecsSinceEpoch());
    EXPECT_EQ(r->reminderMinutesBefore(), 30);
    EXPECT_EQ(r->remindAtMs(), remind);
    ASSERT_TRUE(noteTimers().scheduled(note->id()));
    EXPECT_EQ(noteTimers().scheduled(note->id())->atMs, remind);
    EXPECT_EQ(extras.changes, 1);
    // The system's schedule is rebuilt once the requests settle.
    const SystemNotificationScheduler& schedule = paneSession().lock()->reminderServices().systemNotifications();
    const int rebuilds = schedule.rebuildCount();
    clock_->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(schedule.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(schedule.lastReasons(), QStringList{QStringLiteral("task_due_date")});

    run(pane->meta().handleDueDateChanged(DueDateResult{due, 10, false}));
    EXPECT_EQ(repo_->findRecord(note->id())->remindAtMs(), due.toMSecsSinceEpoch() - 10 * 60'000);
    EXPECT_EQ(extras.changes, 2);
    run(pane->meta().handleDueDateChanged(DueDateResult{due, 10, false}));
    EXPECT_EQ(extras.changes, 2);

    run(pane->meta().handleDueDateChanged(DueDateResult{clock_->now(), std::nullopt, true}));
    EXPECT_FALSE(note->meta.dueDateMs);
    EXPECT_FALSE(repo_->findRecord(note->id())->dueDateMs());
    EXPECT_FALSE(noteTimers().scheduled(note->id()));
}

// Fault: with the index refused (vault locked) the new due date stayed in memory and was
// saved later with the note. It goes back and the failure is shown; no reminder is armed.
TEST_F(PaneExtrasTest, AnIndexThatCannotBeWrittenPutsTheOldDueDateBack) {
    auto note = noteWith(QStringLiteral("Locked index"), {"x"});
    auto pane = extrasPane(note);
    const QDateTime due = clock_->now().addDays(1);
    repo_->lock();
    run(pane->meta().handleDueDateChanged(DueDateResult{due, 15, false}));
    EXPECT_FALSE(note->meta.dueDateMs);
    EXPECT_FALSE(note->meta.reminderMinutesBefore);
    EXPECT_FALSE(note->meta.remindAtMs);
    EXPECT_FALSE(noteTimers().scheduled(note->id()));
    EXPECT_EQ(extras.changes, 0);
    ASSERT_FALSE(extras.statuses.isEmpty());
    EXPECT_TRUE(extras.statuses.last().startsWith(QStringLiteral("error:")));
    run(pane->meta().handleTaskStatusChanged(QStringLiteral("completed")));
    EXPECT_FALSE(note->meta.taskStatus);
    // Unlocked again (the session's prompt answers), so the close finds a store it can write to.
    run(repo_->list());
    ASSERT_TRUE(repo_->isUnlocked());
    pane.reset();
}

// Task fields of a note outside the vault change only the metadata; pin and hidden fall back
// to noteChanged without the owner's callbacks.
TEST_F(PaneExtrasTest, PlainNotesKeepTaskFieldsInMemoryAndPinFallsBack) {
    auto note = plainNote(QStringLiteral("plain body"));
    auto pane = extrasPane(note, sourceMode());
    run(pane->meta().handleTaskStatusChanged(QStringLiteral("inProgress")));
    run(pane->meta().handleTaskPriorityChanged(QStringLiteral("high")));
    EXPECT_EQ(note->meta.taskStatus, QStringLiteral("inProgress"));
    EXPECT_EQ(note->meta.taskPriority, QStringLiteral("high"));
    EXPECT_EQ(extras.changes, 2);
    pane->meta().handleTogglePin();
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_EQ(extras.changes, 3);
    extras.givesPin = true;
    pane->meta().handleTogglePin();
    EXPECT_FALSE(note->meta.pinned);
    EXPECT_EQ(extras.pins, 1);
    EXPECT_EQ(extras.changes, 3);
    pane->meta().handleToggleHidden();
    EXPECT_TRUE(note->meta.hidden);
    EXPECT_EQ(extras.changes, 4);
    ASSERT_FALSE(extras.snacks.isEmpty());
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Note hidden"));
}

// A picked creation date keeps the hour and minute of the old one; a cancel changes nothing.
TEST_F(PaneExtrasTest, PickingACreationDateKeepsTheTimeOfDay) {
    auto note = plainNote(QStringLiteral("dated"));
    note->meta.createdMs = QDateTime(QDate(2024, 3, 5), QTime(14, 37, 12)).toMSecsSinceEpoch();
    auto pane = extrasPane(note, sourceMode());
    run(pane->meta().handlePickDate(pane.get()));
    EXPECT_EQ(extras.changes, 0);
    dialogs.date = QDate(2021, 7, 1);
    run(pane->meta().handlePickDate(pane.get()));
    EXPECT_EQ(*note->meta.created(), QDateTime(QDate(2021, 7, 1), QTime(14, 37)));
    EXPECT_EQ(extras.changes, 1);
}

// A vault note's creation time lives in its index record alone (the entry's metadata save
// carries none): a picked date is written there at once, its time of day kept.
TEST_F(PaneExtrasTest, APickedCreationDateOfAVaultNoteReachesItsRecord) {
    auto note = noteWith(QStringLiteral("Dated"), {"x"});
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(repo_->findRecord(note->id())->created);
    auto pane = extrasPane(note, sourceMode());
    dialogs.date = QDate(2021, 7, 1);
    run(pane->meta().handlePickDate(pane.get()));
    const QDateTime stored = QDateTime::fromMSecsSinceEpoch(repo_->findRecord(note->id())->created);
    EXPECT_EQ(stored.date(), QDate(2021, 7, 1));
    EXPECT_EQ(stored.time(), before.time());
    EXPECT_EQ(note->meta.created(), stored);
    EXPECT_EQ(extras.changes, 1);
}

// ---- templates ------------------------------------------------------------------------------

TEST(TemplateFrontMatter, OnlyABlockAtTheVeryStartIsFrontMatter) {
    struct Case {
        QString text;
        QString body;
        QString subtitle;  // empty: none
    };
    const std::vector<Case> cases{
        {"---\nsubtitle: \"Weekly\"\nheader_style: magazine\n---\n# Plan\n", "# Plan\n", "Weekly"},
        {"---\r\nsubtitle: Daily\r\n---\r\nBody", "Body", "Daily"},
        {"---\nsubtitle: x\n---", "", "x"},
        // Fault: a "---" block further down was removed as front matter.
        {"Intro\n---\nsubtitle: no\n---\nrest", "Intro\n---\nsubtitle: no\n---\nrest", ""},
        {"No front matter", "No front matter", ""},
        {"\n---\nsubtitle: late\n---\n", "\n---\nsubtitle: late\n---\n", ""},
    };
    for (const Case& c : cases) {
        const TemplateFrontMatter fm = parseTemplateFrontMatter(c.text);
        EXPECT_EQ(fm.body, c.body) << c.text.toStdString();
        EXPECT_EQ(fm.fields.value(QStringLiteral("subtitle")).value_or(QString()), c.subtitle) << c.text.toStdString();
    }
    EXPECT_TRUE(parseTemplateFrontMatter(QStringLiteral("plain")).fields.isEmpty());
    EXPECT_EQ(parseTemplateFrontMatter(QStringLiteral("---\nheader_style: 'newspaper'\n---\n")).fields.value("header_style"),
              QStringLiteral("newspaper"));
}

TEST(TemplateTags, TheFirstSpellingWinsAndBlanksGo) {
    EXPECT_EQ(mergeTemplateTags({"Work", "ideas"}, {"work", "Plans", "  ideas ", " "}),
              (QStringList{"Work", "ideas", "Plans"}));
}

// A short note is replaced, a longer one gets the template after a blank line; tags merge and
// header fields fill only what is empty.
TEST_F(PaneExtrasTest, AFullTemplateReplacesAShortNoteAndIsAppendedToALongerOne) {
    auto shortNote = plainNote(QStringLiteral("hello"), QStringLiteral("Short"));
    auto pane = extrasPane(shortNote, sourceMode());
    pane->templates().insertTemplateContent(
        QStringLiteral("---\nsubtitle: From template\nheader_style: magazine\n---\n# Agenda\n\n- item\n\n"),
        {QStringLiteral("meeting")}, TemplateType::full);
    EXPECT_EQ(shortNote->text, QStringLiteral("# Agenda\n\n- item"));
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("# Agenda\n\n- item"));
    EXPECT_EQ(shortNote->meta.subtitle, QStringLiteral("From template"));
    EXPECT_EQ(shortNote->meta.headerPresetId, QStringLiteral("magazine"));
    EXPECT_EQ(extras.tagChanges, 1);

    auto longer = plainNote(QStringLiteral("one\ntwo"), QStringLiteral("Longer"));
    longer->meta.headerPresetId = QStringLiteral("classic");
    longer->meta.subtitle = QStringLiteral("Mine");
    auto pane2 = extrasPane(longer, sourceMode());
    pane2->templates().insertTemplateContent(QStringLiteral("---\nsubtitle: Theirs\nheader_style: magazine\n---\nAdded"), {},
                                             TemplateType::full);
    EXPECT_EQ(longer->text, QStringLiteral("one\ntwo\n\nAdded"));
    EXPECT_EQ(longer->meta.headerPresetId, QStringLiteral("classic"));
    EXPECT_EQ(longer->meta.subtitle, QStringLiteral("Mine"));
}

// In rich mode a longer note gets the template as blocks after the caret's block.
TEST_F(PaneExtrasTest, RichModeAppendsTheTemplateAsBlocks) {
    auto note = noteWith(QStringLiteral("Rich"), {"first line", "second line"});
    note->text = QStringLiteral("first line\n\nsecond line");
    auto pane = extrasPane(note);
    pane->templates().insertTemplateContent(QStringLiteral("Template text"), {}, TemplateType::full);
    const QString md = pane->text();
    EXPECT_TRUE(md.contains(QStringLiteral("first line")));
    EXPECT_TRUE(md.contains(QStringLiteral("Template text")));
}

// Fault: a template applied to a pane no longer mounted replaced the whole body.
TEST_F(PaneExtrasTest, ATemplateForAPaneNoLongerMountedChangesNothing) {
    auto note = plainNote(QStringLiteral("keep"));
    PaneState state;
    state.note = note;
    state.host = &extras;
    state.settings = [] { return sourceMode(); };
    state.mounted = false;
    PaneSaveChain chain(state);
    PaneMeta meta(state, chain);
    PaneTemplates templates(state, meta, {});
    templates.insertTemplateContent(QStringLiteral("Replacement"), {QStringLiteral("t")}, TemplateType::full);
    EXPECT_EQ(note->text, QStringLiteral("keep"));
    EXPECT_EQ(extras.changes, 0);
    EXPECT_EQ(extras.tagChanges, 0);
}

// ---- note password --------------------------------------------------------------------------

// Set with a blank hint (stored as none), then removal: a wrong password is refused by the
// validator even right after the note was read, a cancelled confirmation keeps the password,
// and the store reads the note with and without it as the state says.
TEST_F(PaneExtrasTest, ANotePasswordIsSetAndRemovedFromThePane) {
    auto note = noteWith(QStringLiteral("Secret"), {"private text"});
    const QString id = note->id();
    auto pane = extrasPane(note);
    dialogs.newNotePassword = DialogService::NewPassword{QStringLiteral("np-1"), QStringLiteral("   ")};
    run(pane->toggleNoteLock());
    EXPECT_TRUE(note->meta.hasNp);
    EXPECT_TRUE(repo_->hasNotePassword(id));
    EXPECT_FALSE(repo_->getNpHint(id));
    EXPECT_EQ(extras.lockChanged, true);
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Note locked"));
    EXPECT_EQ(VaultSession::require().files().getCachedNpPassword(id), QStringLiteral("np-1"));
    EXPECT_ANY_THROW(run(repo_->readPrimaryJson(id)));
    EXPECT_EQ(textsOf(onDisk(id, QStringLiteral("np-1"))), QStringList{"private text"});

    // Removal: wrong first, then right, then the confirmation is cancelled.
    dialogs.typed = {QStringLiteral("wrong"), QStringLiteral("np-1")};
    dialogs.confirms = {false};
    run(pane->toggleNoteLock());
    EXPECT_EQ(dialogs.validatorAnswers,
              (QStringList{QStringLiteral("Incorrect note password. Please try again."), QStringLiteral("ok")}));
    EXPECT_EQ(dialogs.unlockTitle, QStringLiteral("Remove Note Password"));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Remove Note Password")});
    EXPECT_TRUE(note->meta.hasNp);
    EXPECT_TRUE(repo_->hasNotePassword(id));

    dialogs.validatorAnswers.clear();
    dialogs.typed = {QStringLiteral("np-1")};
    dialogs.confirms = {true};
    run(pane->toggleNoteLock());
    EXPECT_FALSE(note->meta.hasNp);
    EXPECT_FALSE(repo_->hasNotePassword(id));
    EXPECT_EQ(extras.lockChanged, false);
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Note unlocked"));
    EXPECT_EQ(textsOf(onDisk(id)), QStringList{"private text"});
}

TEST_F(PaneExtrasTest, AHintOfTextIsStoredTrimmedAndACancelledDialogChangesNothing) {
    auto note = noteWith(QStringLiteral("Hinted"), {"a"});
    auto pane = extrasPane(note);
    run(pane->toggleNoteLock());
    EXPECT_FALSE(note->meta.hasNp);
    EXPECT_FALSE(repo_->hasNotePassword(note->id()));
    dialogs.newNotePassword = DialogService::NewPassword{QStringLiteral("pw"), QStringLiteral("  my cat ")};
    run(pane->toggleNoteLock());
    EXPECT_EQ(repo_->getNpHint(note->id()), QStringLiteral("my cat"));
}

TEST_F(PaneExtrasTest, WithoutAStoreTheToggleFailsQuietly) {
    auto note = plainNote(QStringLiteral("x"));
    PaneState state;
    state.note = note;
    state.host = &extras;
    PaneNotePassword np(state);
    closeSession();  // no vault open: nowhere to keep a note password
    EXPECT_THROW(run(np.handleToggleNoteLock(nullptr)), StateError);
    EXPECT_TRUE(extras.snacks.isEmpty());
}

}  // namespace
}  // namespace skerrow::test
