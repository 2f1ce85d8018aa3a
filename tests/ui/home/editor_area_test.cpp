#include "ui/home/editor_area.h"

#include "config/s.h"
#include "core/sync/sync_status_service.h"
#include "held_write.h"
#include "pane_text.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/notes/note_service.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/keyboard_at_start.h"
#include "ui/home/tab_strip.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/help/editor_empty_state.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Answers from scripts; every question is recorded.
class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<std::optional<int>> choices;  // none: the question was dismissed
    std::deque<bool> confirms;
    QStringList asked;

    QCoro::Task<std::optional<int>> choose(QWidget*, Choice c) override {
        asked << c.title + QStringLiteral(": ") + c.text;
        std::optional<int> a;
        if (!choices.empty()) {
            a = choices.front();
            choices.pop_front();
        }
        co_return a;
    }
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.title + QStringLiteral(": ") + q.text;
        const bool a = !confirms.empty() && confirms.front();
        if (!confirms.empty()) confirms.pop_front();
        co_return a;
    }
};

class EditorAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp.file("appdata"));
        DialogService::install(&dialogs);
        for (const QString t : {"P", "Q", "R", "S", "T"}) ids << vault.add({.title = t, .body = "Body of " + t});
        window.resize(1000, 700);
    }
    void TearDown() override {
        delete area;
        area = nullptr;
        // The writes the panes started as they went end before the vault closes under them.
        if (vault.sessionShared()) {
            test::run(VaultSession::require().noteService().flushAllPrimaryJson());
            test::drain(50);
        }
        DialogService::install(nullptr);
        AppPaths::setAppDataDirOverride({});
    }

    EditorArea& make(bool multiTab = true) {
        settings.enableMultiTab = multiTab;
        EditorArea::Inputs in;
        in.settings = [this] { return settings; };
        in.useWindows = false;
        in.saveSessionState = [this](QStringList paths, int active) {
            savedPaths = paths;
            savedActive = active;
        };
        in.snack = [this](QString t, int) { snacks << t; };
        in.error = [this](QString t) { errors << t; };
        area = new EditorArea(std::move(in), &window);
        area->resize(window.size());
        window.show();
        area->show();
        area->setSession(vault.sessionShared());
        return *area;
    }
    std::shared_ptr<NoteEntry> entry(int i) const {
        return tabs::entryForRecord(vault.path(), *vault.store().findRecord(ids[i]));
    }
    void open(const QList<int>& which) {
        for (int i : which) run(area->open(entry(i)));
    }
    QStringList livePaneTitles() const {
        QStringList out;
        for (const auto& t : area->tabs().tabs())
            if (area->paneOf(t->noteId())) out << t->title();
        return out;
    }
    bool loaded() const {
        for (EditorPane* p : area->livePanes())
            if (!p->isLoaded()) return false;
        return true;
    }

    TempDir tmp;
    TestVault vault;
    QStringList ids;
    ScriptedDialogs dialogs;
    AppSettings settings;
    QWidget window;
    EditorArea* area = nullptr;
    QStringList savedPaths, snacks, errors;
    int savedActive = -1;
};

// The test's clock, set before the vault opens and kept until it has closed: timers armed on
// it (drafts, debounces, the read cache's age) move only when the test moves it.
struct OnTheTestClock {
    ScopedManualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

class EditorAreaClockTest : protected OnTheTestClock, public EditorAreaTest {};

}  // namespace

// The empty state tells the sync of the vault the area shows, never another vault's.
TEST_F(EditorAreaTest, TheEmptyStateFollowsTheSyncOfItsOwnVault) {
    EditorArea& a = make();
    a.setVaultState(true, true);
    SyncStatusService& sync = SyncStatusService::instance();
    const QString other = tmp.file(QStringLiteral("other"));
    // Listeners hear of a change on a later turn.
    const auto deliver = [&sync] { QCoreApplication::sendPostedEvents(&sync); };
    sync.setSyncing(other);
    deliver();
    EXPECT_EQ(a.emptyState()->view(), EditorEmptyState::View::firstNote);
    sync.setSyncing(vault.path());
    deliver();
    EXPECT_EQ(a.emptyState()->view(), EditorEmptyState::View::syncing);
    sync.setSynced(vault.path());
    deliver();
    EXPECT_EQ(a.emptyState()->view(), EditorEmptyState::View::firstNote);
    sync.forget(other);
    sync.forget(vault.path());
}

