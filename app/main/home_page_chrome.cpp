// The chrome around the note list: the activity bar at the far left of the wide layout and the
// navigation its taps drive.

#include "main/home_page.h"

#include "config/s.h"
#include "config/vault_registry.h"
#include "core/sync/vault_identity.h"
#include "main/home_page_commands.h"
#include "main/notes_app.h"
#include "main/window_vault.h"
#include "services/explorer/activity_selection.h"
#include "services/explorer/chrome_counts.h"
#include "services/reminder_store.h"
#include "services/signal_service.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/focus_stack.h"
#include "ui/sidebar/jump_banner.h"
#include "ui/sidebar/mobile_bars.h"
#include "ui/sidebar/signals_bar.h"
#include "ui/sidebar/collapse_strip.h"
#include "ui/sidebar/welcome_panel.h"
#include "services/explorer/note_list_engine.h"
#include "ui/home/compact_keyboard_bar.h"
#include "ui/home/compact_layout.h"
#include "ui/home/editor_area.h"
#include "widgets/ai/ai_chat_overlay_manager.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/note_list_panel.h"
#include "widgets/dialogs/dialog_service.h"

#include "ui/editor_pane/editor_pane.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QInputMethod>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSplitter>

namespace skerrow {

using explorer::ActivityItem;

ActivityBar* HomePage::activityBar() const { return activityBar_; }
SignalsBar* HomePage::signalsBar() const { return signalsBar_; }
sidebar::FocusStack* HomePage::focusStack() const { return focusStack_; }

MobileBottomBar* HomePage::bottomBar() const { return bottomBar_; }
MobileMorePanel* HomePage::morePanel() const { return morePanel_; }
JumpToLibraryBanner* HomePage::jumpBanner() const { return jumpBanner_; }
sidebar::WelcomePanel* HomePage::welcomePanel() const { return welcomePanel_; }
sidebar::SidebarCollapseStrip* HomePage::collapseStrip() const { return collapseStrip_; }
CompactKeyboardBar* HomePage::keyboardBar() const { return keyboardBar_; }
CompactLayout* HomePage::compactLayout() const { return compactLayout_; }

void HomePage::toggleToolboxFromNav() {
    if (!currentEntry()) {
        showSnack(localized(QStringLiteral("Create or open a vault from the left panel"), QStringLiteral("请在左侧创建或打开笔记库")),
                  1500);
        return;
    }
    if (editorArea_->compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
    if (EditorPane* p = pane()) p->toggleToolbox();
}

void HomePage::setKeyboardInset(int inset) {
    keyboardInset_ = std::max(0, inset);
    refreshCompactBottomBar();
}

void HomePage::refreshCompactBottomBar() {
    // No board has a canvas mode yet, so the slot holds the keyboard bar or nothing.
    const CompactBottomBar choice =
        compactBottomBar(editorArea_->compact(), AiChatOverlayManager::instance().panelOpen(), false, keyboardInset_);
    if (choice != CompactBottomBar::keyboard) {
        if (keyboardBar_) keyboardBar_->hide();
        return;
    }
    if (!keyboardBar_) keyboardBar_ = new CompactKeyboardBar(this);
    keyboardBar_->setTarget(pane(), editorArea_->palette().color(QPalette::Base), width() > height());
    keyboardBar_->setKeyboardInset(keyboardInset_);
    keyboardBar_->show();
}

void HomePage::buildChrome() {
    ActivityBar::Actions actions;
    actions.onItemTap = [this](ActivityItem item) { tapActivity(item); };
    actions.onSwitchVault = [this] {
        auto t = windowVault_->showVaultSwitcher();
        Q_UNUSED(t);
    };
    actions.onOpenVaultCenter = [this] {
        auto t = openVaultCentre();
        Q_UNUSED(t);
    };
    // The settings centre has no screen of its own yet: the bar says so.
    actions.onOpenSettings = [this] {
        showSnack(localized(QStringLiteral("The settings center is not available yet"), QStringLiteral("设置中心尚未提供")),
                  2500);
    };
    actions.helpMenu.onUserGuide = [this] { commands_->openUserGuide(); };
    actions.helpMenu.onFeatureTour = [this] { commands_->openFeatureTour(); };
    actions.helpMenu.onShortcuts = [this] { commands_->openShortcuts(); };
    actions.helpMenu.onAbout = [this] { commands_->openAbout(); };

    // The top row gives way (its buttons clipped) so that the window can narrow into the
    // one-pane layout.
    if (QLayoutItem* top = main_->layout()->itemAt(0); top && top->widget())
        top->widget()->setSizePolicy(QSizePolicy::Ignored, top->widget()->sizePolicy().verticalPolicy());
    // The bar stands left of the sidebar and the editor.
    auto* col = qobject_cast<QBoxLayout*>(main_->layout());
    const int at = col ? col->indexOf(split_) : -1;
    auto* row = new QWidget(main_);
    row->setObjectName(QStringLiteral("explorerRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    activityBar_ = new ActivityBar(std::move(actions), row);
    h->addWidget(activityBar_);
    if (col && at >= 0) {
        col->removeWidget(split_);
        CompactLayout::Hooks hooks;
        hooks.setListShown = [this](bool shown) { setSidebarCollapsed(!shown); };
        hooks.toggleToolbox = [this] { toggleToolboxFromNav(); };
        hooks.sidebarWidth = [this] { return std::clamp(int(engine_->nav().sidebarWidth), kSidebarMinWidth, kSidebarMaxWidth); };
        compactLayout_ = new CompactLayout(split_, panel_, editorArea_, std::move(hooks), row);
        h->addWidget(compactLayout_, 1);
        col->insertWidget(at, row, 1);
    }
    buildFocusStack();
    buildSignalsBar();
    buildMobileBars();
    buildWelcomeAndStrip();
    // The search's summary line, under the search row.
    jumpBanner_ = new JumpToLibraryBanner([this] { jumpToLibraryTitlesList(); }, panel_);
    jumpBanner_->hide();
    if (auto* col = qobject_cast<QBoxLayout*>(panel_->layout())) col->insertWidget(1, jumpBanner_);
    // A note opened from the list in the narrow layout takes the list's place.
    connect(panel_, &NoteListPanel::noteActivated, this, [this] {
        if (editorArea_->compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
    });
    engine_->addListener([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !activityBar_) return;
        activityBar_->setActiveItem(explorer::drawnActivity(engine_->nav(), editorArea_->compact()));
        refreshChromeCounts();
    });
    refreshChrome();
}

void HomePage::buildFocusStack() {
    using explorer::FocusFilter;
    sidebar::FocusStack::Actions a;
    a.onFilterChanged = [this](FocusFilter f) { engine_->query().setFocus(f); };
    a.onToggleQuickFilter = [this] {
        engine_->nav().quickFilterExpanded = !engine_->nav().quickFilterExpanded;
        engine_->saveNavPrefs();
        refreshChromeCounts();
    };
    a.onToggleCollapsed = [this] {
        explorer::NavState& nav = engine_->nav();
        nav.focusStackCollapsed = !focusStack_->state().collapsed;
        nav.focusStackCollapsedSet = true;
        engine_->saveNavPrefs();
        refreshChromeCounts();
    };
    a.onClearFilters = [this] {
        explorer::ListFilters f = engine_->query().filters();
        explorer::clearFocusStackFilters(f);
        engine_->query().setFilters(f);
    };
    const auto openFilterView = [this] {
        engine_->nav().activity = ActivityItem::library;
        panel_->setFilterPanelOpen(true);
        engine_->navigationChanged();
    };
    a.onOpenFilterPanel = openFilterView;
    a.onQuickMore = openFilterView;
    a.onQuickToday = [this, openFilterView] {
        explorer::ListFilters f = engine_->query().filters();
        f.dateRange = explorer::quickTodayRange(QDateTime::currentDateTime());
        engine_->query().setFilters(f);
        openFilterView();
    };
    a.onQuickThisMonth = [this, openFilterView] {
        explorer::ListFilters f = engine_->query().filters();
        f.dateRange = explorer::quickThisMonthRange(QDateTime::currentDateTime());
        engine_->query().setFilters(f);
        openFilterView();
    };
    a.onOpenNote = [this](explorer::Entry note) {
        // The narrow layout shows the note in place of the list.
        if (editorArea_->compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
        auto t = openNote(note->id());
        Q_UNUSED(t);
    };
    focusStack_ = new sidebar::FocusStack(std::move(a), panel_);
    // The slot above the list, under the mode tabs.
    if (auto* col = qobject_cast<QBoxLayout*>(panel_->layout())) {
        const int at = col->indexOf(panel_->filterPanel());
        col->insertWidget(at >= 0 ? at : 0, focusStack_);
    }
}

void HomePage::buildSignalsBar() {
    SignalsBar::Actions a;
    a.onReminderTap = [this] {
        explorer::NavState& nav = engine_->nav();
        nav.activity = ActivityItem::calendar;
        explorer::switchToDimension(nav, explorer::NavDimension::time);
        explorer::switchToListMode(nav, explorer::ListMode::agenda);
        applyNavigation(true);
    };
    // The sync signals open the vault centre at its sync section.
    const auto openSync = [this] {
        auto t = openVaultCentre(QStringLiteral("sync"));
        Q_UNUSED(t);
    };
    a.sync.onTap = openSync;
    a.sync.onErrorTap = openSync;
    a.sync.onSetupTap = openSync;
    a.sync.onConflictTap = [this] {
        showSnack(localized(QStringLiteral("No conflicts to resolve"), QStringLiteral("没有待解决的冲突")), 2000);
    };
    signalsBar_ = new SignalsBar(std::move(a), panel_);
    if (auto* col = qobject_cast<QBoxLayout*>(panel_->layout())) {
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(6, 2, 6, 6);
        holder->addWidget(signalsBar_);
        col->addLayout(holder);
    }
}

void HomePage::refreshChromeCounts() {
    if (!focusStack_ || !signalsBar_) return;
    const QDateTime now = QDateTime::currentDateTime();
    const bool open = engine_->attached();
    const explorer::ListFilters& filters = engine_->query().filters();
    const QList<StandaloneReminder> reminders =
        ReminderStore::instance().isReady() ? ReminderStore::instance().listPending() : QList<StandaloneReminder>();
    const explorer::ChromeCounts c =
        open ? explorer::chromeCounts(engine_->filtered(), filters.showHidden, reminders, now) : explorer::ChromeCounts{};
    const explorer::NavState& nav = engine_->nav();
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
    counts.noteCount = open ? int(engine_->query().displayed(*engine_->catalog(), engine_->search(), now).size()) : 0;
    counts.overdueNoteReminders = c.overdueNoteReminders;
    counts.overdueTasks = c.overdueTasks;
    counts.overdueStandaloneReminders = c.overdueStandaloneReminders;
    signalsBar_->setCounts(counts);
    if (jumpBanner_) {
        const explorer::SearchController& search = engine_->search();
        const int keyword = int(engine_->query().keywordHitIds().size());
        const int semantic = int(search.semanticResults().size());
        const bool shown = open && searchResultsLineShown(search.semanticAvailable(), search.semanticSearching(),
                                                          panel_->searchField()->text(), keyword, semantic);
        if (shown)
            jumpBanner_->setLine(searchResultsLine(keyword, semantic),
                                 !(nav.activity == ActivityItem::library && nav.listMode == explorer::ListMode::titles));
        jumpBanner_->setVisible(shown);
    }
    signalsBar_->setSizes(editorArea_->compact(), width());
}

void HomePage::buildMobileBars() {
    bottomBar_ = new MobileBottomBar([this](ActivityItem item) { tapActivity(item); }, main_);
    bottomBar_->hide();
    if (auto* col = qobject_cast<QBoxLayout*>(main_->layout())) col->addWidget(bottomBar_);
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
        auto t = windowVault_->explorerUnlockVault(path);
        Q_UNUSED(t);
    };
    a.onOpenOtherVault = first([this] {
        auto t = windowVault_->switchOrCreateVault(false);
        Q_UNUSED(t);
    });
    a.onNewVault = first([this] {
        auto t = windowVault_->switchOrCreateVault(true);
        Q_UNUSED(t);
    });
    a.onGraph = first([this] {
        auto t = openGraphView();
        Q_UNUSED(t);
    });
    a.onToggleToolbox = first([this] { toggleToolboxFromNav(); });
    a.onVaultCenter = first([this] {
        auto t = openVaultCentre();
        Q_UNUSED(t);
    });
    a.onSettings = first([this] {
        showSnack(localized(QStringLiteral("The settings center is not available yet"), QStringLiteral("设置中心尚未提供")),
                  2500);
    });
    a.onToggleFocusMode = first([this] { toggleFocusMode(); });
    a.onUserGuide = first([this] { commands_->openUserGuide(); });
    a.onAbout = first([this] { commands_->openAbout(); });
    morePanel_ = new MobileMorePanel(std::move(a), [](const QString& path) { return readVaultLabel(path); }, split_->parentWidget());
    morePanel_->hide();
    // The more panel is the list pane's other child: it slides as the sidebar column does.
    if (compactLayout_) compactLayout_->setMorePanel(morePanel_);
}

void HomePage::buildWelcomeAndStrip() {
    collapseStrip_ = new sidebar::SidebarCollapseStrip([this] { tapCollapseStrip(); }, editorArea_);
    collapseStrip_->fitToParent();
    collapseStrip_->show();
    // A panel shown at the loading of the preferences hides itself after 300 s, as every showing.
    if (engine_->nav().welcomeVisible) showWelcomePanel();
    // The day is looked at every minute; a fresh profile (no date kept) shows the panel at the first look.
    scheduleWelcomeDayCheck();
    // The on-screen keyboard's height, where the platform has one.
    if (QInputMethod* im = QGuiApplication::inputMethod())
        connect(im, &QInputMethod::keyboardRectangleChanged, this,
                [this, im] { setKeyboardInset(int(im->keyboardRectangle().height())); });
}

void HomePage::scheduleWelcomeDayCheck() {
    Clock::current().schedule(60'000, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        checkWelcomeDay();
        scheduleWelcomeDayCheck();
    });
}

void HomePage::refreshWelcomePanel(const explorer::ChromeCounts& c, bool slotShown) {
    const bool shown = slotShown && app_.settings().enableWelcomePanel && engine_->nav().welcomeVisible;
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
            if (editorArea_->compact() && !sidebarCollapsed()) setSidebarCollapsed(true);
            auto t = openNote(note->id());
            Q_UNUSED(t);
        };
        welcomePanel_ = new sidebar::WelcomePanel(std::move(a), panel_);
        if (auto* col = qobject_cast<QBoxLayout*>(panel_->layout())) col->insertWidget(col->indexOf(focusStack_), welcomePanel_);
    }
    sidebar::WelcomePanel::State s;
    s.todayCount = c.today;
    s.weekCount = c.week;
    s.recentNotes = c.recentNotes;
    welcomePanel_->setState(std::move(s));
    welcomePanel_->show();
}

void HomePage::collapseWelcomePanel() {
    ++welcomeGeneration_;
    if (!engine_->nav().welcomeVisible) return;
    engine_->nav().welcomeVisible = false;  // not saved: the date is
    refreshChromeCounts();
}

void HomePage::showWelcomePanel() {
    engine_->nav().welcomeVisible = true;
    const quint64 generation = ++welcomeGeneration_;
    Clock::current().schedule(300'000, [this, alive = std::weak_ptr<bool>(alive_), generation] {
        if (alive.expired() || generation != welcomeGeneration_ || !engine_->nav().welcomeVisible) return;
        engine_->nav().welcomeVisible = false;
        refreshChromeCounts();
    });
    refreshChromeCounts();
}

