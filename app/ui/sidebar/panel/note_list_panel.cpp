#include "ui/sidebar/panel/note_list_panel.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/explorer/note_catalog.h"
#include "services/process/signal_service.h"
#include "ui/sidebar/dimension_tabs.h"
#include "ui/sidebar/filter_panel.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/errors.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

using namespace explorer;

namespace {

QString sortLabel(NoteSortBy key) {
    switch (key) {
    case NoteSortBy::updated: return localized(QStringLiteral("Modified time"), QStringLiteral("修改时间"));
    case NoteSortBy::created: return localized(QStringLiteral("Created time"), QStringLiteral("创建时间"));
    case NoteSortBy::title: return localized(QStringLiteral("Title"), QStringLiteral("标题"));
    case NoteSortBy::remindAt: return localized(QStringLiteral("Reminder time"), QStringLiteral("提醒时间"));
    case NoteSortBy::fileSize: return localized(QStringLiteral("File size"), QStringLiteral("文件大小"));
    }
    return {};
}

QString focusLabel(FocusFilter focus) {
    switch (focus) {
    case FocusFilter::none: return localized(QStringLiteral("No focus"), QStringLiteral("不聚焦"));
    case FocusFilter::today: return localized(QStringLiteral("Today"), QStringLiteral("今天"));
    case FocusFilter::recent7: return localized(QStringLiteral("Last 7 days"), QStringLiteral("近 7 天"));
    case FocusFilter::pinned: return localized(QStringLiteral("Pinned"), QStringLiteral("置顶"));
    }
    return {};
}

constexpr NoteKind kKinds[] = {NoteKind::note,      NoteKind::task,    NoteKind::project,
                               NoteKind::meeting,   NoteKind::reference, NoteKind::journal};
constexpr NoteSortBy kSortKeys[] = {NoteSortBy::updated, NoteSortBy::created, NoteSortBy::title, NoteSortBy::remindAt,
                                    NoteSortBy::fileSize};
constexpr FocusFilter kFocus[] = {FocusFilter::none, FocusFilter::today, FocusFilter::recent7, FocusFilter::pinned};

// The sort button stands beside the lists that sort by the key; the tags dimension shows its trees.
bool chooseSortVisible(ListMode mode, NavDimension dimension) {
    if (dimension == NavDimension::tags) return false;
    return mode == ListMode::titles || mode == ListMode::flat || mode == ListMode::cardGrid;
}

QString sortGlyph(NoteSortBy key) {
    switch (key) {
    case NoteSortBy::updated: return QStringLiteral("update");
    case NoteSortBy::created: return QStringLiteral("schedule");
    case NoteSortBy::title: return QStringLiteral("sort_by_alpha");
    case NoteSortBy::remindAt: return QStringLiteral("notifications");
    case NoteSortBy::fileSize: return QStringLiteral("straighten");
    }
    return {};
}

// An icon-set glyph drawn as a 16 px icon in one colour.
QIcon glyphIcon(const QString& name, const QColor& color) {
    QPixmap pm(QSize(32, 32));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(iconFont(32));
    p.setPen(color);
    p.drawText(pm.rect(), Qt::AlignCenter, iconGlyph(name));
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QAction* checkable(QMenu* menu, QActionGroup* group = nullptr) {
    QAction* a = menu->addAction(QString());
    a->setCheckable(true);
    if (group) group->addAction(a);
    return a;
}

// A 28 px icon button with a small count on its top-right corner (nothing at 0).
class BadgedButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    int badge() const { return badge_; }
    void setBadge(int count) {
        if (badge_ == count) return;
        badge_ = count;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        if (badge_ <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QString text = QString::number(badge_);
        const int h = 13;
        const int w = std::max(h, QFontMetrics(f).horizontalAdvance(text) + 6);
        const QRectF r(width() - w, 0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(UiColors::of(*this).primary);
        p.drawRoundedRect(r, h / 2.0, h / 2.0);
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(r, Qt::AlignCenter, text);
    }

private:
    int badge_ = 0;
};

}  // namespace

NoteListPanel::NoteListPanel(NoteListEngine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    setObjectName(QStringLiteral("noteListPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(6, 6, 6, 0);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("noteSearch"));
    // No clear button: the page's search bar clears it with its result chip (a clear button's
    // icon is a lookup in the desktop's icon theme at start-up, only to be taken away again).
    searchRow->addWidget(search_, 1);
    col->addLayout(searchRow);
    filterButton_ = new BadgedButton(this);
    filterButton_->setObjectName(QStringLiteral("noteFilterButton"));
    // A tap opens the filter sub-view; the quick filters are its secondary click.
    filterButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    sortButton_ = new QToolButton(this);
    sortButton_->setObjectName(QStringLiteral("noteSortButton"));
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* b : {filterButton_, sortButton_}) {
        b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
        b->setIconSize(QSize(16, 16));
    }

    // The embedding index's run over the notes, under the field while it goes on.
    indexing_ = new QLabel(this);
    indexing_->setObjectName(QStringLiteral("semanticIndexProgress"));
    indexing_->setContentsMargins(8, 0, 8, 0);
    QFont small = indexing_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    indexing_->setFont(small);
    indexing_->hide();
    col->addWidget(indexing_);

    searching_ = new QProgressBar(this);
    searching_->setObjectName(QStringLiteral("semanticProgress"));
    searching_->setRange(0, 0);
    searching_->setTextVisible(false);
    searching_->setFixedHeight(2);
    searching_->hide();
    col->addWidget(searching_);

    auto* toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(6, 0, 6, 0);
    tabs_ = new sidebar::DimensionTabs(engine_, this);
    toolRow->addWidget(tabs_, 1);
    toolRow->addWidget(filterButton_);
    toolRow->addWidget(sortButton_);
    pinButton_ = new QToolButton(this);
    pinButton_->setObjectName(QStringLiteral("notePinButton"));
    toolRow->addWidget(pinButton_);
    col->addLayout(toolRow);

    body_ = new sidebar::NoteListBody(engine_, this);
    view_ = body_->listView();
    // The listed notes as plain rows, for callers that read the list without drawing it.
    model_ = new NoteListModel(this);
    col->addWidget(body_, 1);

    buildFilterMenu();
    buildSortMenu();

    connect(search_, &QLineEdit::textChanged, this, &NoteListPanel::onSearchEdited);
    connect(search_, &QLineEdit::returnPressed, this, &NoteListPanel::applySearchNow);
    connect(pinButton_, &QToolButton::clicked, this, &NoteListPanel::togglePin);
    connect(filterButton_, &QToolButton::clicked, this, [this] {
        if (onFilterTapped) onFilterTapped();
        else setFilterPanelOpen(engine_.nav().explorerSubView != ExplorerSubView::filter);
    });
    connect(filterButton_, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint& at) { filterMenu_->popup(filterButton_->mapToGlobal(at)); });
    connect(body_, &sidebar::NoteListBody::noteActivated, this, &NoteListPanel::noteActivated);
    sidebar::NoteListBody::Hooks bodyHooks;
    bodyHooks.currentNote = [this] { return currentNote_; };
    body_->setHooks(std::move(bodyHooks));
    body_->setMenuCallbacks(body_->ownMenuCallbacks());

    engineListener_ = engine_.addListener([this] { refresh(); });
    retranslate();
}

NoteListPanel::~NoteListPanel() {
    *alive_ = false;
    engine_.removeListener(engineListener_);
}

void NoteListPanel::buildFilterMenu() {
    filterMenu_ = new QMenu(this);
    filterMenu_->setObjectName(QStringLiteral("noteFilterMenu"));

    openFilterPanel_ = filterMenu_->addAction(QString());
    openFilterPanel_->setObjectName(QStringLiteral("openFilterPanel"));
    openFilterPanel_->setCheckable(true);
    connect(openFilterPanel_, &QAction::triggered, this, [this](bool on) { setFilterPanelOpen(on); });
    filterMenu_->addSeparator();

    pinnedOnly_ = checkable(filterMenu_);
    connect(pinnedOnly_, &QAction::triggered, this, [this](bool on) { editFilters([on](ListFilters& f) { f.pinnedOnly = on; }); });
    showHidden_ = checkable(filterMenu_);
    connect(showHidden_, &QAction::triggered, this, [this](bool on) { editFilters([on](ListFilters& f) { f.showHidden = on; }); });

    lockedMenu_ = filterMenu_->addMenu(QString());
    auto* lockedGroup = new QActionGroup(lockedMenu_);
    for (int v : {-1, 1, 0}) {
        QAction* a = checkable(lockedMenu_, lockedGroup);
        lockedActions_[v] = a;
        connect(a, &QAction::triggered, this, [this, v] {
            editFilters([v](ListFilters& f) { f.lockedFilter = v < 0 ? std::nullopt : std::optional<bool>(v == 1); });
        });
    }

    kindMenu_ = filterMenu_->addMenu(QString());
    auto* kindGroup = new QActionGroup(kindMenu_);
    QAction* allKinds = checkable(kindMenu_, kindGroup);
    kindActions_[-1] = allKinds;
    connect(allKinds, &QAction::triggered, this, [this] { editFilters([](ListFilters& f) { f.kindFilter.reset(); }); });
    for (NoteKind kind : kKinds) {
        QAction* a = checkable(kindMenu_, kindGroup);
        kindActions_[int(kind)] = a;
        // The chosen kind chosen again clears the filter.
        connect(a, &QAction::triggered, this, [this, kind] {
            editFilters([kind](ListFilters& f) {
                if (f.kindFilter == kind) f.kindFilter.reset();
                else f.kindFilter = kind;
            });
        });
    }

    focusMenu_ = filterMenu_->addMenu(QString());
    auto* focusGroup = new QActionGroup(focusMenu_);
    for (FocusFilter focus : kFocus) {
        QAction* a = checkable(focusMenu_, focusGroup);
        focusActions_[focus] = a;
        connect(a, &QAction::triggered, this, [this, focus] { engine_.query().setFocus(focus); });
    }

    filterMenu_->addSeparator();
    clearFilters_ = filterMenu_->addAction(QString());
    connect(clearFilters_, &QAction::triggered, this, [this] {
        engine_.query().clearAllFilters();
        SignalService::instance().emitSignal(SignalType::info,
                                             localized(QStringLiteral("Filters cleared"), QStringLiteral("已清除筛选")));
    });
}

void NoteListPanel::buildSortMenu() {
    sortMenu_ = new QMenu(this);
    sortMenu_->setObjectName(QStringLiteral("noteSortMenu"));
    sortButton_->setMenu(sortMenu_);
    auto* group = new QActionGroup(sortMenu_);
    for (NoteSortBy key : kSortKeys) {
        QAction* a = checkable(sortMenu_, group);
        sortActions_[key] = a;
        connect(a, &QAction::triggered, this, [this, key] {
            if (key == NoteSortBy::fileSize) {
                // Sizes not known yet are read on a worker; the list follows when they are in.
                auto warming = engine_.prepareSizeSort();
                Q_UNUSED(warming);
            }
            engine_.query().setSortBy(key);
        });
    }
}

void NoteListPanel::editFilters(const std::function<void(ListFilters&)>& change) {
    ListFilters f = engine_.query().filters();
    change(f);
    engine_.query().setFilters(f);
}

QToolButton* NoteListPanel::modeButton(ListMode mode) const { return tabs_->modeButton(mode); }

QToolButton* NoteListPanel::tagSubViewButton(TagSubView view) const { return tabs_->tagSubViewButton(view); }

sidebar::FilterPanel* NoteListPanel::filterPanel() {
    if (filterPanel_) return filterPanel_;
    filterPanel_ = new sidebar::FilterPanel(engine_.query(), this);
    filterPanel_->hide();
    filterPanel_->pickDay = [this](QDate initial) -> QCoro::Task<std::optional<QDate>> {
        DialogService::DateRequest request;
        request.title = localized(QStringLiteral("Select day"), QStringLiteral("选择日期"));
        request.initial = initial;
        return DialogService::instance().pickDate(this, std::move(request));
    };
    filterPanel_->pickRange = [this](QDate first, QDate last) -> QCoro::Task<std::optional<std::pair<QDate, QDate>>> {
        DialogService::DateRangeRequest request;
        request.title = localized(QStringLiteral("Select Range"), QStringLiteral("选择区间"));
        request.from = first;
        request.to = last;
        return DialogService::instance().pickDateRange(this, std::move(request));
    };
    filterPanel_->allTags = [this] { return engine_.catalog() ? engine_.catalog()->allTags() : QStringList(); };
    filterPanel_->tagFreq = [this] { return engine_.catalog() ? engine_.catalog()->tagFreq() : QHash<QString, int>(); };
    connect(filterPanel_, &sidebar::FilterPanel::closeRequested, this, [this] { setFilterPanelOpen(false); });
    // Right above the list, where it always stands (below what the page put above the list).
    if (auto* col = qobject_cast<QBoxLayout*>(layout())) col->insertWidget(col->indexOf(body_), filterPanel_);
    filterPanel_->setAvailableHeight(height());
    return filterPanel_;
}

void NoteListPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (filterPanel_) filterPanel_->setAvailableHeight(height());
    tabs_->refresh();
}

void NoteListPanel::setFilterPanelOpen(bool open) {
    const explorer::ExplorerSubView view = open ? explorer::ExplorerSubView::filter : explorer::ExplorerSubView::main;
    const bool changed = engine_.nav().explorerSubView != view;
    engine_.nav().explorerSubView = view;
    if (open || filterPanel_) filterPanel()->setVisible(open);
    if (open) filterPanel_->refresh();
    if (openFilterPanel_) openFilterPanel_->setChecked(open);
    syncControls();
    // The page hides what the open panel replaces (the welcome and focus area), and shows it again.
    if (changed) engine_.navigationChanged();
}

int NoteListPanel::filterBadge() const { return static_cast<BadgedButton*>(filterButton_)->badge(); }

void NoteListPanel::retranslate() {
    filterIconOpen_.reset();  // drawn again in the current palette
    if (openFilterPanel_) openFilterPanel_->setText(localized(QStringLiteral("Filter Panel"), QStringLiteral("筛选面板")));
    if (filterPanel_) filterPanel_->retranslate();
    search_->setPlaceholderText(localized(QStringLiteral("Search notes…"), QStringLiteral("搜索笔记…")));
    search_->setAccessibleName(localized(QStringLiteral("Search notes"), QStringLiteral("搜索笔记")));
    searching_->setAccessibleName(localized(QStringLiteral("Searching by meaning"), QStringLiteral("正在按语义搜索")));
    sortButton_->setToolTip(localized(QStringLiteral("Sort"), QStringLiteral("排序")));
    filterButton_->setToolTip(localized(QStringLiteral("Filter"), QStringLiteral("筛选")));
    view_->setAccessibleName(localized(QStringLiteral("Notes"), QStringLiteral("笔记列表")));
    pinnedOnly_->setText(localized(QStringLiteral("Pinned Only"), QStringLiteral("仅置顶")));
    showHidden_->setText(localized(QStringLiteral("Show Hidden"), QStringLiteral("显示隐藏")));
    lockedMenu_->setTitle(localized(QStringLiteral("Locked Notes"), QStringLiteral("已锁定笔记")));
    lockedActions_[-1]->setText(localized(QStringLiteral("All"), QStringLiteral("全部")));
    lockedActions_[1]->setText(localized(QStringLiteral("With a note password"), QStringLiteral("有笔记密码")));
    lockedActions_[0]->setText(localized(QStringLiteral("Without a note password"), QStringLiteral("无笔记密码")));
    kindMenu_->setTitle(localized(QStringLiteral("Note Type"), QStringLiteral("笔记类型")));
    kindActions_[-1]->setText(localized(QStringLiteral("All Types"), QStringLiteral("所有类型")));
    for (NoteKind kind : kKinds) kindActions_[int(kind)]->setText(noteKindLabel(kind));
    focusMenu_->setTitle(localized(QStringLiteral("Focus"), QStringLiteral("聚焦")));
    for (FocusFilter focus : kFocus) focusActions_[focus]->setText(focusLabel(focus));
    clearFilters_->setText(localized(QStringLiteral("Clear all filters"), QStringLiteral("清除所有筛选")));
    for (NoteSortBy key : kSortKeys) sortActions_[key]->setText(sortLabel(key));
    lockedMenu_->setAccessibleName(lockedMenu_->title());
    kindMenu_->setAccessibleName(kindMenu_->title());
    focusMenu_->setAccessibleName(focusMenu_->title());
    filterMenu_->setAccessibleName(filterButton_->toolTip());
    sortMenu_->setAccessibleName(sortButton_->toolTip());
    body_->retranslate();
    refresh();
}

void NoteListPanel::setCurrentNote(NoteId id) {
    currentNote_ = std::move(id);
    syncControls();
    body_->refresh();
    const int row = body_->listModel()->rowOfNote(currentNote_);
    if (row >= 0) view_->setCurrentIndex(body_->listModel()->index(row));
}

void NoteListPanel::refresh() {
    model_->setEntries(engine_.sharedShown(QDateTime::currentDateTime()));
    body_->refresh();
    if (!currentNote_.isEmpty()) {
        const int row = body_->listModel()->rowOfNote(currentNote_);
        if (row >= 0 && view_->currentIndex().row() != row) view_->setCurrentIndex(body_->listModel()->index(row));
    }
    syncControls();
}

void NoteListPanel::syncControls() {
    const ListFilters& f = engine_.query().filters();
    const int count = engine_.query().activeFilterCount();
    const QString filterText = localized(QStringLiteral("Filter"), QStringLiteral("筛选"));
    filterButton_->setAccessibleName(count > 0 ? QStringLiteral("%1 (%2)").arg(filterText).arg(count) : filterText);
    static_cast<BadgedButton*>(filterButton_)->setBadge(count);
    // In the accent colour while the filter sub-view shows, muted otherwise.
    const bool filterOpen = engine_.nav().explorerSubView == ExplorerSubView::filter;
    if (filterIconOpen_ != filterOpen) {
        filterIconOpen_ = filterOpen;
        const UiColors ink = UiColors::of(*this);
        filterButton_->setIcon(glyphIcon(QStringLiteral("tune"), filterOpen ? ink.primary : faded(ink.onSurface, 0.55)));
    }
    pinnedOnly_->setChecked(f.pinnedOnly);
    showHidden_->setChecked(f.showHidden);
    lockedActions_[f.lockedFilter ? int(*f.lockedFilter) : -1]->setChecked(true);
    kindActions_[f.kindFilter ? int(*f.kindFilter) : -1]->setChecked(true);
    focusActions_[f.focus]->setChecked(true);
    sortActions_[engine_.query().sortBy()]->setChecked(true);
    sortButton_->setAccessibleName(localized(QStringLiteral("Sort"), QStringLiteral("排序")) + QStringLiteral(": ") +
                                   sortLabel(engine_.query().sortBy()));
    // Only the titles, flat and card lists sort by the key; a key other than the default stands out.
    const ListMode mode = engine_.nav().listMode;
    sortButton_->setVisible(chooseSortVisible(mode, engine_.nav().dimension));
    sortButton_->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }") +
        (engine_.query().sortBy() == NoteSortBy::updated ? QString() : QStringLiteral("QToolButton { color: palette(link); }")));
    // Drawn again only when the key changes: every refresh of the list passes here.
    const UiColors colors = UiColors::of(*this);
    const bool redraw = sortIconsFor_ != engine_.query().sortBy();
    sortIconsFor_ = engine_.query().sortBy();
    for (auto& [key, action] : sortActions_) {
        if (!redraw) break;
        const bool current = key == engine_.query().sortBy();
        QFont f = action->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Normal);
        action->setFont(f);
        action->setIcon(glyphIcon(sortGlyph(key), current ? colors.primary : colors.onSurface));
    }
    if (redraw)
        sortButton_->setIcon(glyphIcon(QStringLiteral("sort"), engine_.query().sortBy() == NoteSortBy::updated
                                                               ? faded(colors.onSurface, 0.45)
                                                               : colors.primary));
    searching_->setVisible(engine_.search().semanticSearching());
    if (const std::optional<explorer::IndexProgress>& p = engine_.search().indexProgress()) {
        const QString text = S::current().semantic_index_progress(p->current, p->total);
        if (indexing_->text() != text) {
            indexing_->setText(text);
            indexing_->setAccessibleName(text);
        }
        QPalette pal = indexing_->palette();
        pal.setColor(QPalette::WindowText, faded(colors.onSurface, 0.7));
        indexing_->setPalette(pal);
        indexing_->show();
    } else if (indexing_->isVisible()) {
        indexing_->hide();
        indexing_->clear();
    }
    tabs_->refresh();

    const Entry current = engine_.find(currentNote_);
    const bool pinned = current && current->meta.pinned;
    pinButton_->setText(pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消置顶"))
                               : localized(QStringLiteral("Pin"), QStringLiteral("置顶")));
    pinButton_->setAccessibleName(pinButton_->text());
    pinButton_->setEnabled(current && !pinning_);
}

