#include "services/tabs/tabs_controller.h"

#include "platform/app_paths.h"
#include "platform/window_host.h"
#include "qstring_printer.h"
#include "services/notes/note_service.h"
#include "services/process/window_registry.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/completion.h"

#include <QDir>
#include <QFile>
#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace skerrow;
using namespace skerrow::test;
using tabs::TabsController;

namespace {

class TabsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp.file("appdata"));
        for (const QString t : {"P", "Q", "R", "S"}) ids << vault.add({.title = t, .body = "Body of " + t});
        hiddenId = vault.add({.title = "Hidden", .body = "h", .hidden = true});
        for (const QString& id : ids) entries << entry(id);
    }
    void TearDown() override {
        dropController();
        AppPaths::setAppDataDirOverride({});
    }

    std::shared_ptr<NoteEntry> entry(const QString& id) const {
        return tabs::entryForRecord(vault.path(), *vault.store().findRecord(id));
    }

    // A controller over the vault whose questions are answered from the scripts below.
    TabsController& make(bool useWindows = false) {
        dropController();
        TabsController::Host host;
        host.useWindows = useWindows;
        host.flushPane = [this](std::shared_ptr<NoteEntry> e) -> QCoro::Task<void> {
            flushed << e->title();
            if (failFlushOf == e->title()) throw IoError(QStringLiteral("disk full"));
            co_return;
        };
        host.flushPaneNow = [this](std::shared_ptr<NoteEntry> e) { flushedNow << e->title(); };
        host.askUnsaved = [this](QString title) -> QCoro::Task<TabsController::UnsavedAnswer> {
            asked << title;
            const auto a = unsavedAnswers.empty() ? TabsController::UnsavedAnswer::cancel : unsavedAnswers.front();
            if (!unsavedAnswers.empty()) unsavedAnswers.pop_front();
            co_return a;
        };
        host.askCloseWithUnsaved = [this](int n) -> QCoro::Task<bool> {
            bulkAsked << n;
            co_return continueBulk;
        };
        host.saveEntry = [this](std::shared_ptr<NoteEntry> e) -> QCoro::Task<bool> {
            if (failSave) throw IoError(QStringLiteral("index not written"));
            const bool written = co_await VaultSession::require().noteService().saveNote(e);
            co_return written;
        };
        host.info = [this](QString t) { infos << t; };
        host.error = [this](QString t) { errors << t; };
        host.snack = [this](QString t, int) { snacks << t; };
        host.saveSessionState = [this](QStringList paths, int active) {
            sessionPaths = paths;
            sessionActive = active;
        };
        // The tabs hold their notes in the open-notes model, whose word says what is unsaved.
        if (holdInModel)
            host.hold = [this](std::shared_ptr<NoteEntry> e) -> OpenNotes::Hold {
                return vault.session().openNotes().hold(e->noteId(), [e] { return e; });
            };
        host.unsaved = [this](const NoteId& id) { return vault.session().openNotes().isDirty(id); };
        controller = std::make_unique<TabsController>(std::move(host));
        controller->setVault(vault.path());
        return *controller;
    }

    // The last-opened-note writes a controller started end before it goes, so that none is
    // left suspended on its worker when the test ends.
    void dropController() {
        if (controller) run(controller->lastOpenedWritten());
        controller.reset();
    }

    QStringList titles() const {
        QStringList out;
        for (const auto& t : controller->tabs()) out << t->title();
        return out;
    }
    QString currentTitle() const { return controller->current() ? controller->current()->title() : QString(); }
    void openAll(const QStringList& which) {
        for (const QString& t : which) run(controller->openNote(entries[QStringLiteral("PQRS").indexOf(t)]));
    }
    QString lastOpenedText() const {
        run(controller->lastOpenedWritten());
        QFile f(QDir(vault.path()).filePath("last_opened_note.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }

    TempDir tmp;
    TestVault vault;
    QStringList ids;
    QString hiddenId;
    QList<std::shared_ptr<NoteEntry>> entries;
    std::unique_ptr<TabsController> controller;
    QStringList flushed, flushedNow, asked, infos, errors, snacks;
    QList<int> bulkAsked;
    std::deque<TabsController::UnsavedAnswer> unsavedAnswers;
    QString failFlushOf;
    bool continueBulk = false;
    bool failSave = false;
    bool holdInModel = true;
    QStringList sessionPaths;
    int sessionActive = -1;
};

// The settings keep each open tab as its note's nominal path in its vault.
QString storedPathOf(const NoteEntry& e) { return QDir(e.vaultDir()).filePath("notes/" + e.id() + ".md.enc"); }

}  // namespace

TEST(TabsHelpers, TabWidthsFollowTheAreaAndTheCount) {
    struct Case {
        int n;
        double area;
        double width;
    };
    const Case cases[] = {
        {1, 200, 155}, {1, 100, 80}, {1, 1000, 200}, {10, 445, 48}, {2, 445, 200}, {4, 445, 100}, {0, 445, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(tabs::tabWidth(c.n, c.area), c.width) << c.n << " in " << c.area;
}

TEST_F(TabsControllerTest, OpeningAddsActiveTabsAndReopeningSwitchesWithAMessage) {
    make();
    openAll({"P", "Q", "R"});
    EXPECT_EQ(titles(), (QStringList{"P", "Q", "R"}));
    EXPECT_EQ(controller->activeIndex(), 2);
    EXPECT_EQ(currentTitle(), "R");
    // Leaving a note hands its pane's draft over first.
    EXPECT_EQ(flushedNow, (QStringList{"P", "Q"}));
    EXPECT_EQ(sessionPaths, (QStringList{storedPathOf(*entries[0]), storedPathOf(*entries[1]), storedPathOf(*entries[2])}));
    EXPECT_EQ(sessionActive, 2);

    openAll({"Q"});
    EXPECT_EQ(titles(), (QStringList{"P", "Q", "R"}));
    EXPECT_EQ(controller->activeIndex(), 1);
    // Also when the tab is already the active one.
    openAll({"Q"});
    EXPECT_EQ(infos, (QStringList{"Switched to \"Q\"", "Switched to \"Q\""}));
    EXPECT_EQ(lastOpenedText(), ids[2]);  // the last note opened in a new tab
}

TEST_F(TabsControllerTest, ClosingChoosesTheNextActiveTab) {
    struct Case {
        QString active;
        QString close;
        QStringList left;
        QString current;
        int index;
    };
    const Case cases[] = {
        {"S", "S", {"P", "Q", "R"}, "R", 2},  // the last and active tab
        {"Q", "Q", {"P", "R", "S"}, "R", 1},  // the active tab in the middle: its right neighbour
        {"R", "P", {"Q", "R", "S"}, "R", 1},  // left of the active one: the same note stays
        {"Q", "S", {"P", "Q", "R"}, "Q", 1},  // right of the active one: nothing changes
    };
    for (const Case& c : cases) {
        make();
        openAll({"P", "Q", "R", "S", c.active});
        snacks.clear();
        EXPECT_TRUE(run(controller->closeTab(QStringLiteral("PQRS").indexOf(c.close))));
        EXPECT_EQ(titles(), c.left) << c.close.toStdString();
        EXPECT_EQ(currentTitle(), c.current) << c.close.toStdString();
        EXPECT_EQ(controller->activeIndex(), c.index) << c.close.toStdString();
        EXPECT_EQ(snacks, QStringList{"Tab closed"});
        EXPECT_TRUE(asked.isEmpty());  // nothing unsaved: no question
        EXPECT_EQ(sessionPaths.size(), 3);
    }
    make();
    openAll({"P"});
    EXPECT_TRUE(run(controller->closeTab(0)));
    EXPECT_EQ(controller->current(), nullptr);
    EXPECT_EQ(controller->activeIndex(), 0);
    EXPECT_FALSE(run(controller->closeTab(0)));  // out of range
}

TEST_F(TabsControllerTest, UnsavedMetadataAsksAndOnlyDiscardOrASuccessfulSaveClose) {
    using A = TabsController::UnsavedAnswer;
    make();
    openAll({"P", "Q"});
    entries[1]->setTitle(QStringLiteral("Q renamed"));
    ASSERT_TRUE(entries[1]->dirty);

    unsavedAnswers = {A::cancel};
    EXPECT_FALSE(run(controller->closeTab(1)));
    EXPECT_EQ(asked, QStringList{"Q renamed"});
    EXPECT_EQ(titles(), (QStringList{"P", "Q renamed"}));

    // A failed write after Save keeps the tab open and says why.
    unsavedAnswers = {A::save};
    failSave = true;
    EXPECT_FALSE(run(controller->closeTab(1)));
    EXPECT_EQ(titles().size(), 2);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Save failed: ")) << errors[0].toStdString();

    unsavedAnswers = {A::save};
    failSave = false;
    EXPECT_TRUE(run(controller->closeTab(1)));
    EXPECT_EQ(vault.store().findRecord(ids[1])->title, "Q renamed");

    // Discard closes without writing.
    openAll({"R"});
    entries[2]->setTitle(QStringLiteral("R renamed"));
    unsavedAnswers = {A::discard};
    EXPECT_TRUE(run(controller->closeTab(1)));
    EXPECT_EQ(vault.store().findRecord(ids[2])->title, "R");
}

TEST_F(TabsControllerTest, AFailedPaneWriteKeepsTheTabOpen) {
    make();
    openAll({"P", "Q", "R"});
    failFlushOf = "Q";
    EXPECT_FALSE(run(controller->closeTab(1)));
    EXPECT_EQ(titles(), (QStringList{"P", "Q", "R"}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("disk full")) << errors[0].toStdString();
    // A bulk close meeting the same failure closes nothing.
    EXPECT_FALSE(run(controller->closeOtherTabs(0)));
    EXPECT_FALSE(run(controller->closeTabsToRight(0)));
    EXPECT_EQ(titles(), (QStringList{"P", "Q", "R"}));
}

TEST_F(TabsControllerTest, BulkClosesFlushAskOnceAboutUnsavedAndKeepTheRightTabActive) {
    make();
    openAll({"P", "Q", "R", "S", "Q"});
    // To the right of P: every other pane is written first, P stays as the only tab.
    flushed.clear();
    EXPECT_TRUE(run(controller->closeTabsToRight(0)));
    EXPECT_EQ(flushed, (QStringList{"Q", "R", "S"}));
    EXPECT_EQ(titles(), QStringList{"P"});
    EXPECT_EQ(currentTitle(), "P");
    EXPECT_EQ(sessionPaths, QStringList{storedPathOf(*entries[0])});
    EXPECT_FALSE(run(controller->closeTabsToRight(0)));  // the last tab has nothing right of it

    openAll({"Q", "R", "S", "Q"});
    EXPECT_TRUE(run(controller->closeTabsToRight(2)));
    EXPECT_EQ(titles(), (QStringList{"P", "Q", "R"}));
    EXPECT_EQ(currentTitle(), "Q");
    EXPECT_EQ(controller->activeIndex(), 1);

    // Unsaved metadata to the right is asked about, as for the other tabs; no closes on no.
    entries[2]->setTitle(QStringLiteral("R renamed"));
    continueBulk = false;
    EXPECT_FALSE(run(controller->closeTabsToRight(0)));
    EXPECT_EQ(bulkAsked, QList<int>{1});
    EXPECT_EQ(titles().size(), 3);
    EXPECT_FALSE(run(controller->closeOtherTabs(0)));
    EXPECT_EQ(bulkAsked, (QList<int>{1, 1}));
    EXPECT_EQ(titles().size(), 3);

    continueBulk = true;
    EXPECT_TRUE(run(controller->closeOtherTabs(0)));
    EXPECT_EQ(titles(), QStringList{"P"});
    EXPECT_EQ(controller->activeIndex(), 0);
    EXPECT_EQ(currentTitle(), "P");

    // A single tab: nothing asked, it stays, the state is saved.
    sessionPaths.clear();
    EXPECT_TRUE(run(controller->closeOtherTabs(0)));
    EXPECT_EQ(titles(), QStringList{"P"});
    EXPECT_EQ(sessionPaths, QStringList{storedPathOf(*entries[0])});
}

TEST_F(TabsControllerTest, ReorderMovesBeforeTheDropTargetAndKeepsTheActiveNote) {
    struct Case {
        int from, to;
        QStringList order;
        int active;
    };
    const Case cases[] = {
        {0, 2, {"Q", "P", "R", "S"}, 2},  // P onto R
        {3, 1, {"P", "S", "Q", "R"}, 3},  // S onto Q
        {2, 2, {"P", "Q", "R", "S"}, 2},  // onto itself
        {2, 3, {"P", "Q", "R", "S"}, 2},  // just before its right neighbour is where it is
        {5, 0, {"P", "Q", "R", "S"}, 2},  // out of range
    };
    for (const Case& c : cases) {
        make();
        openAll({"P", "Q", "R", "S", "R"});
        controller->reorderTabs(c.from, c.to);
        EXPECT_EQ(titles(), c.order) << c.from << "->" << c.to;
        EXPECT_EQ(controller->activeIndex(), c.active) << c.from << "->" << c.to;
        EXPECT_EQ(currentTitle(), "R");
    }
}

TEST_F(TabsControllerTest, NextAndPreviousWrapAround) {
    make();
    controller->switchToNextTab();  // no tabs: nothing
    EXPECT_EQ(controller->current(), nullptr);
    openAll({"P"});
    controller->switchToNextTab();
    EXPECT_EQ(currentTitle(), "P");
    openAll({"Q", "R"});
    controller->switchToNextTab();
    EXPECT_EQ(currentTitle(), "P");
    controller->switchToPreviousTab();
    EXPECT_EQ(currentTitle(), "R");
    controller->switchToPreviousTab();
    EXPECT_EQ(currentTitle(), "Q");
    EXPECT_EQ(controller->activeIndex(), 1);
}

TEST_F(TabsControllerTest, SingleTabModeSwitchesOneNoteAndSavesTheNoteLeft) {
    make();
    controller->setMultiTab(false);
    run(controller->openNote(entries[0]));
    EXPECT_TRUE(controller->tabs().isEmpty());
    EXPECT_EQ(currentTitle(), "P");
    const quint64 generation = controller->switchGeneration();
    run(controller->openNote(entries[0]));  // the current note: nothing
    EXPECT_EQ(controller->switchGeneration(), generation);

    entries[0]->setTitle(QStringLiteral("P renamed"));
    run(controller->openNote(entries[1]));
    EXPECT_EQ(currentTitle(), "Q");
    EXPECT_EQ(controller->switchGeneration(), generation + 1);
    ASSERT_TRUE(settle([&] { return vault.store().findRecord(ids[0])->title == "P renamed"; }));
    EXPECT_TRUE(controller->isNoteEditing(ids[1]));
    EXPECT_FALSE(controller->isNoteEditing(ids[0]));
}

TEST_F(TabsControllerTest, ASecondSwitchWhileOneRunsIsDropped) {
    // The first switch waits in its unlock; a second one meanwhile does nothing.
    TabsController::Host host;
    host.useWindows = false;
    std::optional<Completion<std::optional<QString>>> gate;
    gate.emplace();
    host.unlockMasked = [&](std::shared_ptr<NoteEntry>) -> QCoro::Task<std::optional<QString>> {
        const Completion<std::optional<QString>> waiting = *gate;
        const std::optional<QString> content = co_await waiting;
        co_return content;
    };
    TabsController c(std::move(host));
    c.setMultiTab(false);
    entries[0]->masked = true;
    auto first = c.switchToNote(entries[0]);
    EXPECT_TRUE(c.switching());
    run(c.switchToNote(entries[1]));
    EXPECT_EQ(c.current(), nullptr);
    gate->complete(QStringLiteral("unlocked body"));
    run(std::move(first));
    EXPECT_FALSE(c.switching());
    EXPECT_EQ(c.current(), entries[0]);
    EXPECT_EQ(entries[0]->text, "unlocked body");
    EXPECT_FALSE(entries[0]->dirty);
}

TEST_F(TabsControllerTest, LazyLoadingKeepsTheUpdatedTimeAndACancelledUnlockAddsNoTab) {
    TabsController::Host host;
    host.useWindows = false;
    std::optional<QString> answer;
    host.unlockMasked = [&](std::shared_ptr<NoteEntry>) -> QCoro::Task<std::optional<QString>> { co_return answer; };
    TabsController c(std::move(host));
    entries[0]->masked = true;
    entries[1]->masked = true;
    const std::optional<qint64> updated = entries[1]->meta.updatedMs;

    run(c.openNote(entries[0]));  // cancelled
    EXPECT_TRUE(c.tabs().isEmpty());

    answer = QStringLiteral("content");
    c.restoreTabs({entries[1], entries[2]}, 1);
    EXPECT_EQ(c.current(), entries[2]);
    run(c.switchToTab(0));
    EXPECT_FALSE(entries[1]->masked);
    EXPECT_EQ(entries[1]->text, "content");
    EXPECT_EQ(entries[1]->meta.updatedMs, updated);
    EXPECT_FALSE(entries[1]->dirty);
}

TEST_F(TabsControllerTest, TheNoPasswordCachePolicyMasksANoteWhenItIsLeft) {
    make();
    int forgotten = 0;
    TabsController::Host host;
    host.useWindows = false;
    host.forgetPlainContent = [&](std::shared_ptr<NoteEntry>) { ++forgotten; };
    TabsController c(std::move(host));
    c.setNpCachePolicy(QStringLiteral("none"));
    entries[0]->meta.hasNp = true;
    run(c.openNote(entries[0]));
    run(c.openNote(entries[1]));
    EXPECT_TRUE(entries[0]->masked);
    EXPECT_EQ(forgotten, 1);
    run(c.openNote(entries[2]));
    EXPECT_FALSE(entries[1]->masked);  // no note password: stays open
}

TEST_F(TabsControllerTest, ProtectedAndHiddenNotesNeverReachTheLastOpenedFile) {
    make();
    openAll({"P"});
    EXPECT_EQ(lastOpenedText(), ids[0]);
    run(controller->openNote(entry(hiddenId)));
    auto locked = entries[1];
    locked->meta.hasNp = true;
    run(controller->openNote(locked));
    EXPECT_EQ(lastOpenedText(), ids[0]);
    EXPECT_EQ(controller->lastOpenedNoteId(), ids[0]);
    // A new controller reads it back for the vault.
    make();
    EXPECT_EQ(controller->lastOpenedNoteId(), ids[0]);
    controller->saveLastOpenedNote(QString());
    EXPECT_EQ(lastOpenedText(), "<none>");
}

// Opening the note that is already the last opened one (a restored session) writes nothing:
// the file is the same one, not a renamed copy of the same bytes; another note replaces it.
TEST_F(TabsControllerTest, ReopeningTheLastOpenedNoteLeavesItsFileAlone) {
    make();
    openAll({"P"});
    ASSERT_EQ(lastOpenedText(), ids[0]);
    const QString file = QDir(vault.path()).filePath("last_opened_note.txt");
    const auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0ULL;
    };
    const qulonglong first = inode();
    ASSERT_NE(first, 0ULL);
    make();  // the next opening of the vault
    openAll({"P"});
    EXPECT_EQ(lastOpenedText(), ids[0]);
    EXPECT_EQ(inode(), first);
    openAll({"Q"});
    EXPECT_EQ(lastOpenedText(), ids[1]);
    EXPECT_NE(inode(), first);
}

TEST_F(TabsControllerTest, WindowRegistryEntriesFollowTheTabs) {
    make(true);
    // A note listed under a window that is gone opens in a tab, registered under the main window.
    run(WindowRegistry::instance().registerNote(ids[0], 7));
    openAll({"P"});
    EXPECT_EQ(titles(), QStringList{"P"});
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(ids[0])), 0);
    openAll({"Q"});
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(ids[1])), 0);
    EXPECT_TRUE(run(controller->closeTab(1)));
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(ids[1])), std::nullopt);
    // A tab taken to a window of its own keeps the window's entry.
    run(WindowRegistry::instance().registerNote(ids[0], 3));
    EXPECT_TRUE(run(controller->closeTab(0, {.skipSaveDialog = true, .skipUnregister = true})));
    EXPECT_EQ(run(WindowRegistry::instance().findNoteWindow(ids[0])), 3);
}

