// The chrome around the note list: the activity bar at the far left of the wide layout and the
// navigation its taps drive.

#include "main/home_page.h"

#include "config/s.h"
#include "core/sync/vault_identity.h"
#include "main/home_page_commands.h"
#include "services/explorer/activity_selection.h"
#include "services/explorer/note_list_engine.h"
#include "ui/home/editor_area.h"
#include "ui/sidebar/activity_bar.h"
#include "ui/sidebar/note_list_panel.h"
#include "widgets/dialogs/dialog_service.h"

#include "ui/editor_pane/editor_pane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>

namespace skerrow {

using explorer::ActivityItem;

void HomePage::buildChrome() {
    ActivityBar::Actions actions;
    actions.onItemTap = [this](ActivityItem item) { tapActivity(item); };
    actions.onSwitchVault = [this] {
        auto t = showVaultSwitcher();
        Q_UNUSED(t);
    };
    // The vault centre and the settings centre have no screen of their own yet: the bar says so.
    actions.onOpenVaultCenter = [this] {
        showSnack(localized(QStringLiteral("The vault center is not available yet"), QStringLiteral("库中心尚未提供")), 2500);
    };
    actions.onOpenSettings = [this] {
        showSnack(localized(QStringLiteral("The settings center is not available yet"), QStringLiteral("设置中心尚未提供")),
                  2500);
    };
    actions.helpMenu.onUserGuide = [this] { commands_->openUserGuide(); };
    actions.helpMenu.onFeatureTour = [this] { commands_->openFeatureTour(); };
    actions.helpMenu.onShortcuts = [this] { commands_->openShortcuts(); };
    actions.helpMenu.onAbout = [this] { commands_->openAbout(); };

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
        split_->setParent(row);
        h->addWidget(split_, 1);
        col->insertWidget(at, row, 1);
    }
    engine_->addListener([bar = QPointer<ActivityBar>(activityBar_), this] {
        if (bar) bar->setActiveItem(explorer::drawnActivity(engine_->nav(), editorArea_->compact()));
    });
    refreshChrome();
}

void HomePage::refreshChrome() {
    if (!activityBar_) return;
    activityBar_->setVaultLabel(vaultDir_ ? std::optional<QString>(readVaultLabel(*vaultDir_)) : std::nullopt);
    activityBar_->setActiveItem(explorer::drawnActivity(engine_->nav(), editorArea_->compact()));
    activityBar_->retranslate();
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
    if (save) engine_->saveNavPrefs();
    engine_->navigationChanged();
}

QCoro::Task<void> HomePage::openGraphView() {
    if (!vaultDir_) {
        DialogService::Notice notice;
        notice.title = localized(QStringLiteral("Hint"), QStringLiteral("提示"));
        notice.text = localized(QStringLiteral("Please open a vault first"), QStringLiteral("请先打开一个笔记库"));
        co_await DialogService::instance().inform(this, std::move(notice));
        co_return;
    }
    // The graph page comes with the note graph; until then the bar says so.
    showSnack(localized(QStringLiteral("The note graph is not available yet"), QStringLiteral("知识图谱尚未提供")), 2500);
}

}  // namespace skerrow