TEST_F(EditorAreaTest, OnlyTheActiveTabAndItsNeighboursKeepALivePane) {
    make();
    open({0, 1, 2, 3, 4});
    run(area->tabs().switchToTab(2));
    ASSERT_TRUE(settle([&] { return loaded(); }));
    EXPECT_EQ(livePaneTitles(), (QStringList{"Q", "R", "S"}));
    EXPECT_EQ(area->activePane()->note().title(), "R");
    run(area->tabs().switchToTab(4));
    EXPECT_EQ(livePaneTitles(), (QStringList{"S", "T"}));
    EXPECT_EQ(area->strip()->count(), 5);
    EXPECT_TRUE(area->strip()->tab(4)->view().active);
    EXPECT_EQ(savedActive, 4);
}

TEST_F(EditorAreaTest, TheStripFollowsTheThemeAndTheActiveNotesPaper) {
    settings.editorPaperColorHex = QStringLiteral("#EFF3E8");
    make();
    open({0, 1});
    TabStrip& strip = *area->strip();
    const QPalette light = QVTheme::getLightTheme(QVTheme::defaultSeed()).palette();
    const QPalette dark = QVTheme::getDarkTheme(QVTheme::defaultSeed()).palette();
    ASSERT_NE(light.color(QPalette::Window), dark.color(QPalette::Window));
    auto background = [&] { return strip.palette().color(QPalette::Window); };

    window.setPalette(light);
    EXPECT_EQ(strip.surfaceColor(), light.color(QPalette::Window));
    EXPECT_EQ(background(), light.color(QPalette::Window));
    // A theme change recolours the strip, its buttons' glyphs with it.
    window.setPalette(dark);
    EXPECT_EQ(strip.surfaceColor(), dark.color(QPalette::Window));
    EXPECT_EQ(background(), dark.color(QPalette::Window));
    EXPECT_EQ(strip.newTabButton()->palette().color(QPalette::ButtonText),
              QVgetSubtleInkColor(dark.color(QPalette::Window)));
    window.setPalette(light);
    EXPECT_EQ(background(), light.color(QPalette::Window));

    // The active tab continues its note's page: the settings' paper, then the note's own.
    EXPECT_EQ(strip.paperColor(), QColor(0xEF, 0xF3, 0xE8));
    NoteStyleOverride own;
    own.paperColorHex = QStringLiteral("#263238");
    area->tabs().tabs()[0]->meta.styleOverride = own;
    area->refreshTabs();
    EXPECT_EQ(strip.paperColor(), QColor(0xEF, 0xF3, 0xE8));  // tab 1 is active
    run(area->tabs().switchToTab(0));
    EXPECT_EQ(strip.paperColor(), QColor(0x26, 0x32, 0x38));
    // A new paper in the settings reaches the strip with them.
    run(area->tabs().switchToTab(1));
    settings.editorPaperColorHex = QStringLiteral("#1E1E1E");
    area->applySettings();
    EXPECT_EQ(strip.paperColor(), QColor(0x1E, 0x1E, 0x1E));
}

TEST_F(EditorAreaTest, SingleTabModeSwitchesOnePaneAndShowsNoStrip) {
    make(false);
    EXPECT_FALSE(area->strip()->isVisible());
    open({0});
    ASSERT_TRUE(settle([&] { return loaded(); }));
    EditorPane* pane = area->activePane();
    ASSERT_NE(pane, nullptr);
    open({1});
    ASSERT_TRUE(settle([&] { return area->activePane() && area->activePane()->note().title() == "Q" && loaded(); }));
    EXPECT_EQ(area->activePane(), pane);  // the same pane, switched
    EXPECT_EQ(area->livePanes().size(), 1);
    EXPECT_TRUE(area->tabs().tabs().isEmpty());
}

