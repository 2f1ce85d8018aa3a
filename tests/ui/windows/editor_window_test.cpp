#include "ui/windows/editor_window.h"

#include "../../services/note_service_fixture.h"
#include "main/sub_windows.h"
#include "pane_text.h"
#include "services/main_window_calls.h"
#include "services/process/window_message_bus.h"
#include "services/process/window_registry.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_ai.h"
#include "core/actions/builtin/action_support.h"
#include "config/settings_service.h"
#include "ai_service_scope.h"
#include "ui/history/history_viewer_dialog.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThreadPool>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Advances the manual clock only while no background work runs, so that slow disks or
// sanitizers never let a time limit pass before the work it waits for could finish.
bool advanceWhenIdle(ManualClock& clock, const std::function<bool()>& done, qint64 stepMs = 12,
                     qint64 maxMs = 60'000, int realLimitMs = 120'000) {
    QElapsedTimer real;
    real.start();
    for (qint64 spent = 0; !done() && spent <= maxMs && real.elapsed() < realLimitMs;) {
        drain(2);
        if (done()) break;
        if (QThreadPool::globalInstance()->activeThreadCount() > 0) continue;
        clock.advance(stepMs);
        spent += stepMs;
    }
    drain(2);
    return done();
}

class EditorWindowTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();
        WindowMessageBus::instance().resetForTesting();
        installSubWindowFactory();
        calls_.install();
        // The main window's view of the bus: every message, in order.
        WindowMessageBus::instance().subscribe([this](const WindowMessage& m) {
            seen_ << m.type + QLatin1Char('@') + QString::number(m.fromWindowId);
        });
        WindowMessageBus::instance().startListening();
    }
    void TearDown() override {
        WindowHost::instance().resetForTesting();
        drain(20);
        WindowMessageBus::instance().resetForTesting();
        NoteServiceTest::TearDown();
    }

    std::shared_ptr<NoteEntry> noteWith(const QString& title, const QStringList& lines) {
        auto e = newNote(title);
        notes().savePrimaryJsonDebounced(docMap(lines), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        notes().clearAllPrimaryJsonCache();
        return e;
    }
    // Opens the note in its own window and waits until it shows the note (or its error).
    EditorWindow* open(const QString& noteId, const QString& title = QStringLiteral("Note")) {
        const WindowHost::WindowId id = run(openNoteWindow(NoteId(noteId), title, QPoint(0, 0)));
        EditorWindow* window = windowWithId(id);
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(advanceWhenIdle(*clock_, [&] { return !window->isLoading(); }));
        return window;
    }
    static EditorWindow* windowWithId(WindowHost::WindowId id) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<EditorWindow*>(w); e && e->windowId() == id && !e->isClosing()) return e;
        return nullptr;
    }
    QString documentOf(const QString& id) const { return QDir(vault_).filePath("notes/" + id + ".json.enc"); }
    bool gone(WindowHost::WindowId id) { return !WindowHost::instance().hasWindow(id) && !windowWithId(id); }
    void send(const QString& type, qint64 from, json::Object data = {}) {
        run(WindowMessageBus::instance().broadcast(WindowMessage(type, std::move(data), from)));
    }
    json::Value callWindow(WindowHost::WindowId id, const QString& method) {
        return run(WindowHost::instance().invokeMethod(id, method, json::Object(), WindowHost::kMainWindow));
    }

    MainWindowCalls calls_{[this] { return session_ ? session_->shared() : nullptr; }};
    QStringList seen_;
};

}  // namespace

