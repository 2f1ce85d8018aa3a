#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"

#include "config/s.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_shortcut_layer.h"
#include "core/derived/derived_service.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/explorer/date_ranges.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/selection_model.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/multi_select_toolbar.h"
#include "ui/sidebar/note_card_grid.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/views/calendar_month_view.h"
#include "ui/sidebar/views/date_tree_view.h"
#include "ui/sidebar/views/tag_tree_view.h"
#include "services/session/knowledge_vault_session.h"
#include "widgets/knowledge/batch_tag_dialog.h"
#include "widgets/note_list_menu/note_context_menu.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QPushButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace skerrow;
using namespace skerrow::sidebar;
using explorer::Entry;
using test::TestNote;
using test::TestVault;

namespace {

// 2026-12-18 10:00 local time.
const qint64 kNow = QDateTime(QDate(2026, 12, 18), QTime(10, 0)).toMSecsSinceEpoch();
qint64 at(int y, int m, int d, int h = 9, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

struct Fixture {
    ScopedManualClock clock{kNow};
    test::TempDir settingsDir;
    TestVault vault;
    NoteId current;  // the note the editor shows
    bool refuseSwitch = false;
    explorer::NoteListEngine engine;
    std::unique_ptr<NoteListPanel> outer;
    NoteListBody* panel = nullptr;
    QStringList renamed;
    Entry editorEntry;  // the open editor's own entry of a note

    Fixture() {
        AppPaths::setAppDataDirOverride(settingsDir.path());
        vault.add({.title = QStringLiteral("Alpha"), .body = QStringLiteral("alpha body"), .tags = {QStringLiteral("work")},
                   .updatedMs = at(2026, 12, 18, 7, 5)});
        vault.add({.title = QStringLiteral("Beta"), .tags = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Today"),
                                                             QStringLiteral("c"), QStringLiteral("d")},
                   .pinned = true, .updatedMs = at(2026, 3, 7)});
        vault.add({.title = QStringLiteral("  "), .updatedMs = at(2009, 1, 1)});
        vault.add({.title = QStringLiteral("Delta"), .hidden = true, .updatedMs = at(2026, 12, 1)});
        vault.add({.title = QStringLiteral("Gamma"), .updatedMs = at(2026, 12, 17)});
        engine.attach(vault.sessionShared());
        test::run(engine.scan());
        outer = std::make_unique<NoteListPanel>(engine);
        panel = outer->body();
        NoteListBody::Hooks hooks;
        hooks.openNote = [this](QString id) -> QCoro::Task<void> {
            if (!refuseSwitch) current = NoteId(id);
            co_return;
        };
        hooks.currentNote = [this] { return current; };
        hooks.openEntry = [this](const QString& id) -> Entry {
            return editorEntry && editorEntry->id() == id ? editorEntry : nullptr;
        };
        hooks.renamed = [this](Entry note, QString title, QString) -> QCoro::Task<void> {
            renamed << note->id() + QLatin1Char('=') + title;
            co_return;
        };
        panel->setHooks(hooks);
        panel->setMenuCallbacks(panel->ownMenuCallbacks());
        // A click opens the note, as the page does.
        QObject::connect(panel, &NoteListBody::noteActivated, panel, [this](const QString& id) {
            if (!refuseSwitch) current = NoteId(id);
        });
        outer->resize(380, 700);
        outer->show();
        engine.switchToListMode(explorer::ListMode::titles);
        outer->refresh();
    }
    ~Fixture() {
        outer.reset();
        engine.detach();
        vault.close();
        AppPaths::setAppDataDirOverride({});
    }
    Entry byTitle(const QString& title) const {
        for (const Entry& e : engine.notes())
            if (e->meta.title == title) return e;
        return nullptr;
    }
    QRect rowRect(const NoteId& id) const {
        const int row = panel->listModel()->rowOfNote(id);
        return panel->listView()->visualRect(panel->listModel()->index(row));
    }
    void click(const Entry& note, Qt::KeyboardModifiers mods = {}) {
        QWidget* vp = panel->listView()->viewport();
        const QPoint p = rowRect(note->noteId()).center() + QPoint(-20, 0);
        QTest::mousePress(vp, Qt::LeftButton, mods, p);
        QTest::mouseRelease(vp, Qt::LeftButton, mods, p);
    }
    IndexRecord record(const Entry& note) const { return *vault.store().findRecord(note->id()); }
    // The open rename field (a closed one may linger until deleted).
    QLineEdit* renameField() const {
        for (QLineEdit* e : panel->listView()->findChildren<QLineEdit*>(QStringLiteral("inlineRename")))
            if (e->isVisible()) return e;
        return nullptr;
    }
};

}  // namespace

TEST(NoteListBodyTest, TitleRowsReadTitleStatesAndTime) {
    Fixture f;
    SidebarListModel* model = f.panel->listModel();
    QStringList texts;
    for (int i = 0; i < model->rowCount(); ++i) texts << model->accessibleText(i);
    // Pinned first, then newest; the hidden note is not listed.
    EXPECT_EQ(texts, (QStringList{"Beta, pinned, 3/7", "Alpha, 07:05", "Gamma, 12/17", "(Untitled), 9/1/1"}));
    auto* delegate = qobject_cast<RowDelegateBase*>(f.panel->listView()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->rowHeight(*model, 0), 38);
    f.panel->selection().addNoteToSelection(f.byTitle(QStringLiteral("Alpha"))->noteId());
    EXPECT_EQ(model->accessibleText(1), QStringLiteral("Alpha, selected, 07:05"));
}

// The selection names notes by id: a rescan (new entries for the same notes) keeps it, and a
// copy of the vault (its notes have the same ids) starts with none of it.
TEST(NoteListBodyTest, SelectionOutlivesARescanButNotTheVaultItWasMadeIn) {
    Fixture f;
    const NoteId alpha = f.byTitle(QStringLiteral("Alpha"))->noteId();
    const NoteId gamma = f.byTitle(QStringLiteral("Gamma"))->noteId();
    explorer::SelectionModel& s = f.panel->selection();
    s.addNoteToSelection(alpha);
    s.addNoteToSelection(gamma);
    const Entry before = f.byTitle(QStringLiteral("Alpha"));
    test::run(f.engine.scan());
    f.outer->refresh();
    ASSERT_NE(f.byTitle(QStringLiteral("Alpha")), before);  // the scan made new entries
    const explorer::EntryList selected = s.selectedNotes(f.engine.notes());
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected.front(), f.byTitle(QStringLiteral("Alpha")));
    EXPECT_EQ(f.panel->listModel()->accessibleText(f.panel->listModel()->rowOfNote(alpha)),
              QStringLiteral("Alpha, selected, 07:05"));

    // The same notes, ids and all, in another vault.
    f.engine.detach();
    f.vault.close();
    test::TempDir copies;
    const QString copyPath = copies.file(QStringLiteral("copy"));
    QDirIterator it(f.vault.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo from(it.next());
        const QString to = copyPath + QLatin1Char('/') + QDir(f.vault.path()).relativeFilePath(from.filePath());
        if (from.isDir()) ASSERT_TRUE(QDir().mkpath(to));
        else ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from.filePath(), to)) << to.toStdString();
    }
    TestVault copy(copyPath);
    f.engine.attach(copy.sessionShared());
    test::run(f.engine.scan());
    f.outer->refresh();
    const Entry copied = f.byTitle(QStringLiteral("Alpha"));
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->noteId(), alpha);
    EXPECT_EQ(s.selectedCount(), 0);
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_EQ(f.panel->listModel()->accessibleText(f.panel->listModel()->rowOfNote(alpha)), QStringLiteral("Alpha, 07:05"));
    f.engine.detach();
    copy.close();
}

TEST(NoteListBodyTest, FlatListRowsHeightsFollowSnippetAndTags) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::flat);
    SidebarListModel* model = f.panel->listModel();
    // The pinned card leads; open every day.
    for (const ListItem& it : std::vector<ListItem>(model->items()))
        if (it.kind == ItemKind::dayHeader && !it.expanded) f.panel->toggleDay(it.key);
    auto* delegate = qobject_cast<RowDelegateBase*>(f.panel->listView()->itemDelegate());
    const auto heightOf = [&](const QString& title) {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->item(i).kind == ItemKind::noteRow && model->item(i).note->meta.title == title)
                return delegate->rowHeight(*model, i) - 2;
        return -1;
    };
    // A note whose body is loaded (it was opened) shows its text without Markdown marks.
    const Entry alpha = f.byTitle(QStringLiteral("Alpha"));
    alpha->masked = false;
    alpha->text = QStringLiteral("# Alpha\n- alpha **body**");
    f.outer->refresh();
    EXPECT_EQ(heightOf(QStringLiteral("Alpha")), 94);  // a tag line and two snippet lines
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i).note == alpha) {
            EXPECT_EQ(model->snippetOf(i), QStringLiteral("Alpha alpha body"));
        }
    }
    EXPECT_EQ(heightOf(QStringLiteral("Beta")), 48);   // tags, no text
    EXPECT_EQ(heightOf(QStringLiteral("Gamma")), 40);
    EXPECT_EQ(model->item(0).kind, ItemKind::pinnedHeader);
    EXPECT_EQ(model->item(1).note->meta.title, QStringLiteral("Beta"));
}