TEST_F(EditorAreaTest, BelowTheCompactWidthTheCurrentNoteShowsAlone) {
    make();
    open({0, 1});
    EXPECT_TRUE(area->strip()->isVisible());
    area->setCompact(true);
    EXPECT_FALSE(area->strip()->isVisible());
    ASSERT_NE(area->activePane(), nullptr);
    EXPECT_EQ(area->activePane()->note().title(), "Q");
    EXPECT_TRUE(area->activePane()->isVisible());
    area->setCompact(false);
    EXPECT_TRUE(area->strip()->isVisible());
}

// Crossing the compact width mounts the note's pane again; a keyboard inside the note (on a
// drawing edited in it, which leaves edit mode when the keyboard goes) stays there, rather than
// being handed to the note's text.
TEST_F(EditorAreaTest, CrossingTheCompactWidthKeepsAKeyboardInsideTheNote) {
    make();
    open({0, 1});
    ASSERT_TRUE(settle([&] { return loaded(); }));
    EditorPane* pane = area->activePane();
    ASSERT_NE(pane, nullptr);
    QApplication::setActiveWindow(&window);
    auto* inside = new QLineEdit(pane);  // stands for a block's own widget inside the note
    inside->setGeometry(10, 10, 100, 24);
    inside->show();
    inside->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), inside);
    area->setCompact(true);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), inside) << "compact";
    area->setCompact(false);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), inside) << "wide again";
}

// A note that ends loading takes the keyboard from where it was when it began (the list it was
// opened from), from nowhere, from inside itself, or from a widget that went or hid; not from
// where the user went meanwhile (the search field, while a slow note still loaded).
TEST(KeyboardAtStartTest, TheNoteTakesTheKeyboardUnlessTheUserMovedIt) {
    QWidget window;
    window.resize(400, 300);
    auto* list = new QLineEdit(&window);
    auto* search = new QLineEdit(&window);
    auto* note = new QWidget(&window);
    auto* inNote = new QLineEdit(note);
    list->setGeometry(0, 0, 50, 20);
    search->setGeometry(0, 30, 50, 20);
    note->setGeometry(0, 60, 100, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool takes;
    } cases[] = {
        {"left in the list", [] {}, true},
        {"moved to the search field", [&] { search->setFocus(Qt::OtherFocusReason); }, false},
        {"moved inside the note", [&] { inNote->setFocus(Qt::OtherFocusReason); }, true},
        {"its widget hid", [&] { list->hide(); }, true},
        // The user went on meanwhile (typed into the field the keyboard went to): theirs.
        {"its widget hid and the user typed on",
         [&] {
             list->hide();
             search->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(search, Qt::Key_A);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->show();
        list->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), list);
        const KeyboardAtStart keyboard;
        c.meanwhile();
        QApplication::processEvents();
        EXPECT_EQ(keyboard.unmovedOrIn(note), c.takes);
    }
}