TEST_F(EditorWindowTest, AnEditTypedAndTheWindowClosedAtOnceIsOnDisk) {
    auto note = noteWith(QStringLiteral("Groceries"), {"milk"});
    const QString id = note->id();
    EditorWindow* window = open(id, QStringLiteral("Groceries"));
    ASSERT_TRUE(window && window->pane());
    EXPECT_FALSE(window->error()) << window->error()->toStdString();
    EXPECT_EQ(window->pane()->text().trimmed(), "milk");
    EXPECT_EQ(window->windowTitle(), "Groceries");
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(id)), window->windowId());

    ASSERT_TRUE(test::typeIntoPane(*window->pane(), QStringLiteral("\nbread")));
    const WindowHost::WindowId wid = window->windowId();
    window->close();  // the user closes the window straight away, long before the debounce
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 12, 10'000));
    EXPECT_EQ(textsOf(onDisk(id)), (QStringList{"milk", "bread"}));
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(id)), std::nullopt);
    // The main window heard "saving", then "saved", from that window.
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return seen_.contains(QStringLiteral("signal_saved@%1").arg(wid)); }));
    EXPECT_LT(seen_.indexOf(QStringLiteral("signal_saving@%1").arg(wid)), seen_.indexOf(QStringLiteral("signal_saved@%1").arg(wid)));
}

// Fault: the window never told the others of its writes, so the main window's list kept the
// note as it was. Each save is announced with the note's id.
TEST_F(EditorWindowTest, TheWindowsSavesAreAnnouncedWithItsNotesId) {
    auto note = noteWith(QStringLiteral("Tides"), {"high"});
    QStringList announced;
    WindowMessageBus::instance().subscribe([&announced](const WindowMessage& m) {
        if (m.type == QLatin1String("note_updated"))
            announced << json::optString(m.data, "note_id").value_or(QString()) + QLatin1Char('@') + QString::number(m.fromWindowId);
    });
    EditorWindow* window = open(note->id(), QStringLiteral("Tides"));
    ASSERT_TRUE(window && window->pane());
    const WindowHost::WindowId wid = window->windowId();
    EXPECT_TRUE(announced.isEmpty());  // opening writes nothing
    ASSERT_TRUE(test::typeIntoPane(*window->pane(), QStringLiteral(" water")));
    const QString expected = note->id() + QLatin1Char('@') + QString::number(wid);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return announced.contains(expected); }, 12, 10'000)) << announced.join(',').toStdString();
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"high water"});
    window->close();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 12, 10'000));
}

// The notes the window's chat writes (its agent's actions) are announced without an id, so the
// main window's list reads the vault again.
TEST_F(EditorWindowTest, TheChatsNoteWritesInTheWindowAreAnnounced) {
    test::AiStandIn standIn;
    test::AiServiceScope ai(standIn);
    AppSettings s;
    s.aiEnabled = true;
    s.aiToolCallingEnabled = true;
    run(SettingsService::instance().saveApp(s));
    auto note = noteWith(QStringLiteral("Harbour"), {"boats"});
    QStringList announced;
    WindowMessageBus::instance().subscribe([&announced](const WindowMessage& m) {
        if (m.type == QLatin1String("note_updated"))
            announced << json::optString(m.data, "note_id").value_or(QString()) + QLatin1Char('@') + QString::number(m.fromWindowId);
    });
    EditorWindow* window = open(note->id(), QStringLiteral("Harbour"));
    ASSERT_TRUE(window && window->pane());
    const WindowHost::WindowId wid = window->windowId();
    AiChatController& chat = window->pane()->ai().chat();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return chat.actionServices && chat.vault; }));
    // As the agent's create_note writes it.
    WorkspaceContext context;
    context.vault = chat.vault;
    context.services = chat.actionServices;
    const QString made =
        run(writing(context, context.vault->createNote(AiNewNote{QStringLiteral("Tide tables"), QStringLiteral("High water."), {}})));
    EXPECT_FALSE(made.isEmpty());
    const QString expected = QStringLiteral("@") + QString::number(wid);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return announced.contains(expected); })) << announced.join(',').toStdString();
    window->close();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 12, 10'000));
}

