// The home page's navigation: the shell keys, the sidebar and its width, focus mode, the activity
// bar, the narrow layout and its panes, the welcome panel and the collapse strip, the filter button
// and the toolbox command, walked through the whole page.

#include "main/window_vault.h"
#include "home_page_fixture.h"
#include "main/home_navigation.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_status_service.h"
#include "services/store/enc_store.h"
#include "ui/home/snack_bar.h"
#include "ui/sidebar/agenda/agenda_view.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/signals_bar.h"
#include "ui/sync/conflict_manager_dialog.h"
#include "ui/sidebar/views/calendar_month_view.h"
#include "ui/sidebar/views/tag_views_body.h"
#include "ui/sidebar/welcome_panel.h"
#include "main/reminder_context.h"
#include "scoped_time_zone.h"

#include <QBoxLayout>

// The shell's keys on the open vault: Ctrl+Shift+B toggles the sidebar once per press whatever
// has the focus, Ctrl+P brings a collapsed sidebar back with the cursor in its search, Escape
// clears the search, F11 hides the sidebar and gives it back as it was.
TEST_F(HomePageTest, ShellKeysToggleTheSidebarOpenTheSearchAndFocusMode) {
    const QString vault = folder(QStringLiteral("Shell"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    initializeCommands();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 3 && home.pane() && home.pane()->isLoaded(); }));
    QApplication::setActiveWindow(window.get());
    home.pane()->focusEditor();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, mods);
        QCoreApplication::processEvents();
    };

    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_FALSE(home.noteListPanel()->isVisible());
    EXPECT_EQ(home.keys()->lastHandled(), HomeKeys::Layer::global);
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(home.noteListPanel()->isVisible());

    // Collapsed again, Ctrl+P from the editor shows the sidebar and puts the cursor in the search.
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    home.pane()->focusEditor();
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    QLineEdit* search = home.noteListPanel()->searchField();
    EXPECT_EQ(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("Alp"));
    EXPECT_TRUE(home.searchBar()->resultChip()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1; }, 5000));
    EXPECT_EQ(home.searchBar()->resultChip()->text(), QStringLiteral("1"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(home.noteModel()->rowCount(), 3);

    // Ctrl+F from outside the editor does the same (the editor keeps it for its find bar).
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    home.editorArea()->strip()->newTabButton()->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    EXPECT_EQ(QApplication::focusWidget(), search);

    // The filter sub-view from its command; Escape leaves it.
    home.navigation().toggleFilterPanel();
    EXPECT_TRUE(home.noteListPanel()->filterPanel()->isVisible());
    home.noteList()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(home.noteListPanel()->filterPanel()->isVisible());

    // Focus mode hides the sidebar and gives back the state it found.
    press(Qt::Key_F11);
    EXPECT_TRUE(home.navigation().focusMode());
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    press(Qt::Key_F11);
    EXPECT_FALSE(home.navigation().focusMode());
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    // The collapsed state is what the navigation preferences record.
    press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(home.noteListEngine().nav().sidebarCollapsed);
    EXPECT_EQ(json::optBool(explorer::navPrefsRecord(home.noteListEngine().nav()), "sidebarCollapsed"), std::optional<bool>(true));
    run(home.windowVault().session()->close());
}

// The sidebar's edge stops at 240 and 800 and the width saved at the end of a drag is the
// clamped one; below 635 the editor area shows the current note alone.
TEST_F(HomePageTest, TheSidebarWidthIsClampedAndTheEditorAreaGoesCompactBelow635) {
    const QString vault = folder(QStringLiteral("Wide"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    HomePage& home = start();
    window->resize(1400, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane(); }));
    finish(home.windowNotes().openNote(home.noteModel()->at(1).id));
    ASSERT_EQ(home.editorArea()->tabs().tabs().size(), 2);

    QSplitterHandle* edge = home.splitter()->handle(1);
    auto drag = [&](int dx) {
        const QPoint start = edge->rect().center();
        QMouseEvent down(QEvent::MouseButtonPress, start, edge->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edge, &down);
        const QPoint end = start + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, end, edge->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edge, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, end, edge->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(edge, &up);
        QCoreApplication::processEvents();
    };
    drag(-2000);
    EXPECT_EQ(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth);
    ASSERT_TRUE(waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == 240.0; }, 5000));
    drag(4000);
    EXPECT_EQ(home.noteListPanel()->width(), HomeNavigation::kSidebarMaxWidth);
    ASSERT_TRUE(waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == 800.0; }, 5000));
    EXPECT_EQ(json::optDouble(explorer::navPrefsRecord(home.noteListEngine().nav()), "sidebarWidth"), std::optional<double>(800.0));

    // The agenda's edit mode widens the sidebar to the window within its range, never stored,
    // and gives the stored width back when it ends.
    drag(-2000);
    ASSERT_TRUE(waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == 240.0; }, 5000));
    sidebar::AgendaView* agenda = home.noteListPanel()->body()->agenda();
    ASSERT_NE(agenda, nullptr);
    agenda->enterEditMode();
    QCoreApplication::processEvents();
    EXPECT_EQ(home.noteListPanel()->width(), HomeNavigation::kSidebarMaxWidth);
    window->resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.noteListPanel()->width(),
              HomeNavigation::sidebarWidthCap(home.splitter()->width() - home.splitter()->handleWidth()));
    agenda->exitEditMode();
    QCoreApplication::processEvents();
    EXPECT_EQ(home.noteListPanel()->width(), HomeNavigation::kSidebarMinWidth);
    EXPECT_EQ(home.noteListEngine().nav().sidebarWidth, 240.0);
    window->resize(1400, 800);
    QCoreApplication::processEvents();
    drag(4000);
    ASSERT_TRUE(waitUntil([&] { return home.noteListEngine().nav().sidebarWidth == 800.0; }, 5000));

    // Multi-tab mode switched off in the settings: one pane, no strip, the active note kept.
    const QString active = home.currentEntry()->id();
    app->updateFullSettings(app->settings().copyWith({.enableMultiTab = false}));
    EXPECT_FALSE(app->settings().enableMultiTab);
    EXPECT_FALSE(home.editorArea()->tabs().multiTab());
    EXPECT_FALSE(home.editorArea()->stripShown());
    EXPECT_FALSE(home.editorArea()->strip()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }, 10000));
    EXPECT_EQ(home.currentEntry()->id(), active);
    app->updateFullSettings(app->settings().copyWith({.enableMultiTab = true}));
    EXPECT_TRUE(home.editorArea()->strip()->isVisible());

    // The boundary: 635 is wide, 634 compact (the strip goes, one pane for the current note).
    for (const auto& [width, compact] : {std::pair{635, false}, std::pair{634, true}, std::pair{900, false}}) {
        QResizeEvent resized(QSize(width, 700), home.size());
        QApplication::sendEvent(&home, &resized);
        EXPECT_EQ(home.editorArea()->compact(), compact) << width;
        EXPECT_EQ(home.editorArea()->stripShown(), !compact) << width;
    }
    // Panes the compact switches let go write their last draft before the vault closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    run(home.windowVault().session()->close());
}