// A note opened from the list takes the keyboard once it has loaded.
TEST_F(EditorAreaTest, ANoteOpenedFromTheListTakesTheKeyboardOnceLoaded) {
    make();
    auto* list = new QLineEdit(&window);  // stands for the note list the note was opened from
    list->setGeometry(0, 0, 10, 10);
    list->show();
    QApplication::setActiveWindow(&window);
    list->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), list);
    run(area->open(entry(0)));
    ASSERT_TRUE(settle([&] { return area->activePane() && area->activePane()->isLoaded(); }));
    QApplication::processEvents();
    EXPECT_TRUE(area->activePane()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(EditorAreaTest, DismissingTheUnsavedQuestionKeepsTheTabAndSaveWritesIt) {
    make();
    open({0, 1});
    std::shared_ptr<NoteEntry> q = area->tabs().current();
    q->setTitle(QStringLiteral("Q renamed"));
    dialogs.choices = {std::nullopt};
    EXPECT_FALSE(run(area->tabs().closeTab(1)));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0], "Unsaved Changes: Save changes to \"Q renamed\"?");
    EXPECT_EQ(area->tabs().tabs().size(), 2);
    EXPECT_NE(area->paneOf(q->noteId()), nullptr);

    dialogs.choices = {2};  // Save
    EXPECT_TRUE(run(area->tabs().closeTab(1)));
    EXPECT_EQ(vault.store().findRecord(ids[1])->title, "Q renamed");
    EXPECT_EQ(area->paneOf(q->noteId()), nullptr);
    EXPECT_EQ(snacks, QStringList{"Tab closed"});
}

TEST_F(EditorAreaTest, TheTabMenuOffersWhatTheTabAllowsAndActsOnItsTab) {
    make();
    open({0, 1, 2});
    QMenu* menu = area->showTabMenu(2, QPoint(100, 20));
    ASSERT_NE(menu, nullptr);
    auto ids = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            if (!a->isSeparator()) out << a->objectName();
        return out;
    };
    // The last tab has nothing to its right.
    EXPECT_EQ(ids(menu), (QStringList{"open_in_window", "close_tab", "close_others", "merge_windows"}));
    // A second menu replaces the first.
    QPointer<QMenu> first = menu;
    menu = area->showTabMenu(0, QPoint(100, 20));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(ids(menu), (QStringList{"open_in_window", "close_tab", "close_others", "close_right", "merge_windows"}));
    // Tabs moving while the menu is open: it still acts on the tab it was opened for (P).
    area->tabs().reorderTabs(2, 0);  // R, P, Q
    menu->findChild<QAction*>(QStringLiteral("close_right"))->trigger();
    ASSERT_TRUE(settle([&] { return area->tabs().tabs().size() == 2; }));
    EXPECT_EQ(area->tabs().tabs()[0]->title(), "R");
    EXPECT_EQ(area->tabs().tabs()[1]->title(), "P");
    menu->close();
}

// The active tab is the strip's one Tab stop; the Menu key (or Shift+F10) there opens that
// tab's menu below it, as a right click does.
TEST_F(EditorAreaTest, TheActiveTabIsTheStripsTabStopAndTheMenuKeyOpensItsMenu) {
    make();
    open({0, 1, 2});  // R, the last, is active
    TabStrip* strip = area->strip();
    ASSERT_EQ(strip->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bool(strip->tab(i)->focusPolicy() & Qt::TabFocus), strip->tab(i)->view().active) << i;
    NoteTab* active = strip->tab(2);
    ASSERT_TRUE(active->view().active);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), active->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(active, &key);
    QMenu* menu = area->tabMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The last tab's menu: nothing to its right.
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("close_right")), nullptr);
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("close_others")), nullptr);
    menu->close();
    QTest::keyClick(active, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(area->tabMenu(), nullptr);
    EXPECT_TRUE(area->tabMenu()->isVisible());
    area->tabMenu()->close();
}

TEST(TabMenuPlacement, TheMenuStaysInsideTheWindow) {
    const QSize window(1000, 700);
    const std::pair<QPoint, QPoint> cases[] = {
        {{100, 40}, {100, 40}},
        {{990, 690}, {1000 - 248, 700 - 228}},
        {{900, 40}, {752, 40}},
        {{100, 500}, {100, 472}},
    };
    for (const auto& [pointer, expected] : cases) EXPECT_EQ(tabMenuTopLeft(pointer, window), expected);
}

