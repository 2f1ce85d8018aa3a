// The home page's navigation: the sidebar, focus mode, search entry points, the activity bar
// and the chrome around the note list, the narrow layout and the welcome panel.

#include "main/home_navigation.h"

#include "main/home_page.h"

#include "config/s.h"
#include "config/vault_registry.h"
#include "core/commands/command_registry.h"
#include "core/sync/conflict_store.h"
#include "core/sync/vault_identity.h"
#include "main/home_page_commands.h"
#include "main/reminder_context.h"
#include "services/explorer/activity_selection.h"
#include "services/explorer/chrome_counts.h"
#include "services/explorer/note_list_engine.h"
#include "services/process/signal_service.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/graph/graph_page.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/home/canvas_bar_host.h"
#include "ui/home/compact_keyboard_bar.h"
#include "ui/home/compact_layout.h"
#include "ui/home/editor_area.h"
#include "ui/home/search_focus_switch.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/agenda/agenda_view.h"
#include "ui/sidebar/collapse_strip.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/focus_stack.h"
#include "ui/sidebar/jump_banner.h"
#include "ui/sidebar/mobile_bars.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "ui/sidebar/signals_bar.h"
#include "ui/sidebar/welcome_panel.h"
#include "utils/clock.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <algorithm>

namespace skerrow {

namespace {
// The chat panel of this window is open (the compact bottom bar then gives way).
bool chatPanelOpen(const QWidget* inWindow) {
    const AiChatOverlayManager* overlay = AiChatOverlayManager::find(inWindow);
    return overlay && overlay->panelOpen();
}
}  // namespace

HomeNavigation::HomeNavigation(Host& host) : host_(host) {}

HomeNavigation::~HomeNavigation() { *alive_ = false; }

int HomeNavigation::clampSidebarWidth(int width) { return std::clamp(width, kSidebarMinWidth, kSidebarMaxWidth); }

int HomeNavigation::sidebarWidthCap(int room) {
    return std::clamp(room - kEditorMinWidth, kSidebarMinWidth, kSidebarMaxWidth);
}

void HomeNavigation::fitSidebarWidth() {
    QSplitter& split = host_.navSplitter();
    NoteListPanel& panel = host_.navListPanel();
    if (host_.navEditorArea().compact()) {
        panel.setMaximumWidth(kSidebarMaxWidth);
        return;
    }
    // The editor keeps its least width; the stored width stays the user's, to come back to
    // when the window widens again.
    const int room = split.width() - split.handleWidth();
    const int cap = sidebarWidthCap(room);
    panel.setMaximumWidth(cap);
    if (!panel.isVisibleTo(&split) || split.count() < 2) return;
    const int stored = clampSidebarWidth(int(host_.navListEngine().nav().sidebarWidth));
    const int want = std::min(editWidth_ ? clampSidebarWidth(split.window()->width()) : stored, cap);
    if (split.sizes().value(0) != want) split.setSizes({want, std::max(0, room - want)});
}

void HomeNavigation::widenSidebarForEdit(bool on) {
    if (editWidth_ == on) return;
    editWidth_ = on;
    fitSidebarWidth();
}

bool HomeNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_.navSplitter() && event->type() == QEvent::Resize) fitSidebarWidth();
    // The end of a drag of the sidebar's edge stores the width it ended at. A press that moved
    // nothing keeps the stored width: a narrow window may show the sidebar narrower than that.
    if (watched == host_.navSplitter().handle(1) && event->type() == QEvent::MouseButtonPress)
        pressedSidebarWidth_ = host_.navListPanel().width();
    if (watched == host_.navSplitter().handle(1) && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, [this] {
            NoteListPanel& panel = host_.navListPanel();
            if (panel.isVisible() && panel.width() != pressedSidebarWidth_ && !editWidth_)
                host_.navListEngine().nav().sidebarWidth = clampSidebarWidth(panel.width());
            host_.navListEngine().saveNavPrefs();
        });
    }
    return QObject::eventFilter(watched, event);
}

void HomeNavigation::setCompact(bool compact) {
    EditorArea& area = host_.navEditorArea();
    if (compact == area.compact()) return;
    area.setCompact(compact);
    // Becoming narrow shows the editor panel; the list slides in from the bottom bar.
    if (compact && host_.navNotesShown() && !sidebarCollapsed()) setSidebarCollapsed(true);
    applyLayoutPanes();
    refreshChrome();
}