// The activity bar leads to every dimension: a tap on another activity selects it, a second
// tap on the shown one hides the sidebar and a third shows it again, each saved; the graph
// opens alone and changes nothing.
TEST_F(HomePageTest, TheActivityBarLeadsToEachDimensionAndHidesTheSidebarOnASecondTap) {
    const QString vault = folder(QStringLiteral("Activities"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    HomePage& home = start();
    window->resize(1200, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane(); }));
    ActivityBar* bar = home.navigation().activityBar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->switchVaultButton()->toolTip(), QStringLiteral("Switch Vault · ") + readVaultLabel(vault));
    const explorer::NavState& nav = home.noteListEngine().nav();
    sidebar::NoteListBody* body = home.noteListPanel()->body();

    // A click while writing takes the keyboard into the view it shows; a key on the bar leaves it there.
    QApplication::setActiveWindow(window.get());
    home.pane()->focusEditor();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000));
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::topics), Qt::LeftButton);
    EXPECT_EQ(body->body(), sidebar::Body::topicBoard);
    EXPECT_TRUE(body->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    bar->itemButton(explorer::ActivityItem::calendar)->setFocus();
    QTest::keyClick(bar->itemButton(explorer::ActivityItem::calendar), Qt::Key_Space);
    EXPECT_EQ(body->body(), sidebar::Body::calendar);
    EXPECT_EQ(QApplication::focusWidget(), bar->itemButton(explorer::ActivityItem::calendar));

    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::tags), Qt::LeftButton);
    EXPECT_EQ(nav.activity, explorer::ActivityItem::tags);
    EXPECT_EQ(nav.dimension, explorer::NavDimension::tags);
    EXPECT_EQ(bar->activeItem(), explorer::ActivityItem::tags);
    EXPECT_EQ(body->body(), sidebar::Body::tagTree);
    ASSERT_TRUE(home.noteListPanel()->tagSubViewButton(explorer::TagSubView::facet));
    EXPECT_TRUE(home.noteListPanel()->dimensionTabs()->isVisible());

    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::calendar), Qt::LeftButton);
    EXPECT_EQ(nav.dimension, explorer::NavDimension::time);
    EXPECT_EQ(body->body(), sidebar::Body::calendar);
    ASSERT_TRUE(home.noteListPanel()->modeButton(explorer::ListMode::agenda));

    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::library), Qt::LeftButton);
    EXPECT_EQ(nav.dimension, explorer::NavDimension::all);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::library), Qt::LeftButton);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_FALSE(home.noteListPanel()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        // The file can be there before the record is.
        try {
            const json::Object onDisk = json::parseUtf8(test::readFile(data.path() + "/app_settings.json")).as_object();
            return onDisk.at("ui_editor").as_object().at("navPrefs").as_object().at("sidebarCollapsed").as_bool();
        } catch (const std::exception&) {
            return false;
        }
    }, 5000));
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::library), Qt::LeftButton);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(home.noteListPanel()->isVisible());

    // The graph: nothing of the sidebar moves.
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::graph), Qt::LeftButton);
    EXPECT_EQ(nav.activity, explorer::ActivityItem::library);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    EXPECT_EQ(bar->activeItem(), explorer::ActivityItem::library);

    // The graph's open-note callback with an id the list lacks opens nothing and says so.
    const QString shown = home.currentEntry()->id();
    finish(home.navigation().openNoteFromGraph(QStringLiteral("not-a-note")));
    settle();
    EXPECT_EQ(home.currentEntry()->id(), shown);
    EXPECT_EQ(SignalService::instance().current().type, SignalType::info);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("That note is no longer in the list"));
    const QString other = home.noteModel()->at(0).id == shown ? home.noteModel()->at(1).id : home.noteModel()->at(0).id;
    finish(home.navigation().openNoteFromGraph(other));
    EXPECT_EQ(home.currentEntry()->id(), other);

    // The search banner's jump lands in the library's titles list.
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::tags), Qt::LeftButton);
    home.navigation().jumpToLibraryTitlesList();
    EXPECT_EQ(nav.dimension, explorer::NavDimension::all);
    EXPECT_EQ(nav.listMode, explorer::ListMode::titles);
    EXPECT_EQ(body->body(), sidebar::Body::titles);
    EXPECT_EQ(bar->activeItem(), explorer::ActivityItem::library);
    run(home.windowVault().session()->close());
}