// A tab is its note: another entry of the same note (the list's, one rebuilt from the record)
// finds its tab, with or without the open-notes model, and a file outside the vault, which has
// no note id, never becomes a tab.
TEST_F(TabsControllerTest, ATabIsFoundByItsNoteWhateverEntryNamesIt) {
    for (const bool model : {true, false}) {
        holdInModel = model;
        make();
        openAll({"P", "Q"});
        infos.clear();
        run(controller->openNote(entry(ids[0])));
        EXPECT_EQ(titles(), (QStringList{"P", "Q"})) << model;
        EXPECT_EQ(controller->activeIndex(), 0) << model;
        EXPECT_EQ(infos, QStringList{"Switched to \"P\""}) << model;
        EXPECT_EQ(controller->indexOf(NoteId(ids[1])), 1) << model;
        EXPECT_EQ(controller->indexOf(NoteId(ids[2])), -1) << model;

        const QString loose = tmp.file("loose/todo.md");
        const NoteMeta meta(QStringLiteral("Todo"), false, NoteKind::note, 1, {});
        run(controller->openNote(std::make_shared<NoteEntry>(loose, meta, QStringLiteral("x"))));
        run(controller->openNote(std::make_shared<NoteEntry>(loose, meta, QStringLiteral("x"))));
        EXPECT_EQ(titles(), (QStringList{"P", "Q"})) << model;
        EXPECT_EQ(currentTitle(), "P") << model;
    }
}