TEST_F(EditorAreaTest, TabsShowCloseButtonOrUnsavedMarkByWidthActivityAndHover) {
    make();
    open({0});
    NoteTab* tab = area->strip()->tab(0);
    struct Case {
        double width;
        bool active, dirty;
        bool close, mark;
    };
    const Case cases[] = {
        {72, true, false, true, false},  {71, true, false, false, false}, {120, true, true, true, false},
        {120, false, true, false, true}, {71, false, true, false, false}, {120, false, false, false, false},
    };
    for (const Case& c : cases) {
        tab->setView(TabView{"P", c.active, c.dirty}, c.width);
        EXPECT_EQ(tab->closeButton()->isVisibleTo(tab), c.close) << c.width << c.active << c.dirty;
        EXPECT_EQ(tab->showsUnsavedMark(), c.mark) << c.width << c.active << c.dirty;
    }
}

TEST_F(EditorAreaTest, TheMoreMenuGreysWhatCannotActNow) {
    make();
    QMenu* menu = area->strip()->openMoreMenu();
    auto enabled = [&](const char* id) {
        QAction* a = menu->findChild<QAction*>(QString::fromLatin1(id));
        return a ? std::optional<bool>(a->isEnabled()) : std::nullopt;
    };
    // A vault but no note: "New Note" acts, the note's entries and "Opened Notes" do not.
    EXPECT_EQ(enabled("new_note"), true);
    EXPECT_EQ(enabled("history"), false);
    EXPECT_EQ(enabled("opened_tabs"), false);
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("opened_tabs"))->text().endsWith("\t0"));
    open({0, 1});
    menu = area->strip()->openMoreMenu();
    EXPECT_EQ(enabled("history"), true);
    EXPECT_EQ(enabled("opened_tabs"), true);
    // Not answered here: greyed rather than silent.
    EXPECT_EQ(enabled("print"), false);
    QMenu* list = area->showOpenedTabsList();
    ASSERT_NE(list, nullptr);
    QAction* first = nullptr;
    for (QAction* a : list->actions())
        if (a->isEnabled() && a->text().contains("P")) first = a;
    ASSERT_NE(first, nullptr);
    first->trigger();
    ASSERT_TRUE(settle([&] { return area->tabs().activeIndex() == 0; }));
    list->close();
}

TEST_F(EditorAreaTest, EveryControlIsNamedInEnglishAndChinese) {
    make();
    open({0, 1});
    area->tabs().tabs()[0]->setTitle(QStringLiteral("P renamed"));
    ASSERT_TRUE(settle([&] { return area->strip()->tab(0)->view().dirty; }));
    area->retranslate();
    for (const QString lang : {"en", "zh"}) {
        ScopedLocalization l10n(lang);
        area->retranslate();
        QStringList names;
        for (QAbstractButton* b : area->findChildren<QAbstractButton*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << b->objectName().toStdString();
            names << a->text(QAccessible::Name);
        }
        EXPECT_TRUE(names.contains(lang == "en" ? "New Note" : "新建笔记")) << names.join(",").toStdString();
        EXPECT_TRUE(names.contains(lang == "en" ? "More Options" : "更多选项"));
        EXPECT_TRUE(names.contains(lang == "en" ? "Close Tab" : "关闭标签页"));
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(area->strip()->tab(0));
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), "P renamed");
        EXPECT_EQ(tab->text(QAccessible::Description), lang == "en" ? "Unsaved changes" : "有未保存的更改");
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(area->strip()->tab(1))->state().selected);
    }
}