// Under 635 the page shows one pane at a time over the bottom bar: the editor at first, the
// list from Library, the more panel from More (each entry bringing the editor back first);
// every control of the narrow layout is named in both languages.
TEST_F(HomePageTest, TheNarrowLayoutSlidesBetweenTheListTheMorePanelAndTheEditor) {
    const QString vault = folder(QStringLiteral("Narrow"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    initializeCommands();
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane(); }));
    window->resize(520, 760);
    ASSERT_TRUE(waitUntil([&] { return home.editorArea()->compact(); }, 5000));
    MobileBottomBar* bar = home.navigation().bottomBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(home.navigation().activityBar()->isVisible());
    EXPECT_TRUE(home.navigation().sidebarCollapsed());  // narrowing shows the editor panel
    EXPECT_TRUE(home.editorArea()->isVisible());
    EXPECT_EQ(bar->active(), std::nullopt);

    QTest::mouseClick(bar->button(explorer::ActivityItem::library), Qt::LeftButton);
    EXPECT_TRUE(home.noteListPanel()->isVisible());
    EXPECT_FALSE(home.editorArea()->isVisible());
    EXPECT_EQ(bar->active(), explorer::ActivityItem::library);
    QTest::mouseClick(bar->button(explorer::ActivityItem::tags), Qt::LeftButton);
    EXPECT_EQ(home.noteListEngine().nav().dimension, explorer::NavDimension::tags);
    EXPECT_TRUE(home.noteListPanel()->isVisible());

    QTest::mouseClick(bar->button(explorer::ActivityItem::more), Qt::LeftButton);
    MobileMorePanel* more = home.navigation().morePanel();
    ASSERT_TRUE(more->isVisible());
    EXPECT_FALSE(home.noteListPanel()->isVisible());
    ASSERT_TRUE(more->entry(QStringLiteral("currentVault")));
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        app->updateFullSettings(app->settings().copyWith({.locale = locale}));
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " narrow, more";
    }
    EXPECT_EQ(bar->button(explorer::ActivityItem::more)->accessibleName(), QStringLiteral("更多"));
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    // Focus mode from the panel: the editor comes back first, so focus mode remembers it.
    QTest::mouseClick(home.navigation().morePanel()->entry(QStringLiteral("focusMode")), Qt::LeftButton);
    EXPECT_TRUE(home.navigation().focusMode());
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_FALSE(bar->isVisible());  // no bottom bar in focus mode
    home.navigation().toggleFocusMode();
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(bar->isVisible());

    // A note opened from the list takes the list's place.
    QTest::mouseClick(bar->button(explorer::ActivityItem::library), Qt::LeftButton);
    ASSERT_TRUE(home.noteListPanel()->isVisible());
    emit home.noteListPanel()->noteActivated(home.noteModel()->at(1).id);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(home.editorArea()->isVisible());

    // Widened again: the activity bar, no bottom bar, and nothing selected for More.
    window->resize(1200, 760);
    ASSERT_TRUE(waitUntil([&] { return !home.editorArea()->compact(); }, 5000));
    EXPECT_TRUE(home.navigation().activityBar()->isVisible());
    EXPECT_FALSE(bar->isVisible());
    run(home.windowVault().session()->close());
}