void HomePage::checkWelcomeDay() {
    if (!app_.settings().enableWelcomePanel) return;
    const QString today = Clock::current().now().date().toString(QStringLiteral("yyyy-MM-dd"));
    explorer::NavState& nav = engine_->nav();
    if (nav.lastWelcomePanelDate == today) return;
    nav.lastWelcomePanelDate = today;
    engine_->saveNavPrefs();
    showWelcomePanel();
}

void HomePage::tapCollapseStrip() {
    if (screen() != Screen::notes) return;
    const bool collapsed = !sidebarCollapsed();
    setSidebarCollapsed(collapsed);
    // Showing the sidebar from the strip ends focus mode; the remembered state is not used.
    if (focusMode_ && !collapsed) {
        focusMode_ = false;
        for (EditorPane* p : editorArea_->livePanes()) p->setFocusMode(false);
        applyLayoutPanes();
    }
}

void HomePage::applyLayoutPanes() {
    if (!activityBar_ || !bottomBar_ || !morePanel_) return;
    const bool narrow = editorArea_->compact();
    const explorer::NavState& nav = engine_->nav();
    const bool collapsed = nav.sidebarCollapsed;
    activityBar_->setVisible(!narrow);
    refreshCompactBottomBar();
    if (collapseStrip_) {
        collapseStrip_->setSidebarCollapsed(collapsed);
        collapseStrip_->setVisible(!narrow);
        if (!narrow) collapseStrip_->fitToParent();
    }
    bottomBar_->setVisible(narrow && !focusMode_);
    // The top row keeps its vault, note and save buttons; the rest is under More.
    for (QPushButton* b : {themeButton_, languageButton_, paletteButton_, shortcutsButton_, tourButton_, aboutButton_})
        b->setVisible(!narrow);
    const bool more = !collapsed && nav.activity == ActivityItem::more;
    // The stack shows the panes: the sidebar as it is in the wide layout; in the narrow one
    // the list pane (the sidebar column or the more panel) or the editor, sliding between them.
    if (compactLayout_) compactLayout_->follow(narrow, !collapsed, more);
    if (!narrow) return;
    if (more) {
        MobileMorePanel::State s;
        s.currentVaultPath = windowVault_->vaultDir();
        s.otherVaultPaths = windowVault_->otherVaults();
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
        paper = editorArea_->palette().color(QPalette::Base);
        ink = paper->lightnessF() > 0.5 ? QColor(0x21, 0x21, 0x21) : QColor(0xF5, 0xF5, 0xF5);
    }
    bottomBar_->setState(active, paper, ink);
}