TEST(NoteListBodyTest, ClicksAndModifiersSelectWithTheRangeFlash) {
    Fixture f;
    const Entry beta = f.byTitle(QStringLiteral("Beta")), alpha = f.byTitle(QStringLiteral("Alpha")),
                gamma = f.byTitle(QStringLiteral("Gamma"));
    explorer::SelectionModel& s = f.panel->selection();
    f.click(alpha);
    EXPECT_EQ(f.current, alpha->noteId());  // a plain click opens
    f.click(beta, Qt::ControlModifier);
    EXPECT_TRUE(s.isMultiSelectMode());
    EXPECT_TRUE(f.panel->toolbar()->isVisible());
    EXPECT_EQ(f.panel->toolbar()->countLabel()->text(), QStringLiteral("Selected: 1 item"));
    f.click(gamma, Qt::ShiftModifier);
    EXPECT_EQ(s.selectedIds(), (QList<NoteId>{beta->noteId(), alpha->noteId(), gamma->noteId()}));
    EXPECT_TRUE(s.isFlashing(alpha->noteId()));
    f.clock->advance(150);
    EXPECT_FALSE(s.flashActive());
    f.click(alpha);  // in the mode a plain click toggles
    EXPECT_FALSE(s.isSelected(alpha->noteId()));
    EXPECT_EQ(f.current, alpha->noteId());
    // Select All takes every note, the hidden one too; Exit ends the mode.
    f.panel->toolbar()->findChild<QAbstractButton*>(QStringLiteral("selectAll"))->click();
    EXPECT_EQ(s.selectedCount(), 5);
    f.panel->toolbar()->findChild<QAbstractButton*>(QStringLiteral("exitMultiSelect"))->click();
    EXPECT_FALSE(s.isMultiSelectMode());
    EXPECT_FALSE(f.panel->toolbar()->isVisible());
}

TEST(NoteListBodyTest, APressHeldStillEntersMultiSelection) {
    Fixture f;
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    QWidget* vp = f.panel->listView()->viewport();
    f.panel->window()->resize(800, 700);
    const QPoint p = f.rowRect(gamma->noteId()).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, p);
    f.clock->advance(NoteListView::kLongPressMs - 1);
    EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
    f.clock->advance(1);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
    EXPECT_TRUE(f.panel->selection().isMultiSelectMode());
    EXPECT_TRUE(f.panel->selection().isSelected(gamma->noteId()));
    EXPECT_TRUE(f.current.isEmpty());  // the note was not opened
}

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses on the note's row, moves by (dx, dy) in steps and releases; midway runs before the release.
void swipe(Fixture& f, const Entry& note, int dx, int dy = 0, const std::function<void()>& midway = {}) {
    QWidget* vp = f.panel->listView()->viewport();
    const QPoint start = f.rowRect(note->noteId()).center();
    sendMouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i)
        sendMouse(vp, QEvent::MouseMove, start + QPoint(dx * i / 4, dy * i / 4), Qt::NoButton, Qt::LeftButton);
    if (midway) midway();
    sendMouse(vp, QEvent::MouseButtonRelease, start + QPoint(dx, dy), Qt::LeftButton, Qt::NoButton);
}

}  // namespace

// In the narrow layout a row swiped far enough towards the end pins or unpins its note,
// towards the start trashes it, each after switching to it; a short swipe does nothing.
TEST(NoteListBodyTest, SwipesPinAndTrashTheNoteTheyOpenFirst) {
    struct Case {
        const char* title;
        double share;  // of the row's width, positive: rightwards
        bool pinned, trashed, opened;
    };
    for (const Case c : {Case{"Gamma", 0.5, true, false, true}, Case{"Beta", 0.5, false, false, true},
                         Case{"Gamma", -0.5, false, true, true}, Case{"Gamma", 0.3, false, false, false},
                         Case{"Gamma", -0.3, false, false, false}}) {
        Fixture f;
        ASSERT_TRUE(f.panel->listView()->swipeEnabled());
        const Entry note = f.byTitle(QString::fromLatin1(c.title));
        const int width = f.rowRect(note->noteId()).width();
        swipe(f, note, int(c.share * width));
        // Until the swipe's whole effect shows: a trash ends once the row has left the list too.
        ASSERT_TRUE(test::settle([&] {
            if (!c.opened) return true;
            const IndexRecord now = f.record(note);
            return now.pinned == c.pinned && now.trashed == c.trashed &&
                   (f.panel->listModel()->rowOfNote(note->noteId()) >= 0) == !c.trashed;
        }));
        test::drain();
        const IndexRecord r = f.record(note);
        EXPECT_EQ(r.pinned, c.pinned) << c.title << ' ' << c.share;
        EXPECT_EQ(r.trashed, c.trashed) << c.title << ' ' << c.share;
        EXPECT_EQ(f.current == note->noteId(), c.opened) << c.title << ' ' << c.share;
        // A trashed note leaves the list; the swiped row itself is never dismissed.
        EXPECT_EQ(f.panel->listModel()->rowOfNote(note->noteId()) >= 0, !c.trashed) << c.title << ' ' << c.share;
        EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
    }
}

// The fault: a swipe whose switch to its note was refused acted on the note left current.
TEST(NoteListBodyTest, ASwipeStopsWhenTheSwitchWasRefused) {
    Fixture f;
    const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
    f.current = alpha->noteId();
    f.refuseSwitch = true;
    const int width = f.rowRect(gamma->noteId()).width();
    swipe(f, gamma, -width / 2);
    swipe(f, gamma, width / 2);
    test::drain();
    for (const Entry& n : {alpha, gamma}) {
        EXPECT_FALSE(f.record(n).trashed) << n->meta.title.toStdString();
        EXPECT_FALSE(f.record(n).pinned) << n->meta.title.toStdString();
    }
    EXPECT_EQ(f.current, alpha->noteId());
}

// While moving, the row slides and uncovers the trash on the error tint; it slides back after.
TEST(NoteListBodyTest, ASwipeUncoversItsActionAndOnlySidewaysMovesSwipe) {
    Fixture f;
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    const QRect row = f.rowRect(gamma->noteId());
    QWidget* vp = f.panel->listView()->viewport();
    const QPoint probe(row.right() - 60, row.top() + 4);
    const QColor before = vp->grab().toImage().pixelColor(probe);
    QColor during;
    swipe(f, gamma, -row.width() / 3, 0, [&] { during = vp->grab().toImage().pixelColor(probe); });
    EXPECT_GT(during.red(), during.green() + 8) << during.name().toStdString();
    EXPECT_NE(during, before);
    // Slid back (a third is not enough): the row covers the tint again (at most hovered).
    const QColor after = vp->grab().toImage().pixelColor(probe);
    EXPECT_LE(after.red(), after.green()) << after.name().toStdString();
    EXPECT_FALSE(f.record(gamma).trashed);
    // A mostly vertical movement is no swipe.
    swipe(f, gamma, -row.width() / 2, row.width());
    test::drain();
    EXPECT_FALSE(f.record(gamma).trashed);
    // Multi-selection and wide windows do not swipe.
    f.panel->selection().addNoteToSelection(gamma->noteId());
    EXPECT_FALSE(f.panel->listView()->swipeEnabled());
    f.panel->selection().exitMultiSelectMode();
    f.outer->resize(NoteListView::kNarrowLayoutWidth, 700);
    EXPECT_FALSE(f.panel->listView()->swipeEnabled());
}