void HomeNavigation::followWidth(int width) {
    // Heard while the notes show (the screens before them have no sidebar).
    if (!host_.navNotesShown()) return;
    const bool band = width >= EditorArea::kCompactWidth && width < kSidebarFoldBelow;
    if (band == yieldBand_) return;
    yieldBand_ = band;
    if (focusMode_) return;
    if (band && !sidebarCollapsed()) {
        foldForWidth();
    } else if (!band && foldedForWidth_) {
        foldedForWidth_ = false;
        // Given back only when the window widened, not when it went narrower still.
        if (width >= kSidebarFoldBelow && sidebarCollapsed()) setSidebarCollapsed(false);
    }
}

void HomeNavigation::foldForWidth() {
    folding_ = true;
    setSidebarCollapsed(true);
    folding_ = false;
    foldedForWidth_ = true;
}

void HomeNavigation::noteOpenedFromList() {
    if (sidebarCollapsed()) return;
    if (host_.navEditorArea().compact())
        setSidebarCollapsed(true);
    else if (yieldBand_ && !focusMode_)
        foldForWidth();
}

using explorer::ActivityItem;

ActivityBar* HomeNavigation::activityBar() const { return activityBar_; }
SignalsBar* HomeNavigation::signalsBar() const { return signalsBar_; }
sidebar::FocusStack* HomeNavigation::focusStack() const { return focusStack_; }

MobileBottomBar* HomeNavigation::bottomBar() const { return bottomBar_; }
MobileMorePanel* HomeNavigation::morePanel() const { return morePanel_; }
JumpToLibraryBanner* HomeNavigation::jumpBanner() const { return jumpBanner_; }
sidebar::WelcomePanel* HomeNavigation::welcomePanel() const { return welcomePanel_; }
sidebar::SidebarCollapseStrip* HomeNavigation::collapseStrip() const { return collapseStrip_; }
CompactKeyboardBar* HomeNavigation::keyboardBar() const { return keyboardBar_; }
CanvasBarHost* HomeNavigation::canvasBarHost() const { return canvasBar_; }
CompactLayout* HomeNavigation::compactLayout() const { return compactLayout_; }