// With the desktop's effects on, the narrow layout's panes slide on the clock: a second tap on
// Library halfway turns the slide back, widening mid-slide ends it in the wide layout with the
// sidebar's width, a mouse drag from the left edge pulls the list in and a quick one leftward
// from the right edge toggles the toolbox; the More panel's Toolbox entry toggles it too.
TEST_F(HomePageTest, TheNarrowPanesSlideOnTheClockAndFollowTapsDragsAndResizes) {
    const QString vault = folder(QStringLiteral("Slides"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    initializeCommands();
    ScopedManualClock& clock = manualClock();  // before the page: its timers stay on this clock
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane() && home.pane()->isLoaded(); }));
    const int sidebarWidth =
        std::clamp(int(home.noteListEngine().nav().sidebarWidth), HomeNavigation::kSidebarMinWidth, HomeNavigation::kSidebarMaxWidth);
    window->resize(600, 760);
    ASSERT_TRUE(waitUntil([&] { return home.editorArea()->compact(); }, 5000));
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    CompactLayout* stack = home.navigation().compactLayout();
    ASSERT_TRUE(stack);
    MobileBottomBar* bar = home.navigation().bottomBar();
    QToolButton* library = bar->button(explorer::ActivityItem::library);
    EXPECT_FALSE(stack->moving());
    EXPECT_TRUE(home.navigation().sidebarCollapsed());

    QTest::mouseClick(library, Qt::LeftButton);
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(stack->moving());
    clock->advance(112);
    EXPECT_TRUE(home.noteListPanel()->isVisible());
    EXPECT_TRUE(home.editorArea()->isVisible());
    EXPECT_NEAR(stack->value(), 0.4, 1e-9);
    // The second tap on Library while the list comes in sends it back from where it is.
    QTest::mouseClick(library, Qt::LeftButton);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_NEAR(stack->value(), 0.4, 1e-9);
    clock->advance(112);
    EXPECT_FALSE(stack->moving());
    EXPECT_FALSE(home.noteListPanel()->isVisible());
    EXPECT_TRUE(home.editorArea()->isVisible());
    EXPECT_EQ(home.editorArea()->width(), stack->width());

    // Widened halfway into a slide: the wide layout at once, the sidebar at its width.
    QTest::mouseClick(library, Qt::LeftButton);
    clock->advance(128);
    ASSERT_TRUE(stack->moving());
    window->resize(1100, 760);
    ASSERT_TRUE(waitUntil([&] { return !home.editorArea()->compact(); }, 5000));
    EXPECT_FALSE(stack->moving());
    EXPECT_FALSE(stack->scrim()->isVisible());
    EXPECT_TRUE(home.noteListPanel()->isVisible());
    EXPECT_TRUE(home.editorArea()->isVisible());
    EXPECT_EQ(home.splitter()->geometry(), stack->rect());
    EXPECT_EQ(home.noteListPanel()->width(), sidebarWidth);
    clock->advance(400);
    EXPECT_EQ(home.noteListPanel()->width(), sidebarWidth);
    // Narrowed again: the editor, at once.
    window->resize(600, 760);
    ASSERT_TRUE(waitUntil([&] { return home.editorArea()->compact(); }, 5000));
    EXPECT_FALSE(stack->moving());
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_FALSE(home.noteListPanel()->isVisible());

    // A drag from the left edge of the editor pulls the list in; released past 0.4 it opens.
    QCoreApplication::processEvents();
    QWidget* target = home.pane();
    const auto at = [&](int x) { return target->mapFrom(stack, QPoint(x, 300)); };
    QTest::mousePress(target, Qt::LeftButton, {}, at(20));
    clock->advance(20);
    QTest::mouseMove(target, at(200));
    clock->advance(20);
    QTest::mouseMove(target, at(320));
    EXPECT_TRUE(stack->dragging());
    EXPECT_NEAR(stack->value(), 300.0 / stack->width(), 1e-9);
    clock->advance(100);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at(320));
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    clock->advance(400);
    EXPECT_FALSE(stack->moving());
    EXPECT_TRUE(home.noteListPanel()->isVisible());
    EXPECT_FALSE(home.editorArea()->isVisible());

    // Back to the editor; a quick drag leftward from the right edge toggles the toolbox.
    QTest::mouseClick(library, Qt::LeftButton);
    clock->advance(400);
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    ASSERT_TRUE(home.pane()->toolbox());
    const bool open = home.pane()->toolbox()->isOpen();
    QCoreApplication::processEvents();
    target = home.pane();
    const int right = stack->width() - 20;
    QTest::mousePress(target, Qt::LeftButton, {}, at(right));
    clock->advance(20);
    QTest::mouseMove(target, at(right - 40));
    clock->advance(20);
    QTest::mouseMove(target, at(right - 80));
    QTest::mouseRelease(target, Qt::LeftButton, {}, at(right - 80));
    EXPECT_EQ(home.pane()->toolbox()->isOpen(), !open);
    EXPECT_EQ(stack->value(), 0);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());

    // With the toolbox open, the first tap on the bar closes it and leaves the sidebar collapsed.
    if (home.pane()->toolbox()->isOpen()) {
        QTest::mouseClick(bar->button(explorer::ActivityItem::more), Qt::LeftButton);
        clock->advance(400);
        EXPECT_FALSE(home.pane()->toolbox()->isOpen());
        EXPECT_TRUE(home.navigation().sidebarCollapsed());
    }
    // The More panel's Toolbox entry: the editor comes back and the toolbox opens.
    QTest::mouseClick(bar->button(explorer::ActivityItem::more), Qt::LeftButton);
    clock->advance(400);
    ASSERT_TRUE(home.navigation().morePanel()->isVisible());
    QTest::mouseClick(home.navigation().morePanel()->entry(QStringLiteral("toolbox")), Qt::LeftButton);
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_TRUE(home.pane()->toolbox()->isOpen());
    clock->advance(400);
    EXPECT_FALSE(home.navigation().morePanel()->isVisible());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    run(home.windowVault().session()->close());
    settle();
    window.reset();
    app.reset();
}