// A finger swipes as the mouse does (touches the list leaves to Qt arrive as mouse events).
TEST(NoteListBodyTest, AFingerSwipesLikeTheMouse) {
    Fixture f;
    static QPointingDevice* finger = QTest::createTouchDevice();
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    const QRect r = f.rowRect(gamma->noteId());
    QWidget* vp = f.panel->listView()->viewport();
    const QPoint start = r.center();
    QTest::touchEvent(vp, finger).press(0, start, vp);
    for (int i = 1; i <= 8; ++i) QTest::touchEvent(vp, finger).move(0, start - QPoint(r.width() * i / 16, 0), vp);
    QTest::touchEvent(vp, finger).release(0, start - QPoint(r.width() / 2, 0), vp);
    ASSERT_TRUE(test::settle([&] { return f.record(gamma).trashed; }));
    test::drain();  // the trash and the list's rescan finish before the vault closes
    EXPECT_EQ(f.current, gamma->noteId());
}

// A card held still enters multi-selection on a wide window; held again it opens the menu.
TEST(NoteListBodyTest, ACardHeldStillSelectsAndHeldAgainOpensTheMenu) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    f.outer->resize(800, 700);
    f.engine.switchToListMode(explorer::ListMode::cardGrid);
    NoteCardGrid* grid = f.panel->cardGrid();
    ASSERT_TRUE(grid->isVisible());
    const Entry first = grid->noteAt(0);
    ASSERT_NE(first, nullptr);
    const QPoint p = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, p);
    f.clock->advance(NoteCardGrid::kLongPressMs);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(f.panel->selection().isMultiSelectMode());
    EXPECT_TRUE(f.panel->selection().isSelected(first->noteId()));
    EXPECT_TRUE(f.current.isEmpty());
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, p);
    f.clock->advance(NoteCardGrid::kLongPressMs);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, p);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    // The note is selected, so the menu is the selection's.
    EXPECT_NE(NoteContextMenu::openMenu()->findChild<QAction*>(QStringLiteral("cancel_selection")), nullptr);
    NoteContextMenu::openMenu()->hide();
    test::drain();
    // A tap in the mode toggles the card's note instead of opening it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
    EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
    EXPECT_TRUE(f.current.isEmpty());
}

TEST(NoteListBodyTest, InlineRenameWritesTitleTimeAndAliasAndEscapeWritesNothing) {
    Fixture f;
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    f.editorEntry = std::make_shared<NoteEntry>(gamma->noteId(), gamma->vaultDir(), NoteMeta(QStringLiteral("Gamma"), false, NoteKind::note, 1, {}),
                                                QString(), 1, false);
    ASSERT_TRUE(f.panel->startInlineRename(gamma->noteId()));
    QLineEdit* edit = f.renameField();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Gamma"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(f.record(gamma).title, QStringLiteral("Gamma"));
    EXPECT_TRUE(f.panel->renamingNote().isEmpty());

    test::drain();  // the closed field goes
    ASSERT_TRUE(f.panel->startInlineRename(gamma->noteId()));
    edit = f.renameField();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("  Gamma ray  "));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test::settle([&] { return !f.renamed.isEmpty(); }));
    const IndexRecord r = f.record(gamma);
    EXPECT_TRUE(r.aliases.contains(QStringLiteral("Gamma")));
    // The open editor's entry saves the same title and aliases.
    EXPECT_EQ(f.editorEntry->meta.title, QStringLiteral("Gamma ray"));
    EXPECT_EQ(f.editorEntry->meta.aliases, r.aliases);
    EXPECT_EQ(r.title, QStringLiteral("Gamma ray"));
    EXPECT_EQ(r.titleUpdatedMs(), kNow);
    EXPECT_EQ(gamma->meta.title, QStringLiteral("Gamma ray"));
    EXPECT_EQ(f.renamed, QStringList{gamma->id() + QStringLiteral("=Gamma ray")});
    // The unchanged title with spaces around it writes nothing.
    const qint64 updated = f.record(gamma).updated;
    f.clock->advance(1000);
    test::run(f.panel->submitInlineRename(gamma, QStringLiteral("  Gamma ray ")));
    EXPECT_EQ(f.record(gamma).updated, updated);
}

// The vault's search (the derived index) finds a note renamed from the list under its new title,
// and no longer as a title hit under the old one.
TEST(NoteListBodyTest, ANoteRenamedFromTheListIsSearchedUnderItsNewTitle) {
    Fixture f;
    test::run(VaultDerivedIndex::initDerivedServices(f.vault.session(), f.vault.storeShared(), true));
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    ASSERT_TRUE(test::run(f.panel->renameNote(gamma, QStringLiteral("Zephyr notes"))));
    test::run(f.vault.session().derived().flushPending());
    const std::vector<SearchResult> hits = f.vault.session().notes().search({QStringLiteral("zephyr")});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front().noteId, gamma->id());
    EXPECT_EQ(hits.front().title, QStringLiteral("Zephyr notes"));
    for (const SearchResult& r : f.vault.session().notes().search({QStringLiteral("gamma")}))
        EXPECT_FALSE(r.titleMatch) << r.noteId.toStdString();
}

// A rename the index cannot take leaves the list with the old title and says so.
TEST(NoteListBodyTest, AFailedRenamePutsTheOldTitleBack) {
    Fixture f;
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    QStringList failures;
    QObject::connect(f.panel, &NoteListBody::renameFailed, [&](const QString& m) { failures << m; });
    f.vault.store().lock();
    test::run(f.panel->submitInlineRename(gamma, QStringLiteral("Renamed")));
    EXPECT_EQ(gamma->meta.title, QStringLiteral("Gamma"));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(f.renamed.isEmpty());
}

// A pin asked from the menu acts only when the switch to its note happened.
TEST(NoteListBodyTest, AMenuActionStopsWhenTheSwitchWasRefused) {
    Fixture f;
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    f.current = f.byTitle(QStringLiteral("Alpha"))->noteId();
    f.refuseSwitch = true;
    test::run(f.panel->menuCallbacks().onTogglePinned(gamma));
    EXPECT_FALSE(gamma->meta.pinned);
    EXPECT_FALSE(f.record(gamma).pinned);
    EXPECT_FALSE(f.record(f.byTitle(QStringLiteral("Alpha"))).pinned);
    f.refuseSwitch = false;
    test::run(f.panel->menuCallbacks().onTogglePinned(gamma));
    EXPECT_TRUE(f.record(gamma).pinned);
}

TEST(NoteListBodyTest, CancelSelectionEndsTheMultiSelection) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
    f.panel->selection().addNoteToSelection(alpha->noteId());
    f.panel->selection().addNoteToSelection(gamma->noteId());
    auto task = f.panel->showNoteContextMenu(QPoint(20, 20), alpha);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    QMenu* menu = NoteContextMenu::openMenu();
    ASSERT_NE(menu->findChild<QAction*>(QStringLiteral("batch_delete")), nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("batch_delete"))->text(), QStringLiteral("Move to Trash (2)"));
    menu->findChild<QAction*>(QStringLiteral("cancel_selection"))->trigger();
    menu->hide();
    test::run(std::move(task));
    EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
    EXPECT_EQ(f.panel->selection().selectedCount(), 0);
}

TEST(NoteListBodyTest, BatchPinFromTheSelectionMenuStoresEveryNote) {
    Fixture f;
    const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
    f.panel->selection().addNoteToSelection(alpha->noteId());
    f.panel->selection().addNoteToSelection(gamma->noteId());
    test::run(NoteContextMenu::handleAction(QStringLiteral("batch_pin_all"), nullptr,
                                            f.panel->selection().selectedNotes(f.engine.notes()),
                                            f.panel->menuCallbacks()));
    EXPECT_TRUE(f.record(alpha).pinned);
    EXPECT_TRUE(f.record(gamma).pinned);
    EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
}

TEST(NoteListBodyTest, PinnedCardFoldsAndExpands) {
    Fixture f;
    test::run(f.panel->menuCallbacks().onTogglePinned(f.byTitle(QStringLiteral("Gamma"))));
    f.engine.switchToListMode(explorer::ListMode::flat);
    const auto kinds = [&] {
        QStringList out;
        for (const ListItem& i : f.panel->listModel()->items()) {
            if (!i.inPinnedCard) break;
            out << (i.note ? i.note->meta.title : QString::number(int(i.kind)));
        }
        return out;
    };
    const QString header = QString::number(int(ItemKind::pinnedHeader)), footer = QString::number(int(ItemKind::pinnedFooter)),
                  end = QString::number(int(ItemKind::pinnedEnd));
    ASSERT_EQ(kinds().size(), 3);
    EXPECT_EQ(kinds().last(), footer);
    f.panel->togglePinnedExpanded();
    EXPECT_EQ(kinds().size(), 4);
    EXPECT_EQ(f.panel->listModel()->accessibleText(0), QStringLiteral("Pinned Notes (2), Hide Pinned"));
    f.panel->togglePinnedCollapsed();
    EXPECT_EQ(kinds(), (QStringList{header, end}));
    EXPECT_EQ(f.panel->listModel()->accessibleText(0), QStringLiteral("Pinned Notes (2), Show Pinned"));
    f.panel->togglePinnedCollapsed();
    EXPECT_EQ(kinds().size(), 3);  // unfolding shows one pinned note again
}