void HomeNavigation::toggleToolboxFromNav() {
    if (!host_.navHasCurrentNote()) {
        host_.navSnack(localized(QStringLiteral("Create or open a vault from the left panel"),
                                 QStringLiteral("请在左侧创建或打开笔记库")),
                       1500);
        return;
    }
    if (host_.navEditorArea().compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
    if (EditorPane* p = host_.navPane()) p->toggleToolbox();
}

void HomeNavigation::setKeyboardInset(int inset) {
    keyboardInset_ = std::max(0, inset);
    refreshCompactBottomBar();
}

void HomeNavigation::refreshCompactBottomBar() {
    const CompactBottomBar choice =
        compactBottomBar(host_.navEditorArea().compact(), chatPanelOpen(&host_.navEditorArea()),
                         canvasBar_ && canvasBar_->inCanvasMode(), keyboardInset_);
    if (canvasBar_) canvasBar_->setSlot(bottomBar_);
    if (canvasBar_) canvasBar_->setShown(choice == CompactBottomBar::canvas, host_.navEditorArea().palette().color(QPalette::Base));
    if (choice != CompactBottomBar::keyboard) {
        if (keyboardBar_) keyboardBar_->hide();
        return;
    }
    if (!keyboardBar_) keyboardBar_ = new CompactKeyboardBar(&host_.navPage());
    keyboardBar_->setTarget(host_.navPane(), host_.navEditorArea().palette().color(QPalette::Base),
                            host_.navPage().width() > host_.navPage().height());
    keyboardBar_->setKeyboardInset(keyboardInset_);
    keyboardBar_->show();
}

void HomeNavigation::openSettingsCentre() {
    if (auto* home = qobject_cast<HomePage*>(&host_.navPage())) home->openSettings();
}

void HomeNavigation::buildChrome() {
    if (!canvasBar_) {
        canvasBar_ = new CanvasBarHost(&host_.navPage());
        canvasBar_->onModeChanged = [this] { refreshCompactBottomBar(); };
    }
    host_.navSplitter().handle(1)->installEventFilter(this);
    host_.navSplitter().installEventFilter(this);
    ActivityBar::Actions actions;
    actions.onItemTap = [this](ActivityItem item) { tapActivity(item); };
    actions.onSwitchVault = [this] { host_.navShowVaultSwitcher(); };
    actions.onOpenVaultCenter = [this] { host_.navOpenVaultCentre({}); };
    actions.onOpenSettings = [this] { openSettingsCentre(); };
    actions.helpMenu.onUserGuide = [this] { host_.navCommands().openUserGuide(); };
    actions.helpMenu.onFeatureTour = [this] { host_.navCommands().openFeatureTour(); };
    actions.helpMenu.onShortcuts = [this] { host_.navCommands().openShortcuts(); };
    actions.helpMenu.onAbout = [this] { host_.navCommands().openAbout(); };

    // The top row gives way (its buttons clipped) so that the window can narrow into the
    // one-pane layout.
    if (QLayoutItem* top = host_.navMainContent().layout()->itemAt(0); top && top->widget())
        top->widget()->setSizePolicy(QSizePolicy::Ignored, top->widget()->sizePolicy().verticalPolicy());
    // The bar stands left of the sidebar and the editor.
    auto* col = qobject_cast<QBoxLayout*>(host_.navMainContent().layout());
    const int at = col ? col->indexOf(&host_.navSplitter()) : -1;
    auto* row = new QWidget(&host_.navMainContent());
    row->setObjectName(QStringLiteral("explorerRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    activityBar_ = new ActivityBar(std::move(actions), row);
    h->addWidget(activityBar_);
    if (col && at >= 0) {
        col->removeWidget(&host_.navSplitter());
        CompactLayout::Hooks hooks;
        hooks.setListShown = [this](bool shown) { setSidebarCollapsed(!shown); };
        hooks.toggleToolbox = [this] { toggleToolboxFromNav(); };
        hooks.sidebarWidth = [this] { return clampSidebarWidth(int(host_.navListEngine().nav().sidebarWidth)); };
        compactLayout_ = new CompactLayout(&host_.navSplitter(), &host_.navListPanel(), &host_.navEditorArea(),
                                           std::move(hooks), row);
        h->addWidget(compactLayout_, 1);
        col->insertWidget(at, row, 1);
    }
    buildFocusStack();
    buildSignalsBar();
    if (auto* col = qobject_cast<QBoxLayout*>(host_.navMainContent().layout()); col && col->count() > 0)
        bottomBarAfter_ = col->itemAt(col->count() - 1)->widget();
    chromeBuilt_ = true;
    buildWelcomeAndStrip();
    // The search's summary line, under the search row.
    jumpBanner_ = new JumpToLibraryBanner([this] { jumpToLibraryTitlesList(); }, &host_.navListPanel());
    jumpBanner_->hide();
    if (auto* col = qobject_cast<QBoxLayout*>(host_.navListPanel().layout())) col->insertWidget(1, jumpBanner_);
    // A note opened from the list in the narrow layout takes the list's place; in the yield
    // band the list folds away for it.
    connect(&host_.navListPanel(), &NoteListPanel::noteActivated, this, [this] { noteOpenedFromList(); });
    host_.navListEngine().addListener([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !activityBar_) return;
        activityBar_->setActiveItem(
            explorer::drawnActivity(host_.navListEngine().nav(), host_.navEditorArea().compact()));
        refreshChromeCounts();
    });
    refreshChrome();
}

void HomeNavigation::buildFocusStack() {
    using explorer::FocusFilter;
    sidebar::FocusStack::Actions a;
    a.onFilterChanged = [this](FocusFilter f) { host_.navListEngine().query().setFocus(f); };
    a.onToggleQuickFilter = [this] {
        host_.navListEngine().nav().quickFilterExpanded = !host_.navListEngine().nav().quickFilterExpanded;
        host_.navListEngine().saveNavPrefs();
        refreshChromeCounts();
    };
    a.onToggleCollapsed = [this] {
        explorer::NavState& nav = host_.navListEngine().nav();
        nav.focusStackCollapsed = !focusStack_->state().collapsed;
        nav.focusStackCollapsedSet = true;
        host_.navListEngine().saveNavPrefs();
        refreshChromeCounts();
    };
    a.onClearFilters = [this] {
        explorer::ListFilters f = host_.navListEngine().query().filters();
        explorer::clearFocusStackFilters(f);
        host_.navListEngine().query().setFilters(f);
    };
    const auto openFilterView = [this] {
        host_.navListEngine().nav().activity = ActivityItem::library;
        host_.navListPanel().setFilterPanelOpen(true);
        host_.navListEngine().navigationChanged();
    };
    a.onOpenFilterPanel = openFilterView;
    a.onQuickMore = openFilterView;
    a.onQuickToday = [this, openFilterView] {
        explorer::ListFilters f = host_.navListEngine().query().filters();
        f.dateRange = explorer::quickTodayRange(QDateTime::currentDateTime());
        host_.navListEngine().query().setFilters(f);
        openFilterView();
    };
    a.onQuickThisMonth = [this, openFilterView] {
        explorer::ListFilters f = host_.navListEngine().query().filters();
        f.dateRange = explorer::quickThisMonthRange(QDateTime::currentDateTime());
        host_.navListEngine().query().setFilters(f);
        openFilterView();
    };
    a.onOpenNote = [this](explorer::Entry note) {
        // The narrow layout shows the note in place of the list.
        noteOpenedFromList();
        auto t = host_.navOpenNote(note->id());
        Q_UNUSED(t);
    };
    focusStack_ = new sidebar::FocusStack(std::move(a), &host_.navListPanel());
    // The slot above the filter panel and the list, under the mode tabs.
    if (auto* col = qobject_cast<QBoxLayout*>(host_.navListPanel().layout())) {
        const int at = col->indexOf(host_.navListPanel().body());
        col->insertWidget(at >= 0 ? at : 0, focusStack_);
    }
}

void HomeNavigation::buildSignalsBar() {
    SignalsBar::Actions a;
    a.onReminderTap = [this] {
        explorer::NavState& nav = host_.navListEngine().nav();
        nav.activity = ActivityItem::calendar;
        explorer::switchToDimension(nav, explorer::NavDimension::time);
        explorer::switchToListMode(nav, explorer::ListMode::agenda);
        applyNavigation(true);
        // The keyboard follows to the reminders (the button would otherwise hand it to the note).
        if (sidebar::NoteListBody* body = host_.navListPanel().body()) body->agenda()->focusFirst();
    };
    // The sync signals open the vault centre at its sync section.
    const auto openSync = [this] { host_.navOpenVaultCentre(QStringLiteral("sync")); };
    a.sync.onTap = openSync;
    a.sync.onErrorTap = openSync;
    a.sync.onSetupTap = openSync;
    // The records as they are on disk now: the signal may be older than the last resolution.
    a.sync.onConflictTap = [this] {
        const std::shared_ptr<ConflictStore> conflicts = host_.navConflicts();
        if (!conflicts || conflicts->unresolvedCount() == 0) {
            host_.navSnack(localized(QStringLiteral("No conflicts to resolve"), QStringLiteral("没有待解决的冲突")), 2000);
            return;
        }
        auto t = host_.navOpenConflicts();
        Q_UNUSED(t);
    };
    a.sync.vault = [this] {
        const std::shared_ptr<VaultSession> session = host_.navListEngine().session();
        return session ? session->vaultPath() : QString();
    };
    signalsBar_ = new SignalsBar(std::move(a), &host_.navListPanel());
    if (auto* col = qobject_cast<QBoxLayout*>(host_.navListPanel().layout())) {
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(6, 2, 6, 6);
        holder->addWidget(signalsBar_);
        col->addLayout(holder);
    }
}

void HomeNavigation::refreshChromeCounts() {
    if (!focusStack_ || !signalsBar_) return;
    const QDateTime now = QDateTime::currentDateTime();
    const bool open = host_.navListEngine().attached();
    const explorer::ListFilters& filters = host_.navListEngine().query().filters();
    signalsBar_->syncDot()->retranslate();  // the vault shown may be another one now
    const std::shared_ptr<VaultSession> session = host_.navListEngine().session();
    const QList<StandaloneReminder> reminders = session && session->reminders().isReady()
                                                    ? session->reminders().listPending()
                                                    : QList<StandaloneReminder>();
    const explorer::ChromeCounts c =
        open ? explorer::chromeCounts(host_.navListEngine().filtered(), filters.showHidden, reminders, now)
             : explorer::ChromeCounts{};
    const explorer::NavState& nav = host_.navListEngine().nav();
    sidebar::FocusStack::State s;
    s.todayCount = c.today;
    s.recentCount = c.recent7;
    s.pinnedCount = c.pinned;
    s.activeFilter = filters.focus;
    s.quickFilterExpanded = nav.quickFilterExpanded;
    s.activeFilterCount = explorer::focusStackFilterCount(filters);
    s.previewNotes = c.previewNotes;
    s.collapsed = nav.focusStackCollapsed;
    focusStack_->setState(std::move(s));
    // Only in the library, over a vault, while the search and focus area shows.
    const bool slotShown = open && nav.activity == ActivityItem::library && !nav.searchBarHidden;
    if (!slotShown) focusStack_->hide();
    refreshWelcomePanel(c, slotShown);
    // The open filter panel takes the area's place: its height is its own, not what the area
    // leaves over. The welcome panel is kept (its moment is asked for once) and shows again after.
    if (nav.explorerSubView == explorer::ExplorerSubView::filter) {
        focusStack_->hide();
        if (welcomePanel_) welcomePanel_->hide();
    }
    SignalsBar::Counts counts;
    counts.noteCount = open ? int(host_.navListEngine()
                                      .query()
                                      .displayed(*host_.navListEngine().catalog(), host_.navListEngine().search(), now)
                                      .size())
                            : 0;
    counts.overdueNoteReminders = c.overdueNoteReminders;
    counts.overdueTasks = c.overdueTasks;
    counts.overdueStandaloneReminders = c.overdueStandaloneReminders;
    signalsBar_->setCounts(counts);
    if (jumpBanner_) {
        const explorer::SearchController& search = host_.navListEngine().search();
        const int keyword = int(host_.navListEngine().query().keywordHitIds().size());
        const int semantic = int(search.semanticResults().size());
        const bool shown =
            open && searchResultsLineShown(search.semanticAvailable(), search.semanticSearching(),
                                           host_.navListPanel().searchField()->text(), keyword, semantic);
        if (shown)
            jumpBanner_->setLine(searchResultsLine(keyword, semantic), !(nav.activity == ActivityItem::library &&
                                                                         nav.listMode == explorer::ListMode::titles));
        jumpBanner_->setVisible(shown);
    }
    signalsBar_->setSizes(host_.navEditorArea().compact(), host_.navPage().width());
}

void HomeNavigation::buildMobileBars() {
    if (bottomBar_) return;
    bottomBar_ = new MobileBottomBar([this](ActivityItem item) { tapActivity(item); }, &host_.navMainContent());
    bottomBar_->hide();
    if (auto* col = qobject_cast<QBoxLayout*>(host_.navMainContent().layout())) {
        const int after = bottomBarAfter_ ? col->indexOf(bottomBarAfter_) : -1;
        if (after >= 0)
            col->insertWidget(after + 1, bottomBar_);
        else
            col->addWidget(bottomBar_);
    }
    // Every entry first brings the editor panel back, then runs.
    const auto first = [this](std::function<void()> run) {
        return [this, run = std::move(run)] {
            if (!sidebarCollapsed()) setSidebarCollapsed(true);
            run();
        };
    };
    MobileMorePanel::Actions a;
    a.onOpenVault = [this](QString path) {
        if (!sidebarCollapsed()) setSidebarCollapsed(true);
        host_.navUnlockListedVault(path);
    };
    a.onOpenOtherVault = first([this] { host_.navSwitchOrCreateVault(false); });
    a.onNewVault = first([this] { host_.navSwitchOrCreateVault(true); });
    a.onGraph = first([this] {
        auto t = openGraphView();
        Q_UNUSED(t);
    });
    a.onToggleToolbox = first([this] { toggleToolboxFromNav(); });
    a.onVaultCenter = first([this] { host_.navOpenVaultCentre({}); });
    a.onSettings = first([this] { openSettingsCentre(); });
    a.onToggleFocusMode = first([this] { toggleFocusMode(); });
    a.onUserGuide = first([this] { host_.navCommands().openUserGuide(); });
    a.onAbout = first([this] { host_.navCommands().openAbout(); });
    morePanel_ = new MobileMorePanel(
        std::move(a), [](const QString& path) { return readVaultLabel(path); }, host_.navSplitter().parentWidget());
    morePanel_->hide();
    // The more panel is the list pane's other child: it slides as the sidebar column does.
    if (compactLayout_) compactLayout_->setMorePanel(morePanel_);
}

void HomeNavigation::buildWelcomeAndStrip() {
    collapseStrip_ = new sidebar::SidebarCollapseStrip([this] { tapCollapseStrip(); }, &host_.navEditorArea());
    collapseStrip_->fitToParent();
    collapseStrip_->show();
    // A panel shown at the loading of the preferences hides itself after 300 s, as every showing.
    if (host_.navListEngine().nav().welcomeVisible) showWelcomePanel();
    // The day is looked at every minute; a fresh profile (no date kept) shows the panel at the first look.
    CrossDayCheck::Host day;
    day.shown = [this] {
        return host_.navPage().isVisible() && host_.navNotesShown() && host_.navSettings().enableWelcomePanel;
    };
    day.lastWelcomeDate = [this] { return host_.navListEngine().nav().lastWelcomePanelDate.value_or(QString()); };
    day.saveWelcomeDate = [this](const QString& today) {
        host_.navListEngine().nav().lastWelcomePanelDate = today;
        host_.navListEngine().saveNavPrefs();
    };
    day.showWelcome = [this] { showWelcomePanel(); };
    dayCheck_ = std::make_unique<CrossDayCheck>(std::move(day));
    dayCheck_->start();
    // The on-screen keyboard's height, where the platform has one.
    if (QInputMethod* im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this,
                [this, im] { setKeyboardInset(int(im->keyboardRectangle().height())); });
}

void HomeNavigation::refreshWelcomePanel(const explorer::ChromeCounts& c, bool slotShown) {
    const bool shown =
        slotShown && host_.navSettings().enableWelcomePanel && host_.navListEngine().nav().welcomeVisible;
    if (!shown) {
        if (welcomePanel_) {
            welcomePanel_->hide();
            welcomePanel_->deleteLater();
            welcomePanel_ = nullptr;
        }
        return;
    }
    // The panel takes the focus stack's slot while it shows.
    focusStack_->hide();
    if (!welcomePanel_) {
        sidebar::WelcomePanel::Actions a;
        a.onCollapse = [this] { collapseWelcomePanel(); };
        a.onOpenNote = [this](explorer::Entry note) {
            if (!note) return;
            if (host_.navEditorArea().compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
            auto t = host_.navOpenNote(note->id());
            Q_UNUSED(t);
        };
        welcomePanel_ = new sidebar::WelcomePanel(std::move(a), &host_.navListPanel());
        if (auto* col = qobject_cast<QBoxLayout*>(host_.navListPanel().layout()))
            col->insertWidget(col->indexOf(focusStack_), welcomePanel_);
    }
    sidebar::WelcomePanel::State s;
    s.todayCount = c.today;
    s.weekCount = c.week;
    s.recentNotes = c.recentNotes;
    welcomePanel_->setState(std::move(s));
    welcomePanel_->show();
}

void HomeNavigation::collapseWelcomePanel() {
    ++welcomeGeneration_;
    if (!host_.navListEngine().nav().welcomeVisible) return;
    host_.navListEngine().nav().welcomeVisible = false;  // not saved: the date is
    refreshChromeCounts();
}

void HomeNavigation::showWelcomePanel() {
    host_.navListEngine().nav().welcomeVisible = true;
    const quint64 generation = ++welcomeGeneration_;
    Clock::current().schedule(300'000, [this, alive = std::weak_ptr<bool>(alive_), generation] {
        if (alive.expired() || generation != welcomeGeneration_ || !host_.navListEngine().nav().welcomeVisible) return;
        host_.navListEngine().nav().welcomeVisible = false;
        refreshChromeCounts();
    });
    refreshChromeCounts();
}

void HomeNavigation::checkWelcomeDay() {
    if (dayCheck_) dayCheck_->tick();
}

void HomeNavigation::tapCollapseStrip() {
    if (!host_.navNotesShown()) return;
    const bool collapsed = !sidebarCollapsed();
    setSidebarCollapsed(collapsed);
    // Showing the sidebar from the strip ends focus mode; the remembered state is not used.
    if (focusMode_ && !collapsed) {
        focusMode_ = false;
        for (EditorPane* p : host_.navEditorArea().livePanes()) p->setFocusMode(false);
        applyLayoutPanes();
    }
}

void HomeNavigation::applyLayoutPanes() {
    if (!activityBar_ || !chromeBuilt_) return;
    const bool narrow = host_.navEditorArea().compact();
    if (narrow) buildMobileBars();
    const explorer::NavState& nav = host_.navListEngine().nav();
    const bool collapsed = nav.sidebarCollapsed;
    activityBar_->setVisible(!narrow);
    if (bottomBar_) bottomBar_->setVisible(narrow && !focusMode_);  // before the slot is measured
    refreshCompactBottomBar();
    if (collapseStrip_) {
        collapseStrip_->setSidebarCollapsed(collapsed);
        collapseStrip_->setVisible(!narrow);
        if (!narrow) collapseStrip_->fitToParent();
    }
    if (bottomBar_) bottomBar_->setVisible(narrow && !focusMode_);
    // The top row keeps its vault, note and save buttons; the rest is under More.
    for (QPushButton* b : host_.navWideOnlyButtons()) b->setVisible(!narrow);
    const bool more = !collapsed && nav.activity == ActivityItem::more;
    // The stack shows the panes: the sidebar as it is in the wide layout; in the narrow one
    // the list pane (the sidebar column or the more panel) or the editor, sliding between them.
    if (compactLayout_) compactLayout_->follow(narrow, !collapsed, more);
    fitSidebarWidth();
    if (!narrow) return;
    if (more) {
        MobileMorePanel::State s;
        s.currentVaultPath = host_.navVaultDir();
        s.otherVaultPaths = otherVaults_;
        s.focusMode = focusMode_;
        morePanel_->setState(std::move(s));
        auto t = refreshOtherVaults();
        Q_UNUSED(t);
    }
    // No entry is selected while the editor panel shows; it then takes the paper's colours.
    const std::optional<ActivityItem> active = collapsed ? std::nullopt : std::optional<ActivityItem>(nav.activity);
    std::optional<QColor> paper;
    std::optional<QColor> ink;
    if (collapsed) {
        paper = host_.navEditorArea().palette().color(QPalette::Base);
        ink = paper->lightnessF() > 0.5 ? QColor(0x21, 0x21, 0x21) : QColor(0xF5, 0xF5, 0xF5);
    }
    bottomBar_->setState(active, paper, ink);
}

QCoro::Task<void> HomeNavigation::refreshOtherVaults() {
    const std::weak_ptr<bool> alive = alive_;
    QStringList recents;
    try {
        VaultRegistry registry;
        recents = co_await registry.listRecent();
    } catch (const std::exception&) {
        co_return;  // the panel keeps what it showed
    }
    if (alive.expired()) co_return;
    const QStringList others = otherExistingVaults(recents, host_.navVaultDir());
    if (others == otherVaults_) co_return;
    otherVaults_ = others;
    if (morePanel_ && morePanel_->isVisible()) {
        MobileMorePanel::State s;
        s.currentVaultPath = host_.navVaultDir();
        s.otherVaultPaths = otherVaults_;
        s.focusMode = focusMode_;
        morePanel_->setState(std::move(s));
    }
}

void HomeNavigation::refreshChrome() {
    if (!activityBar_) return;
    activityBar_->setVaultLabel(host_.navVaultDir() ? std::optional<QString>(readVaultLabel(*host_.navVaultDir()))
                                                    : std::nullopt);
    activityBar_->setActiveItem(explorer::drawnActivity(host_.navListEngine().nav(), host_.navEditorArea().compact()));
    activityBar_->retranslate();
    if (bottomBar_) bottomBar_->retranslate();
    if (collapseStrip_) collapseStrip_->retranslate();
    if (keyboardBar_ && keyboardBar_->isVisible()) keyboardBar_->retranslate();
    applyLayoutPanes();
    refreshChromeCounts();
}

void HomeNavigation::tapActivity(ActivityItem item) {
    if (!host_.navNotesShown()) return;
    const explorer::ActivityOutcome out = host_.navEditorArea().compact()
                                              ? explorer::narrowActivityTap(host_.navListEngine().nav(), item)
                                              : explorer::desktopActivityTap(host_.navListEngine().nav(), item);
    if (out.openGraph) {
        auto t = openGraphView();
        Q_UNUSED(t);
        return;
    }
    // The narrow layout's first tap while the toolbox is open closes it.
    if (out.closeToolbox)
        if (EditorPane* p = host_.navPane()) p->toolbox()->close();
    applyNavigation(out.save);
    // A click takes the keyboard to the view it showed (Tab then moves there instead of
    // indenting the note); a key on the bar leaves it on the bar.
    QWidget* focus = QApplication::focusWidget();
    if (!host_.navListEngine().nav().sidebarCollapsed && !(activityBar_ && activityBar_->isAncestorOf(focus)) &&
        !(bottomBar_ && bottomBar_->isAncestorOf(focus)))
        host_.navListPanel().body()->focusView();
}

void HomeNavigation::jumpToLibraryTitlesList() {
    if (!host_.navNotesShown()) return;
    applyNavigation(explorer::jumpToLibraryTitlesList(host_.navListEngine().nav()).save);
}

void HomeNavigation::applyNavigation(bool save) {
    explorer::NavState& nav = host_.navListEngine().nav();
    // The keyboard does not stay in a list that goes.
    if (nav.sidebarCollapsed && host_.navListPanel().isAncestorOf(QApplication::focusWidget()) && host_.navPane())
        host_.navPane()->focusEditor();
    applySidebarState();
    host_.navListPanel().setFilterPanelOpen(nav.explorerSubView == explorer::ExplorerSubView::filter);
    applyLayoutPanes();
    if (save) host_.navListEngine().saveNavPrefs();
    host_.navListEngine().navigationChanged();
}

QCoro::Task<void> HomeNavigation::openGraphView() {
    if (!host_.navVaultDir()) {
        DialogService::Notice notice;
        notice.title = localized(QStringLiteral("Hint"), QStringLiteral("提示"));
        notice.text = localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库"));
        co_await DialogService::instance().inform(&host_.navPage(), std::move(notice));
        co_return;
    }
    const auto session = host_.navListEngine().session();
    std::optional<QString> current;
    if (EditorPane* pane = host_.navPane(); pane && pane->noteEntry()) current = pane->noteEntry()->id();
    QPointer<HomeNavigation> self(this);
    openGraphPage(&host_.navPage(),
                  [self, session]() -> std::vector<GraphNoteInput> {
                      return self ? graphNotesOf(self->host_.navListEngine().notes(), session) : std::vector<GraphNoteInput>();
                  },
                  current,
                  [self](const QString& id) {
                      if (!self) return;
                      auto t = self->openNoteFromGraph(id);
                      Q_UNUSED(t);
                  },
                  graphSourcesOf(session),
                  [self, session](const GraphPageResult& result) {
                      // The page is gone by now; act once its close has run through.
                      const QString action = result.value(QStringLiteral("action"));
                      const QString tagId = result.value(QStringLiteral("tagId"));
                      std::weak_ptr<VaultSession> weak = session;
                      if (!self) return;
                      QTimer::singleShot(0, self.data(), [self, weak, action, tagId] {
                          if (!self || tagId.isEmpty()) return;
                          if (action == QLatin1String("filter")) {
                              // The list shows the tag's notes; a collapsed sidebar comes back to show them.
                              if (self->sidebarCollapsed()) self->setSidebarCollapsed(false);
                              self->host_.navListEngine().navigateToTagInHierarchy(tagId);
                          } else if (action == QLatin1String("editStyle") && !weak.expired()) {
                              auto t = TagStyleEditor::showModal(&self->host_.navPage(), weak, tagId);
                              Q_UNUSED(t);
                          }
                      });
                  });
}

QCoro::Task<void> HomeNavigation::openNoteFromGraph(QString noteId) {
    if (!host_.navListEngine().find(noteId)) {
        SignalService::instance().emitSignal(
            SignalType::info,
            localized(QStringLiteral("That note is no longer in the list"), QStringLiteral("该笔记已不在列表中")));
        co_return;
    }
    co_await host_.navOpenNote(noteId);
}

bool HomeNavigation::sidebarCollapsed() const { return host_.navListEngine().nav().sidebarCollapsed; }

void HomeNavigation::applySidebarState() {
    const bool collapsed = sidebarCollapsed();
    host_.navListPanel().setVisible(!collapsed);
    host_.navSidebarButton().setText(collapsed
                                         ? localized(QStringLiteral("Show Sidebar"), QStringLiteral("显示侧边栏"))
                                         : localized(QStringLiteral("Hide Sidebar"), QStringLiteral("隐藏侧边栏")));
    host_.navSidebarButton().setAccessibleName(host_.navSidebarButton().text());
    host_.navSidebarButton().setToolTip(
        buildTooltipWithShortcut(host_.navSidebarButton().text(), QStringLiteral("view.toggleSidebar")));
    applyLayoutPanes();
}

void HomeNavigation::setSidebarCollapsed(bool collapsed) {
    // The keyboard does not stay in a list that goes.
    if (collapsed && host_.navListPanel().isAncestorOf(QApplication::focusWidget()) && host_.navPane())
        host_.navPane()->focusEditor();
    host_.navListEngine().nav().sidebarCollapsed = collapsed;
    // The user's own choice from now on.
    if (!folding_) foldedForWidth_ = false;
    applySidebarState();
    host_.navListEngine().saveNavPrefs();
}

void HomeNavigation::toggleFocusMode() {
    if (!host_.navNotesShown()) return;
    focusMode_ = !focusMode_;
    if (focusMode_) {
        collapsedBeforeFocus_ = sidebarCollapsed();
        if (!collapsedBeforeFocus_) setSidebarCollapsed(true);
    } else if (sidebarCollapsed() != collapsedBeforeFocus_) {
        setSidebarCollapsed(collapsedBeforeFocus_);
    }
    for (EditorPane* p : host_.navEditorArea().livePanes()) p->setFocusMode(focusMode_);
    applyLayoutPanes();  // the narrow layout's bottom bar goes in focus mode
}

void HomeNavigation::openSearch() {
    if (!host_.navNotesShown()) return;
    explorer::NavState& nav = host_.navListEngine().nav();
    nav.activity = explorer::ActivityItem::library;
    nav.searchBarHidden = false;
    host_.navSearchSwitch().setBarHidden(false);
    if (sidebarCollapsed()) setSidebarCollapsed(false);
    host_.navListEngine().switchToDimension(explorer::NavDimension::all);
    QLineEdit* field = host_.navListPanel().searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
    host_.navListEngine().saveNavPrefs();
}

void HomeNavigation::focusSearch() {
    if (!host_.navNotesShown()) return;
    // The search lives in the sidebar: asking for it brings a hidden sidebar back, as Ctrl+P does.
    if (sidebarCollapsed()) setSidebarCollapsed(false);
    if (host_.navListEngine().nav().searchBarHidden) {
        host_.navListEngine().nav().searchBarHidden = false;
        host_.navSearchSwitch().setBarHidden(false);
        host_.navListEngine().saveNavPrefs();
    }
    QLineEdit* field = host_.navListPanel().searchField();
    if (field->isVisibleTo(host_.navPage().window())) field->setFocus(Qt::ShortcutFocusReason);
}

void HomeNavigation::toggleFilterPanel() {
    if (!host_.navNotesShown()) return;
    explorer::NavState& nav = host_.navListEngine().nav();
    const bool open = nav.explorerSubView == explorer::ExplorerSubView::filter;
    if (!open) {
        nav.activity = explorer::ActivityItem::library;
        if (sidebarCollapsed()) setSidebarCollapsed(false);
    }
    host_.navListPanel().setFilterPanelOpen(!open);
    // The activity bar follows: a filter opened from the calendar shows the library.
    host_.navListEngine().navigationChanged();
}

}  // namespace skerrow