// The welcome panel takes the focus stack's place once a day and for 300 s at most; the strip
// at the editor's left edge and Ctrl+Backslash show and hide the sidebar; every control of
// both layouts, the panel's included, is named in both languages.
TEST_F(HomePageTest, TheWelcomePanelComesOnceADayAndTheStripAndCtrlBackslashToggleTheSidebar) {
    const QString vault = folder(QStringLiteral("Welcome"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    initializeCommands();
    HomePage& home = start();
    window->resize(1200, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.pane() && home.pane()->isLoaded(); }));
    explorer::NavState& nav = home.noteListEngine().nav();
    // A fresh profile keeps no date: the minute's look shows the panel.
    EXPECT_EQ(home.navigation().welcomePanel(), nullptr);
    EXPECT_TRUE(home.navigation().focusStack()->isVisible());
    home.navigation().checkWelcomeDay();
    sidebar::WelcomePanel* panel = home.navigation().welcomePanel();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_FALSE(home.navigation().focusStack()->isVisible());
    EXPECT_EQ(nav.lastWelcomePanelDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(panel->state().todayCount, 2);
    EXPECT_EQ(panel->state().weekCount, 2);
    EXPECT_EQ(panel->state().recentNotes.size(), 2u);
    // The open filter panel takes the welcome panel's place at its own height, and closing it
    // brings the same welcome panel back.
    {
        sidebar::FilterPanel* filters = home.noteListPanel()->filterPanel();
        home.navigation().toggleFilterPanel();
        QCoreApplication::processEvents();
        ASSERT_TRUE(filters->isVisible());
        EXPECT_EQ(home.navigation().welcomePanel(), panel);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(home.navigation().focusStack()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_GE(filters->height(), filters->sizeHint().height());
        QTest::mouseClick(filters->findChild<QToolButton*>(QStringLiteral("filterPanelClose")), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(filters->isVisible());
        EXPECT_EQ(home.navigation().welcomePanel(), panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(home.navigation().focusStack()->isVisible());
    }
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        app->updateFullSettings(app->settings().copyWith({.locale = locale}));
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " wide, welcome";
    }
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
    // A card opens its note.
    panel = home.navigation().welcomePanel();
    const QString other = home.currentEntry()->id() == panel->state().recentNotes[0]->id()
                              ? panel->state().recentNotes[1]->id()
                              : panel->state().recentNotes[0]->id();
    const int card = panel->state().recentNotes[0]->id() == other ? 0 : 1;
    QTest::mouseClick(panel->control(QStringLiteral("note_%1").arg(card)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.currentEntry()->id() == other; }));
    // Collapsed: the focus stack is back, and the same day shows it no more.
    QTest::mouseClick(home.navigation().welcomePanel()->control(QStringLiteral("collapse")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.navigation().welcomePanel(), nullptr);
    EXPECT_TRUE(home.navigation().focusStack()->isVisible());
    home.navigation().checkWelcomeDay();
    EXPECT_EQ(home.navigation().welcomePanel(), nullptr);
    // Switched off in the settings, a new day shows nothing.
    app->updateFullSettings(app->settings().copyWith({.enableWelcomePanel = false}));
    nav.lastWelcomePanelDate = QStringLiteral("2000-01-01");
    home.navigation().checkWelcomeDay();
    EXPECT_EQ(home.navigation().welcomePanel(), nullptr);
    EXPECT_EQ(nav.lastWelcomePanelDate, QStringLiteral("2000-01-01"));

    // The strip: a tap hides the sidebar, another shows it; showing it ends focus mode.
    sidebar::SidebarCollapseStrip* strip = home.navigation().collapseStrip();
    ASSERT_TRUE(strip && strip->isVisible());
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 24, home.editorArea()->height()));
    EXPECT_EQ(strip->button()->accessibleName(), QStringLiteral("Hide Sidebar"));
    strip->button()->click();
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_EQ(strip->button()->accessibleName(), QStringLiteral("Show Sidebar"));
    strip->button()->click();
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    home.navigation().toggleFocusMode();
    ASSERT_TRUE(home.navigation().focusMode());
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    strip->button()->click();
    EXPECT_FALSE(home.navigation().focusMode());
    EXPECT_FALSE(home.navigation().sidebarCollapsed());
    // A later switch-on remembers the shown sidebar afresh.
    home.navigation().toggleFocusMode();
    home.navigation().toggleFocusMode();
    EXPECT_FALSE(home.navigation().sidebarCollapsed());

    // Ctrl+Backslash from the editor, through the command bindings.
    QApplication::setActiveWindow(window.get());
    home.pane()->focusEditor();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == home.pane()->editorWidget(); }, 5000));
    QTest::keyClick(window->windowHandle(), Qt::Key_Backslash, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_EQ(home.keys()->lastHandled(), HomeKeys::Layer::commands);
    QTest::keyClick(window->windowHandle(), Qt::Key_Backslash, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(home.navigation().sidebarCollapsed());

    // Narrow: no strip; the list pane and the editor panel are named in both languages too.
    window->resize(520, 760);
    ASSERT_TRUE(waitUntil([&] { return home.editorArea()->compact(); }, 5000));
    EXPECT_FALSE(strip->isVisible());
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        app->updateFullSettings(app->settings().copyWith({.locale = locale}));
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " narrow, editor";
        QTest::mouseClick(home.navigation().bottomBar()->button(explorer::ActivityItem::library), Qt::LeftButton);
        ASSERT_TRUE(home.noteListPanel()->isVisible());
        EXPECT_EQ(unnamedControls(&home), QStringList()) << locale.toStdString() << " narrow, list";
        emit home.noteListPanel()->noteActivated(home.noteModel()->at(0).id);
    }
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));

    // The keyboard bar rides on a keyboard only, and acts on the current note's pane.
    ASSERT_TRUE(home.navigation().sidebarCollapsed());
    EXPECT_FALSE(home.navigation().keyboardBar() && home.navigation().keyboardBar()->isVisible());
    home.navigation().setKeyboardInset(300);
    CompactKeyboardBar* kb = home.navigation().keyboardBar();
    ASSERT_TRUE(kb && kb->isVisible());
    EXPECT_EQ(kb->target(), home.pane());
    EXPECT_EQ(kb->geometry(), QRect(0, home.height() - 300 - CompactKeyboardBar::kHeight, home.width(), CompactKeyboardBar::kHeight));
    EXPECT_FALSE(kb->button(QStringLiteral("undo")));  // portrait
    EXPECT_EQ(unnamedControls(&home), QStringList()) << "narrow, keyboard bar";
    home.pane()->focusEditor();
    QTest::mouseClick(kb->button(QStringLiteral("heading")), Qt::LeftButton);
    ModalOverlay* sheet = ModalOverlay::of(window->findChild<QToolButton*>(QStringLiteral("heading_6")));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(unnamedControls(sheet), QStringList()) << "heading sheet";
    QLabel* six = sheet->findChild<QToolButton*>(QStringLiteral("heading_6"))->findChild<QLabel*>(QStringLiteral("title"));
    EXPECT_EQ(six->font().pixelSize(), 10);
    EXPECT_EQ(six->font().weight(), QFont::DemiBold);
    QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("heading_2")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isDismissed());
    EXPECT_TRUE(waitUntil([&] { return home.pane()->text().startsWith(QStringLiteral("## ")); }, 5000)) << home.pane()->text().toStdString();
    // Copy All from the more sheet, once the sheet has gone.
    QTest::mouseClick(kb->button(QStringLiteral("more")), Qt::LeftButton);
    QToolButton* copyAll = nullptr;
    for (QToolButton* t : window->findChildren<QToolButton*>())
        if (t->accessibleName() == QStringLiteral("Copy All") && ModalOverlay::of(t) && !ModalOverlay::of(t)->isDismissed())
            copyAll = t;
    ASSERT_TRUE(copyAll);
    QApplication::clipboard()->clear();
    QTest::mouseClick(copyAll, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return QApplication::clipboard()->text() == home.pane()->text(); }, 5000));
    home.navigation().setKeyboardInset(0);
    EXPECT_FALSE(kb->isVisible());
    home.navigation().setKeyboardInset(300);
    window->resize(1200, 760);
    ASSERT_TRUE(waitUntil([&] { return !home.editorArea()->compact(); }, 5000));
    EXPECT_FALSE(kb->isVisible());  // nothing in a wide window
    home.navigation().setKeyboardInset(0);
    run(home.windowVault().session()->close());
}