QCoro::Task<void> HomePage::refreshOtherVaults() {
    const std::weak_ptr<bool> alive = alive_;
    const bool changed = co_await windowVault_->refreshOtherVaults();
    if (alive.expired() || !changed) co_return;
    if (morePanel_ && morePanel_->isVisible()) {
        MobileMorePanel::State s;
        s.currentVaultPath = windowVault_->vaultDir();
        s.otherVaultPaths = windowVault_->otherVaults();
        s.focusMode = focusMode_;
        morePanel_->setState(std::move(s));
    }
}

void HomePage::refreshChrome() {
    if (!activityBar_) return;
    activityBar_->setVaultLabel(windowVault_->vaultDir() ? std::optional<QString>(readVaultLabel(*windowVault_->vaultDir())) : std::nullopt);
    activityBar_->setActiveItem(explorer::drawnActivity(engine_->nav(), editorArea_->compact()));
    activityBar_->retranslate();
    if (bottomBar_) bottomBar_->retranslate();
    if (collapseStrip_) collapseStrip_->retranslate();
    if (keyboardBar_ && keyboardBar_->isVisible()) keyboardBar_->retranslate();
    applyLayoutPanes();
    refreshChromeCounts();
}

void HomePage::tapActivity(ActivityItem item) {
    if (screen() != Screen::notes) return;
    const explorer::ActivityOutcome out = editorArea_->compact() ? explorer::narrowActivityTap(engine_->nav(), item)
                                                                 : explorer::desktopActivityTap(engine_->nav(), item);
    if (out.openGraph) {
        auto t = openGraphView();
        Q_UNUSED(t);
        return;
    }
    applyNavigation(out.save);
}

