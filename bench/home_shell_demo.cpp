// home_shell_demo: the main window's tabs, search and filter on a sample vault, as screenshots,
// and timings of the tab and search paths on a large vault.
//
//   home_shell_demo --shots DIR [--lang en|zh]
//   home_shell_demo --bench N
//
// --shots saves into DIR: tabs.png (three tabs, one with unsaved changes), tab-menu.png (the
// menu of a tab; the whole screen, since the menu is a window of its own), search.png (a search
// with its result chip), filter.png (the filter sub-view with one filter chosen), note-menu.png and more.png (a note's
// menu and its more-actions dialog, acting through the home page), drop.png (the veil while
// files hover), window.png (a tab popped out into its own window; the whole screen),
// merged.png (the window merged back), reload-prompt.png (a note window changed an open note),
// new-note-menu.png (the new-tab button's menu; the whole screen), single-tab.png (multi-tab
// mode off), chrome-wide.png (the activity bar and the focus stack opened), chrome-card-resizing.png
// (the focus stack's card shrinking as its quick chips go), chrome-help-menu.png, chrome-signals.png (a
// warning and a sync conflict), chrome-tags.png (the tags dimension), narrow-editor.png,
// narrow-list.png and narrow-more.png (the narrow layout's panes over its bottom bar),
// narrow-slide.png, narrow-drag.png and narrow-more-slide.png (the panes sliding). Settings
// and the sample vault live in a temporary folder. Run it on a real display
// (Xvfb) for tab-menu.png; offscreen the other shots still work.
//
// --bench N makes a vault of N notes, opens it offscreen and prints one JSON line: the time
// from the search's 200 ms delay to the list updated after five keystrokes 100 ms apart; the
// time from a switch between two live tabs to the next paint of the shown pane (median of 20);
// the time from restoring 20 tabs to the active note's pane loaded and painted; the metadata
// save with nothing changed, and one note's changed title saved with the largest gap of a
// 10 ms probe timer on the UI thread meanwhile; the chrome's counts over the filtered list; the
// switch between the wide and the narrow layout to the next paint of the bar it brings in; then
// a new note from the new-note path to its pane loaded (median and largest of three). Timings
// are wall-clock and depend on the
// machine's load. Under valgrind --tool=callgrind --instr-atstart=no --separate-threads=yes only
// the changed title's save is counted, so the UI thread's instructions for it can be read
// whatever the load.

#include "bench_backups.h"
#include "config/s.h"
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define SKERROW_HAVE_CALLGRIND 1
#else
#define SKERROW_HAVE_CALLGRIND 0
#endif
#include "config/settings_service.h"
#include "config/vault_registry.h"
#include "core/sync/sync_status_service.h"
#include "demo_window.h"
#include "main/home_navigation.h"
#include "main/home_page.h"
#include "main/note_actions.h"
#include "main/notes_app.h"
#include "main/sub_windows.h"
#include "main/window_notes.h"
#include "main/window_vault.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "platform/window_host.h"
#include "services/explorer/chrome_counts.h"
#include "services/explorer/note_list_engine.h"
#include "services/main_window_calls.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/meta_save_controller.h"
#include "services/tabs/tabs_controller.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/home/compact_keyboard_bar.h"
#include "ui/home/compact_layout.h"
#include "ui/home/editor_area.h"
#include "ui/home/search_bar.h"
#include "ui/home/snack_bar.h"
#include "ui/home/tab_strip.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/collapse_strip.h"
#include "ui/sidebar/focus_stack.h"
#include "ui/sidebar/mobile_bars.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/signals_bar.h"
#include "ui/sidebar/welcome_panel.h"
#include "utils/encoding.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/screen_fade.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/note_list_menu/note_context_menu.h"

#include <QToolTip>
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: home_shell_demo --shots DIR [--lang en|zh]\n"
    "       home_shell_demo --bench N\n"
    "  --shots DIR   save screenshots (PNG) of the tabs, the tab menu, a search, the filter and single-tab mode\n"
    "  --lang en|zh  the language of the screenshots (default en)\n"
    "  --bench N     time search, tab switch and tab restore on a vault of N notes (N >= 20)\n";