// The Filter button in the calendar: the activity bar selects the library and the filter
// sub-view opens while the tabs still show the calendar's modes; a second tap closes it.
TEST_F(HomePageNoteActionsTest, TheFilterButtonOpensTheFilterFromTheCalendarWithTheLibrarySelected) {
    HomePage& home = openWith({QStringLiteral("Alpha")});
    window->resize(1200, 800);
    ActivityBar* bar = home.navigation().activityBar();
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::calendar), Qt::LeftButton);
    const explorer::NavState& nav = home.noteListEngine().nav();
    ASSERT_EQ(nav.activity, explorer::ActivityItem::calendar);
    QToolButton* filter = home.noteListPanel()->filterButton();
    ASSERT_TRUE(filter->isVisible());
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(nav.explorerSubView, explorer::ExplorerSubView::filter);
    EXPECT_EQ(nav.activity, explorer::ActivityItem::library);
    EXPECT_EQ(bar->activeItem(), explorer::ActivityItem::library);
    EXPECT_EQ(nav.dimension, explorer::NavDimension::time);
    EXPECT_TRUE(home.noteListPanel()->modeButton(explorer::ListMode::agenda));
    EXPECT_TRUE(home.noteListPanel()->filterPanel()->isVisible());
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_EQ(nav.explorerSubView, explorer::ExplorerSubView::main);
    EXPECT_FALSE(home.noteListPanel()->filterPanel()->isVisible());
    settle();
}