// Closing a tab writes what was typed into its pane before the tab goes; a write that fails
// keeps the tab, its pane and its text, and says so, and the next close writes it.
TEST_F(EditorAreaTest, ClosingATabWritesItsLastEditsAndAFailedWriteKeepsTheTab) {
    make();
    open({0, 1});
    ASSERT_TRUE(settle([&] { return loaded(); }));
    EditorPane* pane = area->activePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->note().title(), "Q");
    const QString id = ids[1];
    ASSERT_TRUE(settle([&] { return !VaultSession::require().noteService().isNoteBusy(id); }));
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    pane->richEditor()->flushAfterFrame();
    dialogs.choices = {2, 2};  // Save, should the tab ask
    fileio::setWriteStepHook([id](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::syncFile && path.contains(id)) throw IoError(QStringLiteral("disk full"));
    });
    EXPECT_FALSE(run(area->tabs().closeTab(1)));
    fileio::setWriteStepHook({});
    EXPECT_EQ(area->tabs().tabs().size(), 2);
    EXPECT_EQ(area->paneOf(entry(1)->noteId()), pane);
    EXPECT_FALSE(errors.isEmpty());

    EXPECT_TRUE(run(area->tabs().closeTab(1)));
    EXPECT_EQ(area->paneOf(entry(1)->noteId()), nullptr);
    // On disk when the close answers, not only after some later write.
    const std::optional<json::Object> doc = run(vault.store().readPrimaryJson(id));
    ASSERT_TRUE(doc);
    EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{"Body of Q typed"});
}

// The question on closing a tab follows what is on disk: a note whose entry still carries its
// dirty flag but whose index record holds every field closes unasked.
TEST_F(EditorAreaTest, ATabWhoseEditsAreOnDiskClosesWithoutAQuestion) {
    make();
    open({0, 1});
    std::shared_ptr<NoteEntry> q = area->tabs().current();
    q->setTitle(QStringLiteral("Q"));  // the title it has: the record holds it
    q->dirty = true;
    EXPECT_TRUE(run(area->tabs().closeTab(1)));
    EXPECT_TRUE(dialogs.asked.isEmpty()) << dialogs.asked.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(area->tabs().tabs().size(), 1);
}

// The unsaved mark and the close question follow the open-notes model: typing marks the tab,
// the write landing clears it and its close asks nothing; a write that keeps failing leaves the
// mark and the error, and closing that tab asks (Cancel keeps it); once the write lands it
// closes unasked.
TEST_F(EditorAreaTest, TheUnsavedMarkAndTheCloseQuestionFollowTheModelsDirtyFlag) {
    make();
    open({0, 1});
    ASSERT_TRUE(settle([&] { return loaded(); }));
    OpenNotes& model = vault.session().openNotes();
    auto typeAndHandOver = [&](const QString& title, const QString& typed) {
        EditorPane* pane = area->activePane();
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->note().title(), title);
        ASSERT_TRUE(settle([&] { return !VaultSession::require().noteService().isNoteBusy(pane->note().id()); }));
        ASSERT_TRUE(typeIntoPane(*pane, typed));
        pane->richEditor()->flushAfterFrame();
        pane->flushSaveChain();
    };
    auto markOf = [&](int tab) { return area->strip()->tab(tab)->view().dirty; };

    // Q: typed, written, closed without a question. The active tab draws no mark; P is shown
    // next to it to read Q's mark from the strip while it is not the active one.
    const NoteId q(ids[1]);
    typeAndHandOver("Q", QStringLiteral(" typed"));
    EXPECT_TRUE(model.isDirty(q));
    ASSERT_TRUE(settle([&] { return !model.isDirty(q) && !markOf(1); }));
    EXPECT_TRUE(run(area->tabs().closeTab(1)));
    EXPECT_TRUE(dialogs.asked.isEmpty()) << dialogs.asked.join(QStringLiteral(" | ")).toStdString();

    // R: typed while every write of it fails.
    open({2});
    ASSERT_TRUE(settle([&] { return loaded(); }));
    const QString rid = ids[2];
    const NoteId r(rid);
    fileio::setWriteStepHook([rid](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::syncFile && path.contains(rid)) throw IoError(QStringLiteral("disk full"));
    });
    typeAndHandOver("R", QStringLiteral(" kept"));
    ASSERT_TRUE(settle([&] { return model.lastError(r).has_value(); }));
    EXPECT_TRUE(model.isDirty(r));
    run(area->tabs().switchToTab(0));
    ASSERT_TRUE(settle([&] { return markOf(1); }));
    run(area->tabs().switchToTab(1));
    dialogs.choices = {1};  // Cancel
    EXPECT_FALSE(run(area->tabs().closeTab(1)));
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0], "Unsaved Changes: Save changes to \"R\"?");
    EXPECT_EQ(area->tabs().tabs().size(), 2);

    fileio::setWriteStepHook({});
    EXPECT_TRUE(run(area->tabs().closeTab(1)));
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_FALSE(model.isOpen(r));
    const std::optional<json::Object> doc = run(vault.store().readPrimaryJson(rid));
    ASSERT_TRUE(doc);
    EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{"Body of R kept"});
}