TEST_F(TabsControllerTest, DroppingANoteTakesItsTabAway) {
    make();
    openAll({"P", "Q", "R", "Q"});
    controller->dropNote(ids[0]);
    EXPECT_EQ(titles(), (QStringList{"Q", "R"}));
    EXPECT_EQ(currentTitle(), "Q");
    EXPECT_EQ(controller->activeIndex(), 0);
    controller->dropNote(ids[1]);
    EXPECT_EQ(currentTitle(), "R");
    controller->dropNote(ids[2]);
    EXPECT_EQ(controller->current(), nullptr);
}

// A tab shows the entry the open-notes model shares: a note a window has open already opens
// in a tab with the window's entry (its unsaved edit kept), and the tab lets go as it closes.
TEST_F(TabsControllerTest, ATabSharesTheEntryOfANoteOpenElsewhereAndLetsGoWhenItCloses) {
    holdInModel = true;
    make();
    OpenNotes& model = vault.session().openNotes();
    const NoteId q(ids[1]);
    OpenNotes::Hold window = model.hold(q, [this] { return entry(ids[1]); });
    window.entry()->setTitle(QStringLiteral("Q in the window"));
    openAll({"P", "Q"});
    ASSERT_EQ(controller->tabs().size(), 2);
    EXPECT_EQ(controller->tabs()[1], window.entry());
    EXPECT_NE(controller->tabs()[1], entries[1]);
    EXPECT_TRUE(controller->tabs()[1]->dirty);
    EXPECT_EQ(model.holders(q), 2);
    EXPECT_EQ(model.holders(NoteId(ids[0])), 1);

    unsavedAnswers = {TabsController::UnsavedAnswer::discard};
    EXPECT_TRUE(run(controller->closeTab(1)));
    EXPECT_EQ(model.holders(q), 1);
    EXPECT_TRUE(run(controller->closeTab(0)));
    EXPECT_FALSE(model.isOpen(NoteId(ids[0])));
}