int fail(const QString& message) {
    std::fprintf(stderr, "home_shell_demo: %s\n", qPrintable(message));
    return 2;
}

bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pause(int ms) { spinUntil([] { return false; }, ms); }

QCoro::Task<std::optional<QString>> answer(QString password) { co_return password; }

void makeVault(const QString& folder, const QString& password, const QStringList& titles) {
    VaultSession::Options o;
    o.vaultPath = folder;
    o.passwordPrompt = [password](QString) { return answer(password); };
    o.derivedIndex = VaultSession::DerivedIndexStart::off;
    std::shared_ptr<VaultSession> s = waitForTask(VaultSession::open(std::move(o)));
    constexpr int kWindow = 250;
    for (int first = 0; first < titles.size(); first += kWindow) {
        std::vector<QCoro::Task<notes::CreateResult>> window;
        for (int i = first; i < std::min(int(titles.size()), first + kWindow); ++i) {
            notes::CreateRequest r;
            r.title = titles[i];
            r.markdown = QStringLiteral("%1\nThe second line of this note.").arg(titles[i]);
            window.push_back(s->notes().create(std::move(r)));
        }
        for (QCoro::Task<notes::CreateResult>& t : window) waitForTask(std::move(t));
    }
    waitForTask(s->close());
}

// Counts the paints of a widget and its children.
class PaintProbe final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Page : DemoWindow {
    Page() : DemoWindow({1280, 800}) {}
    bool open(const QString& vault, const QString& password) {
        QCoro::Task<void> launched = home().bootstrapOnLaunch();
        if (!spinUntil([&] { return !home().windowVault().bootstrapping(); }, 60000)) return false;
        waitForTask(VaultRegistry().setLastUsed(vault));
        auto opening = home().windowVault().openVault(vault, true);
        if (!spinUntil([&] { return home().unlockScreen() || window.findChild<PasswordForm*>(); }, 60000)) return false;
        PasswordForm* form = home().unlockScreen() ? home().unlockScreen()->form() : window.findChild<PasswordForm*>();
        form->field()->setText(password);
        form->unlockButton()->click();
        return spinUntil([&] { return opening.isReady() && home().screen() == HomePage::Screen::notes; }, 120000);
    }
    bool shot(const QString& file) {
        spinUntil([this] { return window.findChild<ScreenFade*>() == nullptr; }, ScreenFade::kDurationMs * 4);
        pause(150);
        return window.grab().save(file, "PNG");
    }
    bool screenShot(const QString& file) {
        pause(200);
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0).save(file, "PNG");
    }
    bool paneReady() { return home().pane() && home().pane()->isLoaded(); }
};