TEST(NoteListBodyTest, CardsShowTheFirstLinesOfTheNote) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::cardGrid);
    EXPECT_TRUE(f.panel->cardGrid()->isVisible());
    const Entry alpha = f.byTitle(QStringLiteral("Alpha"));
    CardPreviewCache* cache = f.panel->previews();
    ASSERT_TRUE(test::settle([&] {
        f.panel->cardGrid()->viewport()->repaint();
        return cache->preview(alpha) != nullptr;
    }));
    EXPECT_EQ(cache->preview(alpha)->text, QStringLiteral("alpha body"));
    ASSERT_TRUE(test::settle([&] {
        f.panel->cardGrid()->viewport()->repaint();
        for (const Entry& n : f.panel->shownNotes())
            if (cache->loading(*n)) return false;
        return true;
    }));
    const int loads = cache->loadsStarted();
    f.panel->refresh();
    f.panel->cardGrid()->viewport()->repaint();
    test::drain();
    EXPECT_EQ(cache->loadsStarted(), loads);  // an unchanged note is not read again
}

TEST(NoteListBodyTest, EveryControlHasANameInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        Fixture f;
        // The test vault speaks English while it lives; the language under test comes after it.
        ScopedLocalization l{QString::fromLatin1(lang)};
        f.outer->retranslate();
        f.panel->selection().addNoteToSelection(f.byTitle(QStringLiteral("Alpha"))->noteId());
        f.engine.switchToDimension(explorer::NavDimension::topics);
        f.engine.switchToListMode(explorer::ListMode::titles);
        QStringList unnamed;
        for (QWidget* w : f.outer->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(f.outer.get())) continue;
            const bool operable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                  qobject_cast<QAbstractItemView*>(w) || w->inherits("skerrow::QVTagChip");
            if (operable && w->accessibleName().trimmed().isEmpty()) unnamed << w->objectName() + QLatin1Char(':') + w->metaObject()->className();
        }
        EXPECT_TRUE(unnamed.isEmpty()) << lang << ": " << unnamed.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(f.panel->quickBar()->isVisible()) << lang;
        const QString selectAll = f.panel->toolbar()->findChild<QAbstractButton*>(QStringLiteral("selectAll"))->accessibleName();
        EXPECT_EQ(selectAll, QString::fromUtf8(QByteArray(lang) == "en" ? "Select All" : "全选"));
    }
}

TEST(NoteListBodyTest, KeysMoveOpenAndOpenTheMenu) {
    ScopedLocalization en(QStringLiteral("en"));
    {
    Fixture f;
    NoteListView* view = f.panel->listView();
    view->setFocus();
    view->setCurrentIndex(f.panel->listModel()->index(0));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(f.current, f.panel->listModel()->item(1).note->noteId());
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    // Guarded: the next menu may be made where this one was freed, so an address says nothing.
    QPointer<QMenu> menu = NoteContextMenu::openMenu();
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("rename")), nullptr);
    menu->hide();
    test::drain();
    QTest::keyClick(view, Qt::Key_Menu);
    ASSERT_TRUE(test::settle([&] {
        QMenu* open = NoteContextMenu::openMenu();
        return open && open->isVisible() && (menu.isNull() || open != menu.data());
    }));
    // The list goes while its menu is open: the menu's wait ends without touching it.
    }
    // ...once the events the list's end queued have run (else its wait would never end).
    test::drain();
}

namespace {
QStringList selectedTitles(const Fixture& f) {
    QStringList out;
    for (const Entry& e : f.panel->selection().selectedNotes(f.engine.notes())) out << e->meta.title;
    return out;
}
}  // namespace

// Shift+Down and Shift+Up: the selection spans from the note the span started on to the current
// one, growing and shrinking (also past its start), and the mode is on with no mouse.
TEST(NoteListBodyTest, ShiftArrowsExtendTheSelectionFromWhereTheyStarted) {
    Fixture f;
    NoteListView* view = f.panel->listView();
    view->setFocus();
    view->setCurrentIndex(f.panel->listModel()->index(1));  // Beta, Alpha, Gamma, (untitled)
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(f.panel->selection().isMultiSelectMode());
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Alpha", "Gamma"}));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Alpha", "Gamma", ""}));
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);  // the last row: nothing further
    EXPECT_EQ(view->currentIndex().row(), 3);
    EXPECT_EQ(selectedTitles(f).size(), 3);
    for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Beta", "Alpha"}));
    EXPECT_EQ(f.panel->listModel()->accessibleText(1), QStringLiteral("Alpha, selected, 07:05"));
    // Plain arrows move without changing it; Space then toggles the current note.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Beta", "Alpha"}));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Beta", "Alpha", "Gamma"}));
    // Once the selection has ended, a span starts at the current note again.
    f.panel->selection().exitMultiSelectMode();
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedTitles(f), (QStringList{"Alpha", "Gamma"}));
}

// In the flat list a span passes over the day and pinned-card headers to the next note row.
TEST(NoteListBodyTest, AShiftArrowSpanPassesOverHeaders) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::flat);
    SidebarListModel* model = f.panel->listModel();
    for (const ListItem& it : std::vector<ListItem>(model->items()))
        if (it.kind == ItemKind::dayHeader && !it.expanded) f.panel->toggleDay(it.key);
    // The pinned card's Beta, its end, a day header, then Alpha: from Alpha up to Beta.
    int last = model->rowOfNote(f.byTitle(QStringLiteral("Alpha"))->noteId());
    int before = last - 1;
    while (before >= 0 && !model->item(before).note) --before;
    ASSERT_GE(before, 0);
    ASSERT_LT(before, last - 1) << "the fixture needs a header between the last two note rows";
    NoteListView* view = f.panel->listView();
    view->setFocus();
    view->setCurrentIndex(model->index(last));
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex().row(), before);
    EXPECT_EQ(f.panel->selection().selectedCount(), 2);
    EXPECT_TRUE(f.panel->selection().isSelected(model->item(last).note->noteId()));
    EXPECT_TRUE(f.panel->selection().isSelected(model->item(before).note->noteId()));
}

// A note row shows its tags as chips: its accessible description names them (a screen reader and
// the outside checks read it); title rows draw none and describe none.
TEST(NoteListBodyTest, NoteRowsDescribeTheirTags) {
    Fixture f;
    NoteListView* view = f.panel->listView();
    const auto descriptionOf = [&](const QString& title) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
        for (int i = 0; list && i < list->childCount(); ++i) {
            QAccessibleInterface* row = list->child(i);
            if (row && row->text(QAccessible::Name).startsWith(title + QStringLiteral(", ")))
                return row->text(QAccessible::Description);
        }
        return QStringLiteral("(no row)");
    };
    EXPECT_EQ(descriptionOf(QStringLiteral("Alpha")), QString());  // title rows
    f.engine.switchToListMode(explorer::ListMode::flat);
    SidebarListModel* model = f.panel->listModel();
    for (const ListItem& it : std::vector<ListItem>(model->items()))
        if (it.kind == ItemKind::dayHeader && !it.expanded) f.panel->toggleDay(it.key);
    EXPECT_EQ(descriptionOf(QStringLiteral("Alpha")), QStringLiteral("Tags: work"));
    // Beta's row sits under the pinned card's own list: its description read from the model.
    const QModelIndex beta = model->index(model->rowOfNote(f.byTitle(QStringLiteral("Beta"))->noteId()));
    EXPECT_EQ(beta.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Tags: a, b, c, d"));  // not the date label
    EXPECT_EQ(descriptionOf(QStringLiteral("Gamma")), QString());
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(descriptionOf(QStringLiteral("Alpha")), QStringLiteral("标签：work"));
}

namespace {
BatchTagDialog* openBatchTagDialog() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<BatchTagDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}
}  // namespace