void NoteListPanel::onSearchEdited(const QString& text) {
    if (text.isEmpty()) {
        // Emptied (the clear button, or the last character deleted): the list and any
        // semantic hits follow at once.
        semanticTimer_.stop();
        applySearchNow();
        engine_.search().clearSemantic();
        return;
    }
    refreshTimer_.start(kSearchRefreshMs, [this] { applySearchNow(); });
}

void NoteListPanel::applySearchNow() {
    refreshTimer_.stop();
    engine_.query().setSearchText(search_->text());
    if (!engine_.search().semanticAvailable()) return;
    semanticTimer_.start(kSemanticDelayMs, [this] {
        auto running = engine_.executeSemanticSearch();
        Q_UNUSED(running);
    });
}

void NoteListPanel::togglePin() {
    const Entry current = pinning_ ? nullptr : engine_.find(currentNote_);
    if (!current) return;
    pinning_ = true;
    syncControls();
    auto running = [](NoteListPanel* self, NoteId id, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        QString failure;
        try {
            co_await self->engine_.togglePin(std::move(id));
        } catch (const std::exception& e) {
            failure = userMessage(e);
        }
        if (alive.expired()) co_return;
        self->pinning_ = false;
        self->syncControls();
        if (!failure.isEmpty()) {
            const QString message = localized(QStringLiteral("Could not pin the note: "), QStringLiteral("无法置顶笔记：")) + failure;
            SignalService::instance().emitSignal(SignalType::error, message);
            emit self->pinFailed(message);
        }
    }(this, current->noteId(), alive_);
    Q_UNUSED(running);
}

}  // namespace skerrow