int shots(const QString& dir, const QString& lang) {
    QDir().mkpath(dir);
    S::load(QLocale(lang));
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Work");
    QDir().mkpath(vault);
    makeVault(vault, QStringLiteral("demo password"),
              {localized(QStringLiteral("Garden plans"), QStringLiteral("花园计划")),
               localized(QStringLiteral("Weekly review"), QStringLiteral("每周回顾")),
               localized(QStringLiteral("Trip plans for May"), QStringLiteral("五月旅行计划")),
               localized(QStringLiteral("Reading list"), QStringLiteral("阅读清单")),
               localized(QStringLiteral("Meeting notes"), QStringLiteral("会议记录"))});
    installSubWindowFactory();
    Page page;
    MainWindowCalls calls([&page] { return page.home().windowVault().session(); });
    calls.install();
    page.app.updateFullSettings(withBenchBackups(page.app.settings().copyWith({.locale = lang, .enableMultiTab = true})));
    if (!page.open(vault, QStringLiteral("demo password"))) return fail(QStringLiteral("vault did not open"));
    HomePage& home = page.home();
    spinUntil([&] { return home.noteModel()->rowCount() == 5; }, 30000);
    for (int row = 0; row < 3; ++row) {
        waitForTask(home.windowNotes().openNote(home.noteModel()->at(row).id));
        spinUntil([&] { return page.paneReady(); }, 30000);
    }
    EditorArea* area = home.editorArea();
    if (area->tabs().tabs().size() < 3) return fail(QStringLiteral("tabs did not open"));
    // A tab whose metadata is not saved yet shows its mark.
    area->tabs().tabs()[0]->dirty = true;
    area->retranslate();
    if (!page.shot(dir + QStringLiteral("/tabs.png"))) return fail(QStringLiteral("cannot write ") + dir);

    NoteTab* second = area->strip()->tab(1);
    const QPoint at = second->mapTo(&page.window, second->rect().center());
    area->showTabMenu(1, at);
    page.screenShot(dir + QStringLiteral("/tab-menu.png"));
    if (area->tabMenu()) area->tabMenu()->close();
    area->tabs().tabs()[0]->dirty = false;

    // A note's menu from the home page, its more-actions dialog, the drop veil, and a tab in a
    // window of its own.
    {
        sidebar::NoteListBody* body = home.noteListPanel()->body();
        sidebar::NoteListView* view = body->listView();
        const explorer::Entry note = home.noteListEngine().notes().front();
        const QModelIndex index = body->listModel()->index(body->listModel()->rowOfNote(note->noteId()));
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(index).center());
        auto menuTask = body->showNoteContextMenu(at, note);
        spinUntil([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }, 5000);
        page.screenShot(dir + QStringLiteral("/note-menu.png"));
        if (QMenu* m = NoteContextMenu::openMenu())
            if (QAction* more = m->findChild<QAction*>(QStringLiteral("more"))) more->trigger();
        spinUntil([&] { return page.window.findChild<MoreMenuDialog*>() != nullptr; }, 5000);
        page.shot(dir + QStringLiteral("/more.png"));
        if (MoreMenuDialog* d = page.window.findChild<MoreMenuDialog*>()) emit d->dismissed();
        waitForTask(std::move(menuTask));

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QDir::home().filePath(QStringLiteral("notes.md")))});
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&home, &enter);
        page.shot(dir + QStringLiteral("/drop.png"));
        QDragLeaveEvent leave;
        QApplication::sendEvent(&home, &leave);

        waitForTask(home.noteActions().popoutTab(area->tabs().activeIndex()));
        spinUntil([] { return !WindowHost::instance().subWindowIds().isEmpty(); }, 5000);
        pause(1500);
        page.screenShot(dir + QStringLiteral("/window.png"));
        waitForTask(home.noteActions().mergeAllWindows());
        spinUntil([] { return WindowHost::instance().subWindowIds().isEmpty(); }, 5000);
        spinUntil([&] { return page.paneReady(); }, 30000);
        page.shot(dir + QStringLiteral("/merged.png"));

        // A note window's update of an open note: the reload offer; the new-tab button's menu.
        json::Object about;
        about["note_id"] = json::str(area->tabs().current()->id());
        home.noteActions().onWindowMessage(WindowMessage(QStringLiteral("note_updated"), about, 1));
        spinUntil([&] { return home.snackBar()->actionButton() != nullptr; }, 10000);
        page.shot(dir + QStringLiteral("/reload-prompt.png"));
        emit area->strip()->newTabMenuRequested();
        spinUntil([&] {
            const QMenu* m = home.findChild<QMenu*>(QStringLiteral("newNoteMenu"));
            return m && m->isVisible();
        }, 5000);
        page.screenShot(dir + QStringLiteral("/new-note-menu.png"));
        if (QMenu* m = home.findChild<QMenu*>(QStringLiteral("newNoteMenu"))) m->close();
    }

    NoteListPanel* list = home.noteListPanel();
    list->searchField()->setFocus();
    list->searchField()->insert(localized(QStringLiteral("plan"), QStringLiteral("计划")));
    spinUntil([&] { return home.noteModel()->rowCount() == 2; }, 5000);
    pause(300);
    page.shot(dir + QStringLiteral("/search.png"));
    home.searchBar()->clear();
    // One filter chosen, so that the Filter button carries its badge.
    explorer::ListFilters showHidden = home.noteListEngine().query().filters();
    showHidden.showHidden = true;
    home.noteListEngine().query().setFilters(showHidden);
    home.navigation().toggleFilterPanel();
    page.shot(dir + QStringLiteral("/filter.png"));
    home.navigation().toggleFilterPanel();
    home.noteListEngine().query().clearAllFilters();

    // The chrome: the focus stack opened, the help menu, the signals bar's states.
    home.navigation().focusStack()->control(QStringLiteral("expand"))->click();
    QCoreApplication::processEvents();
    page.shot(dir + QStringLiteral("/chrome-wide.png"));
    // The card shrinking as its quick chips go (effects on for it), then back.
    {
        const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
        QApplication::setEffectEnabled(Qt::UI_General, true);
        home.navigation().focusStack()->control(QStringLiteral("quickToggle"))->click();
        pause(110);
        page.window.grab().save(dir + QStringLiteral("/chrome-card-resizing.png"), "PNG");
        pause(300);
        home.navigation().focusStack()->control(QStringLiteral("quickToggle"))->click();
        pause(300);
        QApplication::setEffectEnabled(Qt::UI_General, effects);
    }
    // The welcome panel in the focus stack's place, and the collapse strip's button under the mouse.
    home.navigation().checkWelcomeDay();
    home.navigation().collapseStrip()->setHovered(true);
    pause(350);
    page.shot(dir + QStringLiteral("/chrome-welcome.png"));
    home.navigation().collapseStrip()->setHovered(false);
    if (home.navigation().welcomePanel()) home.navigation().collapseWelcomePanel();
    home.navigation().activityBar()->helpButton()->click();
    page.screenShot(dir + QStringLiteral("/chrome-help-menu.png"));
    home.navigation().activityBar()->helpMenu()->close();
    const QString shownVault = home.windowVault().session() ? home.windowVault().session()->vaultPath() : QString();
    SyncStatusService::instance().setConflict(shownVault, 2);
    SignalService::instance().emitSignal(SignalType::warning, localized(QStringLiteral("Index is being rebuilt"), QStringLiteral("索引正在重建")));
    pause(50);
    QToolTip::showText(home.navigation().signalsBar()->syncDot()->mapToGlobal(QPoint(0, 0)), home.navigation().signalsBar()->syncDot()->toolTip());
    page.screenShot(dir + QStringLiteral("/chrome-signals.png"));
    QToolTip::hideText();
    SyncStatusService::instance().forget(shownVault);
    home.navigation().activityBar()->itemButton(explorer::ActivityItem::tags)->click();
    page.shot(dir + QStringLiteral("/chrome-tags.png"));
    home.navigation().activityBar()->itemButton(explorer::ActivityItem::library)->click();

    // The narrow layout: the editor over the bottom bar, the list, the more panel.
    page.window.resize(420, 800);
    spinUntil([&] { return home.editorArea()->compact(); }, 5000);
    page.shot(dir + QStringLiteral("/narrow-editor.png"));
    // A keyboard of 300 px: the formatting row on it, then its heading and insert sheets.
    home.navigation().setKeyboardInset(300);
    pause(50);
    page.shot(dir + QStringLiteral("/narrow-keyboard.png"));
    if (ModalOverlay* sheet = home.navigation().keyboardBar()->showHeadingSheet()) {
        pause(50);
        page.shot(dir + QStringLiteral("/narrow-heading-sheet.png"));
        sheet->dismiss();
    }
    if (ModalOverlay* sheet = home.navigation().keyboardBar()->showInsertSheet()) {
        pause(50);
        page.shot(dir + QStringLiteral("/narrow-insert-sheet.png"));
        sheet->dismiss();
    }
    home.navigation().setKeyboardInset(0);
    // The slides, with the desktop's effects on for them: the list coming in a third of the
    // way, a drag from the left edge held a little under halfway, the more panel coming in.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    CompactLayout* stack = home.navigation().compactLayout();
    const auto shotMidSlide = [&](const QString& file) {
        spinUntil([&] { return !stack->moving() || stack->value() > 0.3; }, 2000);
        page.window.grab().save(file, "PNG");
        spinUntil([&] { return !stack->moving(); }, 2000);
    };
    home.navigation().bottomBar()->button(explorer::ActivityItem::library)->click();
    shotMidSlide(dir + QStringLiteral("/narrow-slide.png"));
    page.shot(dir + QStringLiteral("/narrow-list.png"));
    home.navigation().bottomBar()->button(explorer::ActivityItem::library)->click();
    spinUntil([&] { return !stack->moving(); }, 2000);
    pause(100);
    if (QWidget* target = home.pane()) {
        const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            const QPoint local = target->mapFrom(stack, QPoint(x, 300));
            QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &e);
        };
        send(QEvent::MouseButtonPress, 12, Qt::LeftButton);
        for (int x = 40; x <= 190; x += 30) {
            send(QEvent::MouseMove, x, Qt::LeftButton);
            pause(16);
        }
        pause(100);
        page.window.grab().save(dir + QStringLiteral("/narrow-drag.png"), "PNG");
        send(QEvent::MouseButtonRelease, 190, Qt::NoButton);  // held still short of 0.4: back out
        spinUntil([&] { return !stack->moving(); }, 2000);
    }
    home.navigation().bottomBar()->button(explorer::ActivityItem::more)->click();
    shotMidSlide(dir + QStringLiteral("/narrow-more-slide.png"));
    page.shot(dir + QStringLiteral("/narrow-more.png"));
    home.navigation().bottomBar()->button(explorer::ActivityItem::more)->click();
    spinUntil([&] { return !stack->moving(); }, 2000);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    page.window.resize(1280, 800);
    spinUntil([&] { return !home.editorArea()->compact(); }, 5000);

    page.app.updateFullSettings(page.app.settings().copyWith({.enableMultiTab = false}));
    spinUntil([&] { return page.paneReady(); }, 30000);
    page.shot(dir + QStringLiteral("/single-tab.png"));
    waitForTask(home.windowVault().session()->close());
    std::printf("%s\n", qPrintable(dir));
    return 0;
}