TEST_F(EditorWindowTest, TheWindowAnswersCloseFocusAndFlushFromTheMainWindow) {
    auto note = noteWith(QStringLiteral("Calls"), {"one"});
    EditorWindow* window = open(note->id());
    ASSERT_TRUE(window && window->pane());
    const WindowHost::WindowId wid = window->windowId();
    ASSERT_TRUE(test::typeIntoPane(*window->pane(), QStringLiteral(" two")));
    // The main window's flush reaches the pane's draft that no timer has emitted yet.
    EXPECT_TRUE(callWindow(wid, "flush_primary_json").is_null());
    EXPECT_FALSE(notes().hasPendingPrimaryJson(note->id()));
    EXPECT_EQ(textsOf(onDisk(note->id())), QStringList{"one two"});
    EXPECT_TRUE(callWindow(wid, "focus").is_null());
    EXPECT_TRUE(callWindow(wid, "no_such_method").is_null());
    EXPECT_TRUE(WindowHost::instance().hasWindow(wid));
    auto closing = WindowHost::instance().invokeMethod(wid, QStringLiteral("close"), json::Object(), 0);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }));
}

TEST_F(EditorWindowTest, BusMessagesReachTheWindowAsTheyShould) {
    auto note = noteWith(QStringLiteral("Shared"), {"text"});
    auto other = noteWith(QStringLiteral("Other"), {"x"});
    EditorWindow* window = open(note->id());
    ASSERT_TRUE(window && window->pane());
    const WindowHost::WindowId wid = window->windowId();
    json::Object forNote;
    forNote["note_id"] = json::str(note->id());
    json::Object forOther;
    forOther["note_id"] = json::str(other->id());
    auto poll = [&] {
        clock_->advance(WindowMessageBus::kPollMs);
        drain(30);
    };

    // note_updated: its own and another note's are ignored; another window's for this note offers a reload.
    send("note_updated", wid, forNote);
    send("note_updated", 7, forOther);
    poll();
    EXPECT_FALSE(window->snackText());
    send("note_updated", 7, forNote);
    poll();
    ASSERT_TRUE(window->snackText());
    EXPECT_EQ(*window->snackText(), "Note \"Shared\" has been modified in another window");
    clock_->advance(EditorWindow::kSnackMs);
    EXPECT_FALSE(window->snackText());

    // settings_changed: the window reads the settings file again.
    setSettings(R"({"editor":{"paperColorHex":"#123456"}})");
    send("settings_changed", 0);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return window->settings().editorPaperColorHex == "#123456"; }));

    // focus: handled, nothing else happens; lock_all_notes leaves a note without a password open.
    send("focus", 0);
    send("lock_all_notes", 0);
    poll();
    poll();
    EXPECT_TRUE(WindowHost::instance().hasWindow(wid));
    EXPECT_FALSE(window->isClosing());

    // main_window_closing: hide and close.
    send("main_window_closing", 0);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }));
}

TEST_F(EditorWindowTest, LockAllNotesClosesTheWindowOfANoteWithAPasswordAfterSavingIt) {
    auto note = noteWith(QStringLiteral("Diary"), {"dear diary"});
    run(repo_->setNotePassword(note->id(), QStringLiteral("np"), std::nullopt));
    VaultSession::require().files().cacheNpPassword(note->id(), QStringLiteral("np"));
    notes().clearAllPrimaryJsonCache();
    EditorWindow* window = open(note->id());
    ASSERT_TRUE(window && window->pane());
    EXPECT_FALSE(window->error());
    EXPECT_TRUE(window->note()->meta.hasNp);
    const WindowHost::WindowId wid = window->windowId();
    ASSERT_TRUE(test::typeIntoPane(*window->pane(), QStringLiteral("!")));
    send("lock_all_notes", 0);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }));
    EXPECT_EQ(textsOf(onDisk(note->id(), QStringLiteral("np"))), QStringList{"dear diary!"});
}