TEST(NoteListBodyTest, BatchTagsApplyToTheSelectionAndTheSnackUndoesThem) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
    const Entry beta = f.byTitle(QStringLiteral("Beta"));
    f.panel->selection().addNoteToSelection(alpha->noteId());
    f.panel->selection().addNoteToSelection(gamma->noteId());
    auto task = NoteContextMenu::handleAction(QStringLiteral("batch_tags"), nullptr,
                                              f.panel->selection().selectedNotes(f.engine.notes()),
                                              f.panel->menuCallbacks());
    ASSERT_TRUE(test::settle([] { return openBatchTagDialog() != nullptr; }));
    BatchTagDialog* dialog = openBatchTagDialog();
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    EXPECT_EQ(dialog->tagCounts().value(QStringLiteral("work")), 1);
    EXPECT_EQ(dialog->removalList()->count(), 1);
    QTest::keyClicks(dialog->input(), QStringLiteral("plan"));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    QTest::keyClicks(dialog->input(), QStringLiteral(" plan "));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    EXPECT_EQ(dialog->namesToAdd(), QStringList{QStringLiteral("plan")});
    EXPECT_TRUE(dialog->completions(QStringLiteral("PL")).isEmpty());  // chosen names are not offered
    dialog->removalList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog->tagsToRemove(), QStringList{QStringLiteral("work")});
    ASSERT_TRUE(dialog->applyButton()->isEnabled());
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    test::run(std::move(task));

    EXPECT_EQ(f.record(alpha).tags, QStringList{QStringLiteral("plan")});
    EXPECT_EQ(f.record(gamma).tags, QStringList{QStringLiteral("plan")});
    EXPECT_EQ(f.record(beta).tags.size(), 5);
    EXPECT_FALSE(f.panel->selection().isMultiSelectMode());
    EXPECT_EQ(f.panel->snackText(), QStringLiteral("2 changes applied"));
    // The action undoes; it said "Changes reverted" before anything was reverted.
    EXPECT_EQ(f.panel->snackAction()->text(), QStringLiteral("Undo"));
    QTest::mouseClick(f.panel->snackAction(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return f.panel->snackText() == QStringLiteral("Changes reverted"); }));
    EXPECT_EQ(f.record(alpha).tags, QStringList{QStringLiteral("work")});
    EXPECT_TRUE(f.record(gamma).tags.isEmpty()) << f.record(gamma).tags.join(",").toStdString();
    // The list was read again: the rows show the tags as they are now.
    EXPECT_EQ(explorer::entryTags(*f.byTitle(QStringLiteral("Alpha")), f.engine.tagNames()), QStringList{QStringLiteral("work")});
}

// A batch whose second note cannot be written: the dialog hands back what landed, and the snack
// offers to undo it.
TEST(NoteListBodyTest, ABatchThatFailsPartWayOffersUndoOfWhatLanded) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
    f.panel->selection().addNoteToSelection(alpha->noteId());
    f.panel->selection().addNoteToSelection(gamma->noteId());
    const NoteRefs chosen = f.panel->selection().selectedNotes(f.engine.notes());
    ASSERT_EQ(chosen.size(), 2u);
    const QString second = chosen[1]->id();
    const QString blocker = QDir(f.vault.path()).filePath(QStringLiteral("notes/") + second + QStringLiteral(".json.enc.tmp"));
    ASSERT_TRUE(QDir().mkpath(blocker));
    auto task = NoteContextMenu::handleAction(QStringLiteral("batch_tags"), nullptr, chosen, f.panel->menuCallbacks());
    ASSERT_TRUE(test::settle([] { return openBatchTagDialog() != nullptr; }));
    BatchTagDialog* dialog = openBatchTagDialog();
    QTest::keyClicks(dialog->input(), QStringLiteral("plan"));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    test::run(std::move(task));
    QDir(blocker).removeRecursively();

    const Entry first = chosen[0]->id() == alpha->id() ? alpha : gamma;
    EXPECT_TRUE(f.record(first).tags.contains(QStringLiteral("plan")));
    EXPECT_EQ(f.panel->snackText(), QStringLiteral("1 change applied"));
    QTest::mouseClick(f.panel->snackAction(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return f.panel->snackText() == QStringLiteral("Changes reverted"); }));
    EXPECT_FALSE(f.record(first).tags.contains(QStringLiteral("plan")));
}

TEST(NoteListBodyTest, TheUndoSnackAfterItsWindowChangesNothing) {
    Fixture f;
    ScopedLocalization zh(QStringLiteral("zh"));  // after the vault's own English
    const Entry alpha = f.byTitle(QStringLiteral("Alpha"));
    auto tx = std::make_shared<KnowledgeApplyTransaction>();
    knowledge::KnowledgeApplicator applicator(std::make_shared<SessionKnowledgeVault>(f.vault.sessionShared()));
    test::run(applicator.applyBatchTags(*tx, {alpha->id()}, {QStringLiteral("x")}, {}));
    f.panel->showUndoSnack(tx);
    EXPECT_EQ(f.panel->snackText(), QStringLiteral("已应用 1 项变更"));
    f.clock->setNowMs(kNow + KnowledgeApplyTransaction::kUndoWindowMs);  // the snack's own timer not yet run
    QTest::mouseClick(f.panel->snackAction(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return f.panel->snackText() == QStringLiteral("撤销窗口已过期"); }));
    EXPECT_EQ(f.record(alpha).tags, (QStringList{QStringLiteral("work"), QStringLiteral("x")}));
    f.clock->advance(10'000);
    EXPECT_EQ(f.panel->snackText(), std::nullopt);
}

namespace {
QModelIndex rowNamed(const QAbstractItemModel* m, const QString& name) {
    const QModelIndexList found = m->match(m->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}
}  // namespace

TEST(NoteListBodyTest, TheTagsDimensionShowsTheTagGraphAndTakesDroppedNotes) {
    Fixture f;
    f.engine.switchToDimension(explorer::NavDimension::tags);
    f.panel->refresh();
    ASSERT_EQ(f.panel->body(), Body::tagTree);
    TagTreeView* tree = f.panel->tagTree();
    ASSERT_TRUE(tree->isVisible());
    TagTreeModel* m = tree->model();
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("(Untagged)"));
    EXPECT_TRUE(tree->rootZone()->isVisible());
    const Entry gamma = f.byTitle(QStringLiteral("Gamma")), alpha = f.byTitle(QStringLiteral("Alpha"));
    QMimeData data;
    data.setData(NoteListView::kNoteMime, gamma->id().toUtf8());
    EXPECT_FALSE(m->canDropMimeData(&data, Qt::CopyAction, -1, -1, m->index(0, 0)));  // "(Untagged)"
    const QModelIndex work = rowNamed(m, QStringLiteral("work"));
    ASSERT_TRUE(work.isValid());
    EXPECT_TRUE(m->canDropMimeData(&data, Qt::CopyAction, -1, -1, work));
    QMimeData carrier;
    carrier.setData(NoteListView::kNoteMime, alpha->id().toUtf8());
    EXPECT_FALSE(m->canDropMimeData(&carrier, Qt::CopyAction, -1, -1, work));  // it carries it already
    m->dropMimeData(&data, Qt::CopyAction, -1, -1, work);
    ASSERT_TRUE(test::settle([&] { return f.record(gamma).tags == QStringList{QStringLiteral("work")}; }));
    // The tree was read again: work now holds both notes.
    ASSERT_TRUE(test::settle([&] {
        const QModelIndex w = rowNamed(tree->model(), QStringLiteral("work"));
        return w.isValid() && tree->model()->rowCount(w) == 2;
    }));
    // Levels: everything open, then everything closed; the open state lives in the engine's map.
    tree->chooseLevel(999);
    EXPECT_TRUE(tree->tree()->isExpanded(rowNamed(tree->model(), QStringLiteral("work"))));
    EXPECT_TRUE(f.engine.nav().expanded.at(rowNamed(tree->model(), QStringLiteral("work")).data(TagTreeModel::KeyRole).toString()));
    tree->chooseLevel(0);
    EXPECT_FALSE(tree->tree()->isExpanded(rowNamed(tree->model(), QStringLiteral("work"))));
}