void startCounting() {
#if SKERROW_HAVE_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
#endif
}

void stopCounting() {
#if SKERROW_HAVE_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
}

int bench(int n) {
    S::load(QLocale(QStringLiteral("en")));
    QStringList titles;
    for (int i = 0; i < n; ++i) titles << QStringLiteral("Note %1 about %2").arg(i + 1).arg(i % 7 == 0 ? "gardens" : "work");
    const QString vault = AppPaths::appDataDir() + QStringLiteral("/../Big");
    QDir().mkpath(vault);
    makeVault(vault, QStringLiteral("bench password"), titles);
    Page page;
    page.app.updateFullSettings(withBenchBackups(page.app.settings().copyWith({.enableMultiTab = true})));
    if (!page.open(vault, QStringLiteral("bench password"))) return fail(QStringLiteral("vault did not open"));
    HomePage& home = page.home();
    spinUntil([&] { return home.noteModel()->rowCount() == n; }, 120000);

    // Five keystrokes 100 ms apart; the list follows 200 ms after the last one.
    QLineEdit* field = home.noteListPanel()->searchField();
    field->setFocus();
    const QString typed = QStringLiteral("garde");
    QElapsedTimer clock;
    clock.start();
    qint64 lastKey = 0;
    for (const QChar c : typed) {
        field->insert(QString(c));
        lastKey = clock.elapsed();
        spinUntil([] { return false; }, 100);
    }
    const int expected = int(std::count_if(titles.begin(), titles.end(), [](const QString& t) { return t.contains(QStringLiteral("garde")); }));
    spinUntil([&] { return home.noteModel()->rowCount() == expected; }, 20000);
    const double searchMs = double(clock.elapsed() - lastKey - 200);
    home.searchBar()->clear();
    spinUntil([&] { return home.noteModel()->rowCount() == n; }, 20000);

    // The chrome's counts over the filtered list (what each list change runs), median of 20.
    std::vector<double> counting, listing;
    explorer::NoteListEngine& engine = home.noteListEngine();
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const explorer::ChromeCounts c =
            explorer::chromeCounts(engine.filtered(), false, {}, QDateTime::currentDateTime());
        counting.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        const std::size_t listed = engine.query().displayed(*engine.catalog(), engine.search(), QDateTime::currentDateTime()).size();
        listing.push_back(double(t.nsecsElapsed()) / 1e6);
        if (c.listed != n || int(listed) != n) return fail(QStringLiteral("counts do not match the list"));
    }
    std::sort(counting.begin(), counting.end());
    std::sort(listing.begin(), listing.end());

    // Wide to narrow and back: the resize to the next paint of the bar the layout brings in.
    std::vector<double> layoutSwitch;
    for (int i = 0; i < 6; ++i) {
        const bool toNarrow = i % 2 == 0;
        QWidget* bar = toNarrow ? static_cast<QWidget*>(home.navigation().bottomBar()) : static_cast<QWidget*>(home.navigation().activityBar());
        PaintProbe probe;
        bar->installEventFilter(&probe);
        QElapsedTimer t;
        t.start();
        page.window.resize(toNarrow ? 600 : 1280, 800);
        spinUntil([&] { return probe.paints > 0; }, 5000);
        layoutSwitch.push_back(double(t.nsecsElapsed()) / 1e6);
        bar->removeEventFilter(&probe);
        pause(100);
    }
    std::sort(layoutSwitch.begin(), layoutSwitch.end());
    home.navigation().activityBar()->itemButton(explorer::ActivityItem::library)->click();  // the sidebar back
    if (home.navigation().sidebarCollapsed()) home.navigation().setSidebarCollapsed(false);

    // Two live tabs, switched back and forth; each switch timed to the shown pane's next paint.
    for (int row = 0; row < 2; ++row) {
        waitForTask(home.windowNotes().openNote(home.noteModel()->at(row).id));
        spinUntil([&] { return page.paneReady(); }, 30000);
    }
    pause(300);
    std::vector<double> switches;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        home.windowNotes().nextTab();
        EditorPane* shown = home.pane();
        if (!shown) return fail(QStringLiteral("no pane after a switch"));
        PaintProbe probe;
        shown->installEventFilter(&probe);
        for (QWidget* w : shown->findChildren<QWidget*>()) w->installEventFilter(&probe);
        spinUntil([&] { return probe.paints > 0; }, 5000);
        switches.push_back(double(t.nsecsElapsed()) / 1e6);
        for (QWidget* w : shown->findChildren<QWidget*>()) w->removeEventFilter(&probe);
        shown->removeEventFilter(&probe);
        pause(30);
    }
    std::sort(switches.begin(), switches.end());

    // Twenty tabs restored, the last one active: the time to its pane loaded and painted.
    waitForTask(home.editorArea()->closeAll(3000));
    QList<std::shared_ptr<NoteEntry>> entries;
    std::shared_ptr<VaultSession> session = home.windowVault().session();
    for (int row = 0; row < 20; ++row)
        if (const std::optional<IndexRecord> r = session->store().findRecord(home.noteModel()->at(row).id))
            entries << tabs::entryForRecord(session->vaultPath(), *r);
    QElapsedTimer restore;
    restore.start();
    home.editorArea()->tabs().restoreTabs(entries, int(entries.size()) - 1);
    spinUntil([&] { return page.paneReady(); }, 30000);
    PaintProbe probe;
    if (EditorPane* shown = home.pane()) {
        shown->installEventFilter(&probe);
        for (QWidget* w : shown->findChildren<QWidget*>()) w->installEventFilter(&probe);
        shown->update();
    }
    spinUntil([&] { return probe.paints > 0; }, 5000);
    const double restoreMs = double(restore.nsecsElapsed()) / 1e6;
    if (EditorPane* shown = home.pane()) {
        for (QWidget* w : shown->findChildren<QWidget*>()) w->removeEventFilter(&probe);
        shown->removeEventFilter(&probe);
    }

    // The metadata save: with nothing changed (the snapshot comparison alone), then one note's
    // changed title written, with the largest gap of a 10 ms probe timer on the UI thread.
    tabs::MetaSaveController& meta = home.metaSave();
    waitForTask(meta.save(true));
    QElapsedTimer unchanged;
    unchanged.start();
    const bool wroteUnchanged = waitForTask(meta.save());
    const double unchangedMs = double(unchanged.nsecsElapsed()) / 1e6;
    std::shared_ptr<NoteEntry> current = home.currentEntry();
    current->setTitle(current->title() + QStringLiteral(" (renamed)"));
    qint64 gap = 0;
    QElapsedTimer uiClock;
    uiClock.start();
    qint64 lastTick = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gap = std::max(gap, uiClock.elapsed() - lastTick);
        lastTick = uiClock.elapsed();
    });
    ticker.start(10);
    QElapsedTimer saving;
    saving.start();
    // Under callgrind (--instr-atstart=no) only the save is counted: instruction counts per
    // thread say what the UI thread does, which wall time under load does not.
    startCounting();
    const bool wrote = waitForTask(meta.save());
    stopCounting();
    const double saveMs = double(saving.nsecsElapsed()) / 1e6;
    gap = std::max(gap, uiClock.elapsed() - lastTick);
    ticker.stop();

    // A new note from the page's new-note path (Ctrl+N) to its pane loaded, three times.
    std::vector<double> newNotes;
    for (int i = 0; i < 3; ++i) {
        const int before = int(home.editorArea()->tabs().tabs().size());
        QElapsedTimer made;
        made.start();
        auto creating = home.windowNotes().createNote();
        spinUntil([&] { return int(home.editorArea()->tabs().tabs().size()) > before && page.paneReady(); }, 60000);
        newNotes.push_back(double(made.nsecsElapsed()) / 1e6);
        waitForTask(std::move(creating));
    }
    std::sort(newNotes.begin(), newNotes.end());

    std::printf("{\"new_note_to_pane_ms_median\":%.1f,\"new_note_to_pane_ms_max\":%.1f,", newNotes[1], newNotes[2]);
    std::printf("\"notes\":%d,\"search_after_delay_ms\":%.1f,\"search_rows\":%d,\"tab_switch_to_paint_ms_median\":%.2f,"
                "\"tab_switch_to_paint_ms_max\":%.2f,\"restore_20_tabs_to_paint_ms\":%.1f,\"tabs_restored\":%d,"
                "\"meta_save_unchanged_ms\":%.3f,\"meta_save_unchanged_wrote\":%s,\"meta_save_ms\":%.1f,\"meta_save_wrote\":%s,"
                "\"meta_save_ui_gap_ms\":%lld,\"chrome_counts_ms_median\":%.2f,\"chrome_counts_ms_max\":%.2f,\"displayed_count_ms_median\":%.2f,"
                "\"layout_switch_to_paint_ms_median\":%.1f,\"layout_switch_to_paint_ms_max\":%.1f}\n",
                n, searchMs, expected, switches[switches.size() / 2], switches.back(), restoreMs, int(entries.size()),
                unchangedMs, wroteUnchanged ? "true" : "false", saveMs, wrote ? "true" : "false", (long long)gap,
                counting[counting.size() / 2], counting.back(), listing[listing.size() / 2], layoutSwitch[layoutSwitch.size() / 2], layoutSwitch.back());
    waitForTask(home.windowVault().session()->close());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The options are read before any display is needed, so --help and bad input answer anywhere.
    QString shotsDir, lang = QStringLiteral("en");
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--shots") && hasValue) shotsDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--lang") && hasValue) lang = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--bench") && hasValue) {
            bool ok = false;
            n = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || n < 20) return fail(QStringLiteral("--bench takes a number of notes of at least 20"));
        } else {
            std::fputs(kUsage, stderr);
            return fail(QStringLiteral("unknown option or missing value: ") + a);
        }
    }
    if (lang != QLatin1String("en") && lang != QLatin1String("zh")) return fail(QStringLiteral("--lang takes en or zh"));
    if (shotsDir.isEmpty() == (n == 0)) {
        std::fputs(kUsage, stderr);
        return fail(QStringLiteral("give either --shots DIR or --bench N"));
    }
    QApplication qapp(argc, argv);
    QTemporaryDir data;
    if (!data.isValid()) return fail(QStringLiteral("no temporary folder"));
    AppPaths::setAppDataDirOverride(data.filePath(QStringLiteral("app")));
    QDir().mkpath(data.filePath(QStringLiteral("app")));
    const int rc = shotsDir.isEmpty() ? bench(n) : shots(shotsDir, lang);
    AppPaths::setAppDataDirOverride({});
    return rc;
}