// The toolbox command (its menu entry, the palette, Ctrl+; outside the page) opens and closes
// the toolbox of the note the page shows.
TEST_F(HomePageTest, TheToolboxCommandTogglesTheToolboxOfTheShownNote) {
    const QString vault = folder(QStringLiteral("Box"));
    makeVault(vault, QStringLiteral("pw"));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().createNote());
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(home.pane()->isWysiwyg());
    ASSERT_TRUE(CommandRegistry::instance().hasHandler(QStringLiteral("view.toggleToolbox")));
    EXPECT_FALSE(home.pane()->toolbox()->isOpen());
    EXPECT_TRUE(CommandRegistry::instance().execute(QStringLiteral("view.toggleToolbox")));
    EXPECT_TRUE(home.pane()->toolbox()->isOpen());
    EXPECT_TRUE(CommandRegistry::instance().execute(QStringLiteral("view.toggleToolbox")));
    EXPECT_FALSE(home.pane()->toolbox()->isOpen());
}

// The filter panel, the tag views and the calendar are not built at start-up (the first screen
// is the splash or the gate): each comes the first time it shows, and works then: the filter panel in its place above the list, in the
// current language, closing by its button; the calendar and the tag views from their activity
// buttons, each with its controls named.
TEST_F(HomePageTest, PanelsBuiltWhenFirstShownWorkTheFirstTime) {
    const QString vault = folder(QStringLiteral("Lazy"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
    initializeCommands();
    HomePage& home = start();
    NoteListPanel* panel = home.noteListPanel();
    EXPECT_EQ(panel->findChild<sidebar::FilterPanel*>(), nullptr);
    EXPECT_EQ(panel->findChild<sidebar::CalendarMonthView*>(), nullptr);
    EXPECT_EQ(panel->findChild<sidebar::TagViewsBody*>(), nullptr);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
    // What is built later speaks the language then in force.
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("zh")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->findChild<sidebar::FilterPanel*>(), nullptr);

    home.navigation().toggleFilterPanel();
    auto* filters = panel->findChild<sidebar::FilterPanel*>();
    ASSERT_NE(filters, nullptr);
    EXPECT_TRUE(filters->isVisible());
    EXPECT_EQ(filters->closeButton()->accessibleName(), QStringLiteral("关闭"));
    auto* col = qobject_cast<QBoxLayout*>(panel->layout());
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->indexOf(filters) + 1, col->indexOf(panel->body()));
    filters->closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(filters->isVisible());
    EXPECT_EQ(home.noteListEngine().nav().explorerSubView, explorer::ExplorerSubView::main);

    struct Case {
        const char* name;
        std::function<QAbstractButton*()> button;  // what the user presses, in turn
        std::function<QWidget*()> view;
    };
    ActivityBar* bar = home.navigation().activityBar();
    const Case cases[] = {
        {"calendar", [&]() -> QAbstractButton* { return bar->itemButton(explorer::ActivityItem::calendar); },
         [&]() -> QWidget* { return panel->findChild<sidebar::CalendarMonthView*>(); }},
        {"tag facets", [&]() -> QAbstractButton* { return panel->tagSubViewButton(explorer::TagSubView::facet); },
         [&]() -> QWidget* { return panel->findChild<sidebar::TagViewsBody*>(); }},
    };
    QTest::mouseClick(bar->itemButton(explorer::ActivityItem::tags), Qt::LeftButton);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.view(), nullptr);
        if (c.view() == nullptr) QTest::mouseClick(c.button(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return c.view() && c.view()->isVisible(); }, 5000));
        EXPECT_EQ(unnamedControls(c.view()), QStringList());
        QTest::mouseClick(bar->itemButton(explorer::ActivityItem::tags), Qt::LeftButton);
    }
    EXPECT_EQ(panel->findChild<sidebar::CalendarMonthView*>()->filterButton(1)->accessibleName(), QStringLiteral("提醒"));
    app->updateFullSettings(app->settings().copyWith({.locale = QStringLiteral("en")}));
}