// Close Other Tabs waits for the write a tab's pane handed over as it went (a tab switched away
// from just before); only once that write has landed does the tab close unasked.
TEST_F(EditorAreaTest, CloseOtherTabsClosesATabOnlyAfterItsLastEditLanded) {
    make();
    open({0, 1, 2, 3, 4});
    const QString id = ids[0];
    // P shown and edited, then left for T: P's pane goes, its edit to the note service.
    auto editPAndLeave = [&](const QString& typed) {
        run(area->tabs().switchToTab(0));
        ASSERT_TRUE(settle([&] { return loaded() && area->activePane() && area->activePane()->note().title() == "P"; }));
        ASSERT_TRUE(settle([&] { return !VaultSession::require().noteService().isNoteBusy(id); }));
        ASSERT_TRUE(typeIntoPane(*area->activePane(), typed));
        area->activePane()->richEditor()->flushAfterFrame();
        run(area->tabs().switchToTab(4));
        ASSERT_EQ(area->paneOf(entry(0)->noteId()), nullptr);
    };
    {
        HeldWrite held;
        held.arm(id + QStringLiteral(".json.enc"));
        editPAndLeave(QStringLiteral(" kept"));
        ASSERT_TRUE(held.waitHeld());
        std::optional<bool> closed;
        auto closing = [](EditorArea* a, std::optional<bool>& out) -> QCoro::Task<void> {
            out = co_await a->tabs().closeOtherTabs(4);
        };
        auto task = closing(area, closed);
        drain(200);
        EXPECT_FALSE(closed.has_value());  // still waiting for P's write
        EXPECT_EQ(area->tabs().tabs().size(), 5);
        held.release();
        ASSERT_TRUE(settle([&] { return closed.has_value(); }));
        EXPECT_TRUE(*closed);
        EXPECT_TRUE(dialogs.asked.isEmpty()) << dialogs.asked.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(area->tabs().tabs().size(), 1);
        // On disk when the tabs went.
        const std::optional<json::Object> doc = run(vault.store().readPrimaryJson(id));
        ASSERT_TRUE(doc);
        EXPECT_EQ(docLines(doc->at("doc").as_object()), QStringList{"Body of P kept"});
    }
}