TEST(NoteListBodyTest, TheTagPathTreeReadsEachNotesTagsAsAPath) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::tagTree);
    f.panel->refresh();
    ASSERT_EQ(f.panel->body(), Body::tagTree);
    TagTreeView* tree = f.panel->tagTree();
    EXPECT_FALSE(tree->rootZone()->isVisible());
    TagTreeModel* m = tree->model();
    QStringList roots;
    for (int r = 0; r < m->rowCount(); ++r) roots << m->index(r, 0).data().toString();
    EXPECT_EQ(roots, (QStringList{QStringLiteral("(Untagged)"), QStringLiteral("a"), QStringLiteral("work")}));
    const QModelIndex d = rowNamed(m, QStringLiteral("d"));
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.parent().data().toString(), QStringLiteral("c"));
    EXPECT_EQ(m->index(0, 0, d).data(TagTreeModel::NoteRole).toString(), f.byTitle(QStringLiteral("Beta"))->id());
    EXPECT_EQ(m->index(1, 1).data().toString(), QStringLiteral("1"));  // a's badge: one note below
    // Arrow keys open and close a row; Enter on a note opens it.
    tree->tree()->setFocus();
    tree->tree()->setCurrentIndex(m->index(1, 0));
    QTest::keyClick(tree->tree(), Qt::Key_Right);
    EXPECT_TRUE(tree->tree()->isExpanded(m->index(1, 0)));
    QTest::keyClick(tree->tree(), Qt::Key_Left);
    EXPECT_FALSE(tree->tree()->isExpanded(m->index(1, 0)));
    tree->tree()->setCurrentIndex(m->index(0, 0, rowNamed(m, QStringLiteral("work"))));
    QTest::keyClick(tree->tree(), Qt::Key_Return);
    EXPECT_EQ(f.current, f.byTitle(QStringLiteral("Alpha"))->noteId());
}

TEST(NoteListBodyTest, TheTagTreesControlsAreNamedInBothLanguages) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        Fixture f;
        ScopedLocalization l(language);
        f.engine.switchToDimension(explorer::NavDimension::tags);
        f.panel->retranslate();
        TagTreeView* tree = f.panel->tagTree();
        const bool zh = language == QStringLiteral("zh");
        EXPECT_EQ(tree->tree()->accessibleName(), zh ? QStringLiteral("标签") : QStringLiteral("Tags"));
        EXPECT_EQ(tree->sortButton()->accessibleName(), zh ? QStringLiteral("标签排序方式") : QStringLiteral("Tag sort order"));
        EXPECT_EQ(tree->levelButton()->accessibleName(), zh ? QStringLiteral("展开层级") : QStringLiteral("Expand Level"));
        EXPECT_FALSE(tree->rootZone()->accessibleName().isEmpty());
        for (int r = 0; r < tree->model()->rowCount(); ++r)
            EXPECT_FALSE(tree->model()->index(r, 0).data(Qt::AccessibleTextRole).toString().isEmpty());
        EXPECT_EQ(tree->model()->index(0, 0).data().toString(), zh ? QStringLiteral("(未分类)") : QStringLiteral("(Untagged)"));
    }
}

namespace {

// What a screen reader finds nameless among the shown controls of root: buttons, fields, item
// views and anything else that takes the keyboard; every row of an item view (all opened);
// and every entry of a button's menu.
QStringList nameless(QWidget* root, int* walked = nullptr) {
    QStringList out;
    int seen = 0;
    const auto id = [](const QObject* o) { return o->objectName() + QLatin1Char(':') + o->metaObject()->className(); };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        auto* view = qobject_cast<QAbstractItemView*>(w);
        const bool operable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || view ||
                              w->inherits("skerrow::QVTagChip") ||
                              (w->focusPolicy() & Qt::TabFocus && !qobject_cast<QAbstractScrollArea*>(w) &&
                               !(w->parentWidget() && qobject_cast<QAbstractScrollArea*>(w->parentWidget())));
        if (!operable) continue;
        ++seen;
        // A glyph alone ("›", "✕") names nothing: a name has a letter or a digit.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const QString name = a ? a->text(QAccessible::Name) : QString();
        if (std::none_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); })) out << id(w) + QLatin1Char('=') + name;
        if (view && view->model()) {
            std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
                for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                    // Every cell is a stop of its own for a screen reader, the count column's too.
                    for (int c = 0; c < view->model()->columnCount(parent); ++c) {
                        if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isColumnHidden(c)) continue;
                        const QModelIndex cell = view->model()->index(r, c, parent);
                        const QString text = cell.data(Qt::AccessibleTextRole).toString().trimmed().isEmpty()
                                                 ? cell.data(Qt::DisplayRole).toString()
                                                 : cell.data(Qt::AccessibleTextRole).toString();
                        ++seen;
                        if (text.trimmed().isEmpty())
                            out << id(w) + QStringLiteral(" row ") + QString::number(r) + QStringLiteral(" column ") + QString::number(c);
                    }
                    rows(view->model()->index(r, 0, parent));
                }
            };
            rows(QModelIndex());
        }
        if (auto* b = qobject_cast<QToolButton*>(w); b && b->menu())
            for (QAction* action : b->menu()->actions())
                if (!action->isSeparator() && action->text().trimmed().isEmpty()) out << id(w) + QStringLiteral(" menu entry");
    }
    if (walked) *walked = seen;
    return out;
}

}  // namespace

// Each tag and date view, opened all the way, and the filter panel with every card: nothing a
// user operates is left without a name, in English and in Chinese.
TEST(NoteListBodyTest, EveryControlOfTheTagAndDateViewsIsNamedInBothLanguages) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        Fixture f;
        ScopedLocalization l(language);
        const bool zh = language == QStringLiteral("zh");
        f.outer->retranslate();
        const auto openAll = [&] {
            f.outer->refresh();
            for (auto& [key, open] : f.engine.nav().expanded) open = true;
            f.outer->refresh();
            test::drain(10);
        };
        struct View {
            const char* name;
            explorer::NavDimension dimension;
            std::optional<explorer::ListMode> mode;
            QWidget* (*widget)(NoteListBody*);
        } views[] = {
            {"tag graph", explorer::NavDimension::tags, std::nullopt, [](NoteListBody* b) -> QWidget* { return b->tagTree(); }},
            {"tag paths", explorer::NavDimension::all, explorer::ListMode::tagTree,
             [](NoteListBody* b) -> QWidget* { return b->tagTree(); }},
            {"date tree", explorer::NavDimension::all, explorer::ListMode::dateTree,
             [](NoteListBody* b) -> QWidget* { return b->dateTree(); }},
            {"calendar", explorer::NavDimension::time, std::nullopt, [](NoteListBody* b) -> QWidget* { return b->calendar(); }},
        };
        for (const View& v : views) {
            f.engine.switchToDimension(v.dimension);
            if (v.mode) f.engine.switchToListMode(*v.mode);
            openAll();
            QWidget* shown = v.widget(f.panel);
            ASSERT_TRUE(shown->isVisibleTo(f.outer.get())) << v.name;
            int walked = 0;
            EXPECT_EQ(nameless(f.outer.get(), &walked), QStringList()) << language.toStdString() << " " << v.name;
            EXPECT_GT(walked, 10) << v.name;  // the view's controls and rows were reached
        }
        const auto* cal = f.panel->calendar();
        EXPECT_EQ(cal->filterButton(1)->accessibleName(), zh ? QStringLiteral("提醒") : QStringLiteral("Reminders"));

        f.engine.switchToDimension(explorer::NavDimension::all);
        f.engine.switchToListMode(explorer::ListMode::titles);
        f.outer->setFilterPanelOpen(true);
        explorer::ListFilters filters = f.engine.query().filters();
        filters.kindFilter = NoteKind::task;  // brings the status card
        filters.dateRange = explorer::dayRange(QDate(2026, 12, 18));
        f.engine.query().setFilters(filters);
        test::drain(20);
        ASSERT_TRUE(f.outer->filterPanel()->chip(QStringLiteral("status_pending")));
        EXPECT_EQ(nameless(f.outer->filterPanel()), QStringList()) << language.toStdString() << " filter panel";
        EXPECT_EQ(f.outer->filterPanel()->chip(QStringLiteral("status_pending"))->accessibleName(),
                  zh ? QStringLiteral("待处理") : QStringLiteral("Pending"));
        EXPECT_EQ(f.outer->filterPanel()->closeButton()->accessibleName(), zh ? QStringLiteral("关闭") : QStringLiteral("Close"));
    }
}