TEST_F(EditorWindowTest, HistoryOpensForTheCurrentNoteAndARestoreIsSavedByThePane) {
    auto first = noteWith(QStringLiteral("First"), {"one"});
    auto second = noteWith(QStringLiteral("Second"), {"two"});
    EditorWindow* a = open(first->id(), QStringLiteral("First"));
    EditorWindow* b = open(second->id(), QStringLiteral("Second"));
    ASSERT_TRUE(a && b && a->pane() && b->pane());
    // The newest window is current until the user goes to another.
    EXPECT_EQ(EditorWindow::current(), b);
    a->activateWindow();
    QApplication::setActiveWindow(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(EditorWindow::current(), a);

    ModalOverlay* overlay = a->openHistory();
    ASSERT_NE(overlay, nullptr);
    auto* dialog = qobject_cast<HistoryViewerDialog*>(overlay->panel());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->titleLabel()->text().contains(QStringLiteral("First")));
    overlay->dismiss();

    // What the dialog hands back on restore: the pane shows it and it reaches the disk.
    run(a->pane()->restoreFromHistorySnapshot(docMap({"older", "text"})));
    EXPECT_EQ(textsOf(onDisk(first->id())), (QStringList{"older", "text"}));
    // Content that holds no document is refused and changes nothing.
    json::Object junk;
    junk["note"] = "x";
    EXPECT_THROW(run(a->pane()->restoreFromHistorySnapshot(junk)), FormatError);
    EXPECT_EQ(textsOf(onDisk(first->id())), (QStringList{"older", "text"}));
}

TEST_F(EditorWindowTest, AWindowWhoseMainWindowStopsAnsweringClosesWithinASecond) {
    auto note = noteWith(QStringLiteral("Orphan"), {"a"});
    EditorWindow* window = open(note->id());
    ASSERT_TRUE(window);
    const WindowHost::WindowId wid = window->windowId();
    WindowHost::instance().unregisterWindow(WindowHost::kMainWindow);  // the main window is gone
    const qint64 start = clock_->nowMs();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 10, 5000));
    EXPECT_LE(clock_->nowMs() - start, 1100);
}

TEST_F(EditorWindowTest, AMissingNoteFileShowsTheErrorAndRetryLoadsAgain) {
    auto note = noteWith(QStringLiteral("Plan"), {"first line"});
    const QString id = note->id();
    // The note's file is away (a sync still bringing it, say): its record alone opens nothing.
    const QString away = tmp_.file("away.json.enc");
    ASSERT_TRUE(QFile::rename(documentOf(id), away));
    EditorWindow* window = open(id);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->error());
    EXPECT_EQ(*window->error(), "Note file not found: id=" + id);
    EXPECT_EQ(window->pane(), nullptr);
    auto* retry = window->findChild<QPushButton*>(QStringLiteral("editorWindowRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), "Retry");

    ASSERT_TRUE(QFile::rename(away, documentOf(id)));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return !window->isLoading() && window->pane(); }));
    EXPECT_FALSE(window->error());
    EXPECT_EQ(window->note()->title(), "Plan");
    EXPECT_EQ(window->pane()->text().trimmed(), "first line");
}

// The window knows its note by id alone and reads it through the vault: an older note without
// a document shows its own text, and a note in the trash or without a record opens nothing.
TEST_F(EditorWindowTest, AWindowOpenedByIdShowsTheNotesTextAndRefusesWhatIsNotThere) {
    const QString id =
        run(repo_->create("note", {}, QStringLiteral("Old"), QStringLiteral("---\ntitle: Old\n---\nwritten long ago"))).id;
    ASSERT_FALSE(repo_->primaryJsonExists(id));
    EditorWindow* window = open(id, QStringLiteral("Old"));
    ASSERT_TRUE(window && window->pane());
    EXPECT_FALSE(window->error()) << window->error()->toStdString();
    EXPECT_EQ(window->noteId(), NoteId(id));
    EXPECT_EQ(window->vaultDir(), QDir::cleanPath(vault_));
    EXPECT_EQ(window->note()->title(), "Old");
    EXPECT_EQ(window->windowTitle(), "Old");
    EXPECT_EQ(window->pane()->text().trimmed(), "written long ago");

    auto trashed = noteWith(QStringLiteral("Gone"), {"x"});
    run((*session_)->notes().trash(trashed->id()));
    for (const QString& missing : {trashed->id(), QStringLiteral("never-there")}) {
        EditorWindow* w = open(missing);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->error()) << missing.toStdString();
        EXPECT_EQ(*w->error(), "Note file not found: id=" + missing);
    }
}