void HomePage::jumpToLibraryTitlesList() {
    if (screen() != Screen::notes) return;
    applyNavigation(explorer::jumpToLibraryTitlesList(engine_->nav()).save);
}

void HomePage::applyNavigation(bool save) {
    explorer::NavState& nav = engine_->nav();
    // The keyboard does not stay in a list that goes.
    if (nav.sidebarCollapsed && panel_->isAncestorOf(QApplication::focusWidget()) && pane()) pane()->focusEditor();
    applySidebarState();
    panel_->setFilterPanelOpen(nav.explorerSubView == explorer::ExplorerSubView::filter);
    applyLayoutPanes();
    if (save) engine_->saveNavPrefs();
    engine_->navigationChanged();
}

QCoro::Task<void> HomePage::openGraphView() {
    if (!windowVault_->vaultDir()) {
        DialogService::Notice notice;
        notice.title = localized(QStringLiteral("Hint"), QStringLiteral("提示"));
        notice.text = localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库"));
        co_await DialogService::instance().inform(this, std::move(notice));
        co_return;
    }
    // The graph page comes with the note graph; until then the bar says so.
    showSnack(localized(QStringLiteral("The note graph is not available yet"), QStringLiteral("知识图谱尚未提供")), 2500);
}

QCoro::Task<void> HomePage::openNoteFromGraph(QString noteId) {
    if (!engine_->find(noteId)) {
        SignalService::instance().emitSignal(
            SignalType::info, localized(QStringLiteral("That note is no longer in the list"), QStringLiteral("该笔记已不在列表中")));
        co_return;
    }
    co_await openNote(noteId);
}

}  // namespace skerrow