TEST(NoteListBodyTest, TheDateTreeGroupsTheShownNotesByDay) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::dateTree);
    f.panel->refresh();
    ASSERT_EQ(f.panel->body(), Body::dateTree);
    DateTreeView* tree = f.panel->dateTree();
    ASSERT_TRUE(tree->isVisible());
    QStandardItemModel* m = tree->model();
    QStringList years;
    for (int r = 0; r < m->rowCount(); ++r) years << m->index(r, 0).data().toString();
    EXPECT_EQ(years.first(), QStringLiteral("2026"));
    // Every group starts closed; opening one is kept in the engine's expansion map.
    const QModelIndex y2026 = tree->indexOfKey(QStringLiteral("Y2026"));
    EXPECT_FALSE(tree->tree()->isExpanded(y2026));
    tree->tree()->expand(y2026);
    EXPECT_TRUE(f.engine.nav().expanded.at(QStringLiteral("Y2026")));
    f.panel->refresh();
    EXPECT_TRUE(tree->tree()->isExpanded(tree->indexOfKey(QStringLiteral("Y2026"))));
    const QModelIndex dec18 = tree->indexOfKey(QStringLiteral("D2026-12-18"));
    ASSERT_TRUE(dec18.isValid());
    EXPECT_EQ(dec18.data().toString(), QStringLiteral("18"));
    EXPECT_EQ(m->index(0, 0, dec18).data(DateTreeView::NoteRole).toString(), f.byTitle(QStringLiteral("Alpha"))->id());
    EXPECT_FALSE(tree->tree()->accessibleName().isEmpty());
}

// The date tree, the tag-path tree and the tag graph have the pinned card above them; it folds
// and expands with the same flags as the flat list's card and goes where nothing is pinned.
TEST(NoteListBodyTest, ThePinnedCardStandsAboveTheDateAndTagTrees) {
    Fixture f;
    test::run(f.panel->menuCallbacks().onTogglePinned(f.byTitle(QStringLiteral("Gamma"))));
    const auto card = [&] {
        QStringList out;
        SidebarListModel* m = f.panel->pinnedCardModel();
        for (int r = 0; r < m->rowCount(); ++r) out << m->accessibleText(r).section(QStringLiteral(", "), 0, 0);
        return out;
    };
    struct Case {
        explorer::NavDimension dimension;
        explorer::ListMode mode;
        Body body;
    };
    const Case cases[] = {
        {explorer::NavDimension::all, explorer::ListMode::dateTree, Body::dateTree},
        {explorer::NavDimension::all, explorer::ListMode::tagTree, Body::tagTree},
        {explorer::NavDimension::tags, explorer::ListMode::titles, Body::tagTree},
    };
    for (const Case& c : cases) {
        f.engine.switchToDimension(c.dimension);
        f.engine.switchToListMode(c.mode);
        f.panel->refresh();
        ASSERT_EQ(f.panel->body(), c.body);
        NoteListView* list = f.panel->pinnedCardList();
        ASSERT_TRUE(list->isVisible()) << int(c.body);
        EXPECT_EQ(list->accessibleName(), QStringLiteral("Pinned notes"));
        // Gamma is the newer of the two pinned notes; Beta waits behind the footer.
        EXPECT_EQ(card(), (QStringList{QStringLiteral("Pinned Notes (2)"), QStringLiteral("Gamma"), QStringLiteral("Expand More (1)")}))
            << int(c.body);
        EXPECT_GE(list->height(), list->sizeHintForRow(0) + list->sizeHintForRow(1));
        // The footer expands the card, the header folds it.
        emit list->headerActivated(2);
        EXPECT_EQ(card(), (QStringList{QStringLiteral("Pinned Notes (2)"), QStringLiteral("Gamma"), QStringLiteral("Beta"),
                                       QStringLiteral("Fold Up")}));
        emit list->headerActivated(0);
        EXPECT_EQ(card(), (QStringList{QStringLiteral("Pinned Notes (2)"), QStringLiteral("End of Pinned Notes")}));
        emit list->headerActivated(0);
        EXPECT_EQ(card().size(), 3) << "unfolding shows one pinned note again";
    }
    // The flat list keeps its own card inside the list.
    f.engine.switchToDimension(explorer::NavDimension::all);
    f.engine.switchToListMode(explorer::ListMode::flat);
    f.panel->refresh();
    EXPECT_FALSE(f.panel->pinnedCardList()->isVisible());
    EXPECT_EQ(f.panel->listModel()->item(0).kind, ItemKind::pinnedHeader);
    // Nothing pinned: no card over the tree.
    test::run(f.panel->menuCallbacks().onTogglePinned(f.byTitle(QStringLiteral("Gamma"))));
    test::run(f.panel->menuCallbacks().onTogglePinned(f.byTitle(QStringLiteral("Beta"))));
    f.engine.switchToListMode(explorer::ListMode::dateTree);
    f.panel->refresh();
    EXPECT_FALSE(f.panel->pinnedCardList()->isVisible());
}

TEST(NoteListBodyTest, APathDroppedOnAnotherMovesUnderIt) {
    Fixture f;
    f.engine.switchToListMode(explorer::ListMode::tagTree);
    f.panel->refresh();
    TagTreeModel* m = f.panel->tagTree()->model();
    const QModelIndex work = rowNamed(m, QStringLiteral("work")), a = rowNamed(m, QStringLiteral("a"));
    ASSERT_TRUE(work.isValid() && a.isValid());
    QMimeData path;
    path.setData(TagTreeModel::kPathMime, QByteArrayLiteral("work"));
    EXPECT_FALSE(m->canDropMimeData(&path, Qt::CopyAction, -1, -1, work));  // onto itself
    ASSERT_TRUE(m->canDropMimeData(&path, Qt::CopyAction, -1, -1, a));
    const Entry alpha = f.byTitle(QStringLiteral("Alpha"));
    m->dropMimeData(&path, Qt::CopyAction, -1, -1, a);
    ASSERT_TRUE(test::settle([&] { return f.record(alpha).tags == (QStringList{QStringLiteral("a"), QStringLiteral("work")}); }));
    // A note dropped on a path takes it whole.
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    QMimeData note;
    note.setData(NoteListView::kNoteMime, gamma->id().toUtf8());
    const QModelIndex b = rowNamed(f.panel->tagTree()->model(), QStringLiteral("b"));
    ASSERT_TRUE(b.isValid());
    f.panel->tagTree()->model()->dropMimeData(&note, Qt::CopyAction, -1, -1, b);
    ASSERT_TRUE(test::settle([&] { return f.record(gamma).tags == (QStringList{QStringLiteral("a"), QStringLiteral("b")}); }));
}