TEST_F(EditorWindowTest, OpeningANoteThatHasAWindowFocusesItInsteadOfOpeningItTwice) {
    auto note = noteWith(QStringLiteral("Once"), {"a"});
    EditorWindow* window = open(note->id());
    ASSERT_TRUE(window);
    const WindowHost::WindowId first = window->windowId();
    EXPECT_EQ(run(openNoteWindow(NoteId(note->id()), QStringLiteral("Once"), QPoint(0, 0))), first);
    EXPECT_EQ(WindowHost::instance().subWindowIds(), QList<WindowHost::WindowId>{first});
    EXPECT_EQ(SignalService::instance().current().type, SignalType::info);
    // A registered window that no longer exists does not count.
    run(WindowRegistry::instance().registerNote(QStringLiteral("ghost"), 99));
    const auto fresh = run(openNoteWindow(NoteId(QStringLiteral("ghost")), QStringLiteral("G"), std::nullopt));
    EXPECT_NE(fresh, 99);
    EXPECT_EQ(WindowHost::instance().frame(fresh), QRect(100, 100, 1200, 800));
}

// A window of a note open in a tab edits the tab's entry, the one the open-notes model shares,
// and lets go of it when it closes.
TEST_F(EditorWindowTest, AWindowEditsTheEntryTheTabsShareAndLetsGoAsItCloses) {
    auto note = noteWith(QStringLiteral("Shared"), {"one"});
    const NoteId id(note->id());
    OpenNotes& model = (*session_)->openNotes();
    OpenNotes::Hold tab = model.hold(id, [&] { return note; });
    EditorWindow* window = open(note->id(), QStringLiteral("Shared"));
    ASSERT_TRUE(window && window->pane());
    EXPECT_EQ(window->note(), note);
    EXPECT_EQ(model.holders(id), 2);
    EXPECT_EQ(window->vaultNoteId(), std::optional<NoteId>(id));

    const WindowHost::WindowId wid = window->windowId();
    window->close();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 12, 10'000));
    EXPECT_EQ(model.holders(id), 1);
    tab.release();
    EXPECT_FALSE(model.isOpen(id));
}

// Pin and hiding live in the note's record, not its document: the window saves them there.
TEST_F(EditorWindowTest, APinAndHidingSetInTheWindowReachTheNotesRecord) {
    auto note = noteWith(QStringLiteral("Flagged"), {"one"});
    EditorWindow* window = open(note->id(), QStringLiteral("Flagged"));
    ASSERT_TRUE(window && window->pane());
    window->pane()->meta().handleTogglePin();
    window->pane()->meta().handleToggleHidden();
    auto record = [&] { return repo_->findRecord(note->id()).value(); };
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return record().pinned && record().hidden; }, 12, 5'000));
    EXPECT_FALSE((*session_)->openNotes().isDirty(NoteId(note->id())));

    // A change made just before the window closes is saved on the way out.
    window->pane()->meta().handleTogglePin();
    const WindowHost::WindowId wid = window->windowId();
    window->close();
    ASSERT_TRUE(advanceWhenIdle(*clock_, [&] { return gone(wid); }, 12, 10'000));
    EXPECT_FALSE(record().pinned);
    EXPECT_TRUE(record().hidden);
}

TEST(SubWindowPlacement, EditorAndGuideFrames) {
    EXPECT_EQ(editorWindowFrame(std::nullopt), QRect(100, 100, 1200, 800));
    EXPECT_EQ(editorWindowFrame(QPoint(10, -100)), QRect(70, -40, 1200, 800));  // 70 + 1200 and -40 + 800 still fit
    EXPECT_EQ(editorWindowFrame(QPoint(106, -92)), QRect(166, -32, 1200, 800));
    EXPECT_EQ(editorWindowFrame(QPoint(107, -91)), QRect(100, 60, 1200, 800));  // 1367 > 1366, 769 > 768
    EXPECT_EQ(guideWindowSize(QSize(1000, 600)), QSize(1100, 700));
    EXPECT_EQ(guideWindowSize(QSize(1800, 1100)), QSize(1350, 880));
    EXPECT_EQ(guideWindowSize(QSize(3000, 2000)), QSize(1600, 1000));
}