// The sidebar's conflict signal opens "Sync Conflicts" over the vault's records (no engine runs
// here), the note named by its title; once every record is settled the same signal says there
// is nothing to resolve, even while the status it shows is still the old one.
TEST_F(HomePageTest, TheConflictSignalOpensTheConflictsOrSaysThereAreNone) {
    const QString vault = folder(QStringLiteral("Conflicts"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Shopping")});
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1; }));
    const std::shared_ptr<VaultSession> session = home.windowVault().session();
    ASSERT_TRUE(session);
    const QString noteId = session->store().records().front().id;
    const QString rel = QStringLiteral("notes/") + noteId + QStringLiteral(".json.enc");
    ConflictStore store(vault);
    QDir().mkpath(store.conflictsDir());
    const QString copy = store.conflictsDir() + u'/' + conflictCopyName(rel, 1'790'000'000'000);
    test::writeFile(copy, "local");
    run(store.recordConflict(rel, copy, 1'790'000'000'000));
    SyncStatusService::instance().setConflict(vault, 1);  // as a round that found it publishes
    QCoreApplication::sendPostedEvents(&SyncStatusService::instance());
    SyncStatusDot* dot = home.navigation().signalsBar()->syncDot();
    ASSERT_TRUE(dot);
    ASSERT_TRUE(waitUntil([&] { return dot->toolTip() == QStringLiteral("1 conflicts pending"); }, 5000)) << dot->toolTip().toStdString();

    QTest::mouseClick(dot, Qt::LeftButton);
    ConflictManagerDialog* manager = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        manager = window->findChild<ConflictManagerDialog*>();
        return manager && manager->body() == ConflictManagerDialog::Body::list;
    }));
    ASSERT_EQ(manager->conflicts().size(), 1);
    EXPECT_EQ(manager->conflicts()[0].conflictPath, copy);
    EXPECT_EQ(manager->items()[0]->accessibleName(), QStringLiteral("Conflict: Shopping (") + rel + QLatin1Char(')'));
    manager->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ConflictManagerDialog*>() == nullptr; }));

    // Settled elsewhere: the status still says conflict, the records do not.
    run(store.resolveConflict(copy));
    SyncStatusService::instance().setConflict(vault, 1);
    QCoreApplication::sendPostedEvents(&SyncStatusService::instance());
    QTest::mouseClick(dot, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.snackBar()->text() == QStringLiteral("No conflicts to resolve"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->findChild<ConflictManagerDialog*>(), nullptr);
    SyncStatusService::instance().forget(vault);
}

// The page's one check of the day, on the test clock: past midnight its first tick shows the
// welcome panel once and stores the new date in the navigation preferences, once; the same day
// brings it no more after a collapse; a hidden window holds the check back until it shows
// again.
TEST_F(HomePageTest, PastMidnightTheDayCheckShowsTheWelcomePanelOnceAndStoresTheDate) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const QString vault = folder(QStringLiteral("Midnight"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    initializeCommands();
    ScopedManualClock& clock = manualClock();  // before the page: its timers stay on this clock
    const auto at = [](int d, int h, int m) { return QDateTime(QDate(2027, 3, d), QTime(h, m)).toMSecsSinceEpoch(); };
    clock->setNowMs(at(27, 23, 50) + 30'000);
    HomePage& home = start();
    window->resize(1200, 800);
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    ASSERT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 1 && home.pane() && home.pane()->isLoaded(); }));
    explorer::NavState& nav = home.noteListEngine().nav();
    ASSERT_TRUE(home.navigation().dayCheck() && home.navigation().dayCheck()->running());
    nav.lastWelcomePanelDate = QStringLiteral("2027-03-27");  // seen today already
    if (home.navigation().welcomePanel()) home.navigation().collapseWelcomePanel();
    ASSERT_EQ(home.navigation().welcomePanel(), nullptr);

    int shown = 0;
    sidebar::WelcomePanel* last = nullptr;
    const auto look = [&] {
        sidebar::WelcomePanel* p = home.navigation().welcomePanel();
        if (p && p != last) ++shown;
        last = p;
    };
    for (int minute = 0; minute < 9; ++minute) {  // 23:51 .. 23:59
        clock->advance(60'000);
        look();
    }
    EXPECT_EQ(shown, 0);
    clock->advance(60'000);  // 00:00:30, the first tick of the new day
    look();
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(home.navigation().welcomePanel()->isVisible());
    EXPECT_EQ(nav.lastWelcomePanelDate, QStringLiteral("2027-03-28"));
    settle();
    const std::optional<json::Object> stored = explorer::NavPrefsStore::load();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(json::write(*stored).contains(QStringLiteral("\"2027-03-28\""))) << json::write(*stored).toStdString();
    home.navigation().collapseWelcomePanel();
    for (int minute = 0; minute < 30; ++minute) {
        clock->advance(60'000);
        look();
    }
    EXPECT_EQ(shown, 1);

    // The next midnight with the window hidden: held back, then shown at the first tick after
    // the page shows again.
    clock->setNowMs(at(28, 23, 59) + 30'000);
    window->hide();
    clock->advance(3 * 60'000);
    look();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(nav.lastWelcomePanelDate, QStringLiteral("2027-03-28"));
    window->show();
    settle();
    clock->advance(60'000);
    look();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(nav.lastWelcomePanelDate, QStringLiteral("2027-03-29"));

    run(home.windowVault().session()->close());
    settle();
    window.reset();
    app.reset();
}