// A note becoming the current one is marked as opening until it has shown. A mark still there
// when the program stops (kept here past the controller's normal end, which removes it) names
// that note at the next opening of the vault, once. Closing the vault takes the mark away.
TEST_F(TabsControllerTest, ANoteWhoseOpeningDidNotFinishIsNamedAtTheNextOpening) {
    const QString mark = QDir(AppPaths::appDataDir()).filePath("opening_note.txt");
    const QString prefix = QDir::cleanPath(vault.path()) + "\n";
    const auto marked = [&] {
        QFile f(mark);
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<none>");
        const QString text = QString::fromUtf8(f.readAll());
        return text.startsWith(prefix) ? text.mid(prefix.size()) : "<another vault> " + text;
    };
    make();
    EXPECT_EQ(controller->takeUnfinishedOpening(), std::nullopt);
    // An older mark that others could read: written anew, it is the owner's alone.
    test::writeFile(mark, "old");
    QFile(mark).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
    openAll({"P"});
    EXPECT_EQ(marked(), ids[0]);
    EXPECT_EQ(QFileInfo(mark).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    controller->openingShown(ids[0]);
    EXPECT_EQ(marked(), "<none>");
    openAll({"Q"});  // its first paint never comes
    EXPECT_EQ(marked(), ids[1]);
    dropController();
    EXPECT_EQ(marked(), "<none>");  // a normal end
    {
        QFile f(mark);  // as a program stopped while Q opened leaves it
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((prefix + ids[1]).toUtf8());
    }

    make();  // the next start
    EXPECT_EQ(controller->takeUnfinishedOpening(), ids[1]);
    EXPECT_EQ(controller->takeUnfinishedOpening(), std::nullopt);
    // Another note opening takes the mark's place; word of another note's paint changes nothing.
    openAll({"R"});
    EXPECT_EQ(marked(), ids[2]);
    controller->openingShown(ids[1]);
    EXPECT_EQ(marked(), ids[2]);
    controller->setVault(std::nullopt);
    EXPECT_EQ(marked(), "<none>");
    controller->setVault(vault.path());
    EXPECT_EQ(controller->takeUnfinishedOpening(), std::nullopt);
}