// In multi-selection a pressed pointer moved over rows selects them, or deselects them
// when it started on a selected row; the last one deselected ends the mode.
TEST(NoteListBodyTest, DraggingOverRowsSelectsAndDeselects) {
    Fixture f;
    explorer::SelectionModel& s = f.panel->selection();
    const Entry first = f.panel->listModel()->item(0).note, third = f.panel->listModel()->item(2).note;
    s.addNoteToSelection(f.panel->listModel()->item(3).note->noteId());
    QWidget* vp = f.panel->listView()->viewport();
    const QPoint from = f.rowRect(first->noteId()).center(), to = f.rowRect(third->noteId()).center();
    const auto drag = [&] {
        sendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            sendMouse(vp, QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
        sendMouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    drag();
    QList<NoteId> rows;
    for (int i = 0; i < 3; ++i) rows << f.panel->listModel()->item(i).note->noteId();
    for (const NoteId& p : rows) EXPECT_TRUE(s.isSelected(p));
    EXPECT_EQ(s.selectedCount(), 4);
    EXPECT_TRUE(f.current.isEmpty());  // the release over the last row opened nothing
    s.removeNoteFromSelection(f.panel->listModel()->item(3).note->noteId());
    drag();  // starts on a selected row: removes
    EXPECT_EQ(s.selectedCount(), 0);
    EXPECT_FALSE(s.isMultiSelectMode());
}

// The card loader reads nothing of a locked note, asks for the cover only without a
// thumbnail, and a failing step keeps what the others gave.
TEST(CardPreviewLoaderTest, ReadsOnlyWhatTheCardShows) {
    QByteArray png;
    {
        QImage img(8, 8, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    struct Case {
        const char* name;
        bool locked, thumbnail, throwOnRead;
        QByteArray cover;
        int reads, thumbs, resources;
        bool picture, failed;
    };
    for (const Case& c : {Case{"locked", true, false, false, png, 0, 0, 0, false, false},
                         Case{"cover", false, false, false, png, 1, 1, 1, true, false},
                         Case{"thumbnail", false, true, false, png, 1, 1, 0, true, false},
                         Case{"bad cover", false, false, false, QByteArray("not an image"), 1, 1, 1, false, true},
                         Case{"read fails", false, true, true, png, 1, 1, 0, true, false}}) {
        int reads = 0, thumbs = 0, resources = 0;
        CardPreviewCache::Sources s;
        s.readPrimary = [&, c](QString) -> QCoro::Task<std::optional<json::Object>> {
            ++reads;
            if (c.throwOnRead) throw std::runtime_error("damaged");
            json::Object meta;
            meta["cover_image_id"] = "img1";
            json::Object primary;
            primary["meta"] = meta;
            co_return primary;
        };
        s.thumbnail = [&, c, png](QString) -> QCoro::Task<std::optional<QByteArray>> {
            ++thumbs;
            co_return c.thumbnail ? std::optional<QByteArray>(png) : std::nullopt;
        };
        s.resource = [&, c](QString, QString resource) -> QCoro::Task<std::optional<QByteArray>> {
            ++resources;
            EXPECT_EQ(resource, QStringLiteral("img1"));
            co_return QByteArray(c.cover);
        };
        s.settings = [] {
            AppSettings a;
            a.editorPaperColorHex = QStringLiteral("#101010");
            return a;
        };
        const Entry note = std::make_shared<NoteEntry>(QStringLiteral("/v/notes/n1.md.enc"),
                                                       NoteMeta(QStringLiteral("N"), false, NoteKind::note, 1, {}), QString(), 5, true);
        note->meta.hasNp = c.locked;
        const CardPreview p = test::run(CardPreviewCache::load(s, note));
        EXPECT_EQ(reads, c.reads) << c.name;
        EXPECT_EQ(thumbs, c.thumbs) << c.name;
        EXPECT_EQ(resources, c.resources) << c.name;
        EXPECT_EQ(!p.picture.isNull(), c.picture) << c.name;
        EXPECT_EQ(p.pictureFailed, c.failed) << c.name;
        EXPECT_EQ(p.paper.rgba(), 0xFF101010u) << c.name;  // the settings' paper in every case
    }
}

namespace {
// The embedding index's answer for every query: the notes it names, with their scores.
class FixedMeaning : public explorer::EmbeddingSearch {
public:
    explicit FixedMeaning(std::vector<explorer::SemanticHit> hits) : hits_(std::move(hits)) {}
    bool isAvailable() const override { return true; }
    QCoro::Task<std::vector<explorer::SemanticHit>> search(QString, int, double) override { co_return std::vector<explorer::SemanticHit>(hits_); }

private:
    std::vector<explorer::SemanticHit> hits_;
};
}  // namespace

// Typed into the search field with search by meaning available, the titles list splits into
// the keyword matches and the notes only the meaning found, each under its counted header.
TEST(NoteListBodyTest, ASearchByMeaningShowsKeywordAndSemanticSections) {
    for (const char* lang : {"en", "zh"}) {
        Fixture f;
        ScopedLocalization l{QString::fromLatin1(lang)};
        const Entry alpha = f.byTitle(QStringLiteral("Alpha")), gamma = f.byTitle(QStringLiteral("Gamma"));
        f.engine.search().setEmbeddingSearch(std::make_shared<FixedMeaning>(
            std::vector<explorer::SemanticHit>{{alpha->id(), 0.9}, {gamma->id(), 0.876}}));
        f.outer->searchField()->setText(QStringLiteral("alpha"));
        f.clock->advance(NoteListPanel::kSearchRefreshMs);
        f.clock->advance(NoteListPanel::kSemanticDelayMs);
        ASSERT_TRUE(test::settle([&] { return !f.engine.search().semanticResults().empty(); })) << lang;
        f.outer->refresh();
        SidebarListModel* m = f.panel->listModel();
        QStringList rows;
        for (int i = 0; i < m->rowCount(); ++i) rows << (m->item(i).note ? m->item(i).note->meta.title : m->accessibleText(i));
        const bool en = QByteArray(lang) == "en";
        EXPECT_EQ(rows, (QStringList{en ? QStringLiteral("Keyword search (1)") : QStringLiteral("关键词搜索 (1)"), QStringLiteral("Alpha"),
                                     en ? QStringLiteral("Semantic search (AI) (1)") : QStringLiteral("语义搜索 (AI) (1)"),
                                     QStringLiteral("Gamma")}))
            << lang;
        // The flat list shows the same sections.
        f.engine.switchToListMode(explorer::ListMode::flat);
        f.outer->refresh();
        EXPECT_EQ(f.panel->listModel()->item(0).kind, ItemKind::sectionHeader) << lang;
    }
}

// A search that finds nothing says so in every list mode that shows rows, with the pinned
// card gone too; clearing the search brings the notes back.
TEST(NoteListBodyTest, ASearchWithoutResultsSaysNoMatchingNotes) {
    for (const char* lang : {"en", "zh"}) {
        Fixture f;
        ScopedLocalization l{QString::fromLatin1(lang)};
        const QString expected = QByteArray(lang) == "en" ? QStringLiteral("No matching notes") : QStringLiteral("没有匹配的笔记");
        for (const explorer::ListMode mode : {explorer::ListMode::titles, explorer::ListMode::flat}) {
            f.engine.switchToListMode(mode);
            f.outer->searchField()->setText(QStringLiteral("zzqx-nowhere"));
            f.clock->advance(NoteListPanel::kSearchRefreshMs);
            f.outer->refresh();
            SidebarListModel* m = f.panel->listModel();
            ASSERT_EQ(m->rowCount(), 1) << lang << " " << explorer::enumText(mode).toStdString();
            EXPECT_EQ(m->item(0).kind, ItemKind::emptyState);
            EXPECT_EQ(m->accessibleText(0), expected) << lang;
            EXPECT_EQ(m->index(0).data(Qt::AccessibleTextRole).toString(), expected) << lang;
            f.outer->searchField()->clear();
            f.clock->advance(NoteListPanel::kSearchRefreshMs);
            f.outer->refresh();
            EXPECT_GT(m->rowCount(), 1) << lang;
            EXPECT_NE(m->item(0).kind, ItemKind::emptyState) << lang;
        }
    }
}

// F2 on the focused list reaches the window's rename command, which opens the field on the
// current note's row.
TEST(NoteListBodyTest, F2OnTheListReachesTheRenameCommand) {
    Fixture f;
    initializeCommands();
    CommandRegistry::instance().bindHandler(QStringLiteral("list.rename"), [&] { f.panel->startInlineRename(); });
    CommandShortcutLayer layer;
    layer.attach(f.outer.get());
    layer.rebuild();
    const Entry gamma = f.byTitle(QStringLiteral("Gamma"));
    f.current = gamma->noteId();
    f.outer->refresh();
    NoteListView* view = f.panel->listView();
    view->setFocus();
    view->setCurrentIndex(f.panel->listModel()->index(f.panel->listModel()->rowOfNote(gamma->noteId())));
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_NE(f.renameField(), nullptr);
    EXPECT_EQ(f.panel->renamingNote(), gamma->noteId());
    QTest::keyClick(f.renameField(), Qt::Key_Escape);
    EXPECT_TRUE(f.panel->renamingNote().isEmpty());
    layer.attach(nullptr);
}

// A row's note changed in place repaints that row alone; the model's listeners go with it, so a
// note changed after the model is gone calls nothing.
TEST(NoteListBodyTest, ANoteChangedInPlaceRepaintsItsRowUntilTheModelGoes) {
    auto entryOf = [](const QString& id) {
        return std::make_shared<NoteEntry>(NoteId(id), QStringLiteral("/v"),
                                           NoteMeta(id, false, NoteKind::note, 1, {}), QString(), 5, true);
    };
    const Entry a = entryOf(QStringLiteral("n1")), b = entryOf(QStringLiteral("n2"));
    auto model = std::make_unique<sidebar::SidebarListModel>(std::make_shared<sidebar::RowContext>());
    std::vector<sidebar::ListItem> items(2);
    items[0].note = a;
    items[1].note = b;
    model->setItems(std::move(items));
    QSignalSpy spy(model.get(), &QAbstractItemModel::dataChanged);
    b->setPinned(true);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(spy[0][1].value<QModelIndex>().row(), 1);
    // Another entry of a listed note (another vault's, an editor's own) and one not listed are
    // no row's; nor is a change made on another thread.
    const Entry otherOfB = entryOf(QStringLiteral("n2")), unlisted = entryOf(QStringLiteral("n3"));
    otherOfB->setTitle(QStringLiteral("Elsewhere"));
    unlisted->setPinned(true);
    std::thread([&] { b->setTitle(QStringLiteral("From a worker")); }).join();
    EXPECT_EQ(spy.size(), 1);
    a->setTitle(QStringLiteral("First"));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[1][0].value<QModelIndex>().row(), 0);
    model.reset();
    a->setTitle(QStringLiteral("Renamed"));  // no listener left on it: nothing runs
    b->setPinned(false);
    EXPECT_EQ(spy.size(), 2);
}