// A tab dragged onto another moves just before it and the active tab stays the active one,
// also when the tab dropped on is the active one; a click on a tab, or a long press that moves
// nothing, makes that tab active.
TEST_F(EditorAreaTest, DraggingATabKeepsTheActiveTabAndAClickActivates) {
    make();
    open({0, 1, 2, 3});
    run(area->tabs().switchToTab(2));  // P Q R S, R active
    TabStrip* strip = area->strip();
    auto titles = [&] {
        QStringList out;
        for (const auto& t : area->tabs().tabs()) out << t->title();
        return out;
    };
    auto activeTitle = [&] { return area->tabs().tabs()[area->tabs().activeIndex()]->title(); };
    auto cardShown = [&] { return window.findChild<QWidget*>(QStringLiteral("tabDragCard")) != nullptr; };
    // Presses the tab at from, holds it until the drag starts and lets go over the right half
    // of the tab at onto (the drop target is looked for half a tab left of the pointer).
    auto drag = [&](int from, int onto) {
        NoteTab* grabbed = strip->tab(from);
        const QPoint start = grabbed->rect().center();
        QTest::mousePress(grabbed, Qt::LeftButton, {}, start);
        ASSERT_TRUE(settle([&] { return cardShown(); }, 5000));
        NoteTab* target = strip->tab(onto);
        const QPoint over = grabbed->mapFromGlobal(target->mapToGlobal(QPoint(target->width() * 3 / 4, target->height() / 2)));
        QTest::mouseMove(grabbed, over);
        QTest::mouseRelease(grabbed, Qt::LeftButton, {}, over);
        drain();
    };

    drag(0, 2);  // P onto the active R
    EXPECT_EQ(titles(), (QStringList{"Q", "P", "R", "S"}));
    EXPECT_EQ(activeTitle(), "R");
    EXPECT_EQ(area->tabs().current()->title(), "R");
    EXPECT_EQ(area->activePane()->note().title(), "R");

    drag(3, 1);  // S onto P
    EXPECT_EQ(titles(), (QStringList{"Q", "S", "P", "R"}));
    EXPECT_EQ(activeTitle(), "R");

    // A long press released where it started moves nothing and activates the tab.
    drag(0, 0);
    EXPECT_EQ(titles(), (QStringList{"Q", "S", "P", "R"}));
    EXPECT_EQ(activeTitle(), "Q");

    // A plain click activates at once.
    QTest::mouseClick(strip->tab(2), Qt::LeftButton, {}, strip->tab(2)->rect().center());
    drain();
    EXPECT_EQ(activeTitle(), "P");
    EXPECT_EQ(area->tabs().current()->title(), "P");
}

// A tab's pane goes and comes back (a switch away and back within the read cache's 5 s): what is
// typed into the new pane reaches the disk, and the panes the tab had before, one of them
// dropped while it was still loading, write nothing over it when they are finally deleted.
TEST_F(EditorAreaClockTest, TextTypedIntoATabsRebuiltPaneReachesTheDisk) {
    make();
    open({0, 1, 2, 3, 4});  // P's first pane is dropped as the later tabs open
    const QString id = ids[0];
    NoteService& notes = VaultSession::require().noteService();
    auto showP = [&] {
        run(area->tabs().switchToTab(0));
        ASSERT_TRUE(settle([&] { return loaded() && area->activePane() && area->activePane()->note().title() == "P"; }));
        ASSERT_TRUE(advanceUntil(*clock, [&] { return !notes.isNoteBusy(id); }, 100, 10000));
    };
    auto stored = [&] {
        const std::optional<json::Object> doc = run(vault.store().readPrimaryJson(id));
        return doc ? docLines(doc->at("doc").as_object()) : QStringList{"(nothing stored)"};
    };
    showP();
    ASSERT_TRUE(typeIntoPane(*area->activePane(), QStringLiteral(" one")));
    area->activePane()->richEditor()->flushAfterFrame();
    run(area->tabs().switchToTab(4));
    ASSERT_EQ(area->paneOf(entry(0)->noteId()), nullptr);
    ASSERT_TRUE(settle([&] { return !notes.isNoteBusy(id); }));
    ASSERT_EQ(stored(), QStringList{"Body of P one"});

    clock->advance(1000);
    showP();
    ASSERT_TRUE(notes.cachedPrimaryJson(id).has_value());  // the new pane opened from the cache
    ASSERT_TRUE(typeIntoPane(*area->activePane(), QStringLiteral(" two")));
    area->activePane()->richEditor()->flushAfterFrame();
    EXPECT_TRUE(run(area->tabs().closeTab(0)));
    EXPECT_EQ(stored(), QStringList{"Body of P one two"});

    // The panes that went are deleted; the writes they start are let run to their end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(advanceUntil(*clock, [&] { return !notes.isNoteBusy(id); }, 100, 10000));
    ASSERT_TRUE(settle([&] { return !notes.isNoteBusy(id); }));
    EXPECT_EQ(stored(), QStringList{"Body of P one two"});
}
