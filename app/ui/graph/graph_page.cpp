#include "ui/graph/graph_page.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "models/note_model.h"
#include "services/notes/note_resolver.h"
#include "services/session/vault_session.h"
#include "ui/graph/graph_minimap.h"
#include "ui/graph/graph_page_panels.h"
#include "ui/tag_center/views/tag_graph_view.h"
#include "widgets/common/covered_content.h"
#include "widgets/common/modal_overlay.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor faded(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

// A rounded card of the base colour behind its children.
class Card : public QFrame {
public:
    Card(double opacity, QWidget* parent) : QFrame(parent), opacity_(opacity) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, faded(palette().color(QPalette::Base), opacity_));
        p.setPen(QPen(faded(palette().color(QPalette::WindowText), 0.15), 1));
        p.drawPath(path);
    }

private:
    double opacity_;
};

class Scrim : public QWidget {
public:
    Scrim(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 20)); }
    void mousePressEvent(QMouseEvent*) override {
        if (onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QToolButton* iconButton(const QString& glyph, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The chosen part filled with the accent colour in semi-bold, the others plain in the muted
// text colour, so the choice reads on light and dark paper alike.
const QString& segmentStyle() {
    static const QString style = QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 6px; padding: 2px 10px;"
        " background: transparent; color: palette(placeholder-text); font-weight: 400; }"
        "QPushButton:hover { background: palette(alternate-base); }"
        "QPushButton:checked { background: palette(highlight); border-color: palette(highlight);"
        " color: palette(highlighted-text); font-weight: 600; }"
        "QPushButton:disabled { color: palette(mid); }"
        "QPushButton:focus { border: 2px solid palette(text); }");
    return style;
}

// A glyph drawn as a menu icon; an empty glyph keeps the slot so entries line up.
QIcon glyphIcon(const QString& glyph, const QColor& colour) {
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    if (!glyph.isEmpty()) {
        QPainter p(&pm);
        QFont f = QApplication::font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, glyph);
    }
    return QIcon(pm);
}

QPushButton* segment(const QString& text, const QString& name, QButtonGroup* group, int id, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(segmentStyle());
    // Wide enough for the chosen part's semi-bold text and the focus frame.
    QFont bold = b->font();
    bold.setWeight(QFont::DemiBold);
    b->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(text) + 26);
    b->setCheckable(true);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setFixedHeight(28);
    group->addButton(b, id);
    return b;
}

}  // namespace

GraphPage::GraphPage(NotesReader readNotes, std::optional<QString> currentNoteId,
                     std::function<void(const QString&)> onOpenNote, GraphPageSources sources, QWidget* host)
    : QWidget(host),
      readNotes_(std::move(readNotes)),
      currentNoteId_(std::move(currentNoteId)),
      onOpenNote_(std::move(onOpenNote)),
      sources_(std::move(sources)),
      host_(host) {
    setObjectName(QStringLiteral("graphPage"));
    setAutoFillBackground(true);
    state_ = new GraphPageState(
        std::make_shared<const std::vector<GraphNoteInput>>(readNotes_ ? readNotes_() : std::vector<GraphNoteInput>()),
        currentNoteId_, sources_.links, sources_.tagTree, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new GraphView(sources_.links, sources_.tags, sources_.events, nullptr);
    buildHeader();
    column->addWidget(header_);
    buildSearchBar();
    column->addWidget(searchBar_);
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tagPanel_ = new GraphTagFilterPanel(state_, sources_.tagService, body);
    row->addWidget(tagPanel_);
    graphArea_ = new QWidget(body);
    graphArea_->installEventFilter(this);
    view_->setParent(graphArea_);
    row->addWidget(graphArea_, 1);
    column->addWidget(body, 1);
    buildOverlays();

    connect(state_, &GraphPageState::filteredNotesChanged, this, [this] {
        if (!refreshing_) pushInputs();
        refreshHeader();
    });
    connect(state_, &GraphPageState::optionsChanged, this, [this] {
        pushInputs();
        stats_->refresh();
        placeOverlays();
    });
    connect(state_, &GraphPageState::dimmedChanged, this, &GraphPage::pushInputs);
    connect(state_, &GraphPageState::tagFilterChanged, this, [this] {
        pushInputs();
        refreshHeader();
    });
    connect(state_, &GraphPageState::modeChanged, this, &GraphPage::refreshHeader);
    connect(state_, &GraphPageState::graphTypeChanged, this, &GraphPage::applyGraphType);
    connect(state_, &GraphPageState::searchChanged, this, [this] {
        pushInputs();
        refreshSearchBar();
    });
    connect(state_, &GraphPageState::searchOpenChanged, this, [this] {
        refreshSearchBar();
        refreshHeader();
    });
    connect(state_, &GraphPageState::settingsPanelChanged, this, [this] {
        // A panel closed with the keyboard inside gives it back to its button, not to the
        // window behind the page.
        const bool hadFocus = settingsPanel_->isAncestorOf(QApplication::focusWidget());
        refreshOverlays();
        refreshHeader();
        if (hadFocus && !state_->showSettingsPanel()) {
            QToolButton* b = actionButton(QStringLiteral("display_settings"));
            if (b && b->isVisible()) b->setFocus(Qt::OtherFocusReason);
            else view_->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(state_, &GraphPageState::tipChanged, this, &GraphPage::refreshOverlays);
    connect(view_, &GraphView::graphChanged, this, [this] {
        stats_->refresh();
        refreshOverlays();
    });
    connect(view_, &GraphView::viewChanged, this, [this] {
        if (minimap_->isVisible()) minimap_->update();
    });
    if (sources_.events)
        connect(sources_.events, &DerivedIndexEvents::updates, this, [this](const DerivedIndexEvent& e) {
            if (e.type == DerivedIndexEventType::rebuildCompleted || e.type == DerivedIndexEventType::rebuildFailed) {
                rebuilding_ = false;
                refreshHeader();
            }
        });
    pushInputs();
    stats_->refresh();
    refreshHeader();
    refreshSearchBar();
    refreshOverlays();
}

GraphPage::~GraphPage() {
    searchFocus_.stop();
    if (host_) host_->removeEventFilter(this);
    if (sheet_) sheet_->dismiss();
}

void GraphPage::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("graphHeader"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    // The graph-type switch: two tabs in one box.
    auto* typeBox = new QWidget(header_);
    auto* tm = new QHBoxLayout(typeBox);
    tm->setContentsMargins(0, 0, 0, 0);
    tm->setSpacing(0);
    auto* types = new QButtonGroup(typeBox);
    types->setExclusive(true);
    graphTab_ = segment(QStringLiteral("⁘ ") + tr2("Graph", "知识图谱"), tr2("Graph", "知识图谱"), types, 0, typeBox);
    tagTab_ = segment(QStringLiteral("⬡ ") + tr2("Tag Map", "标签图谱"), tr2("Tag Map", "标签图谱"), types, 1, typeBox);
    graphTab_->setChecked(true);
    tm->addWidget(graphTab_);
    tm->addWidget(tagTab_);
    connect(types, &QButtonGroup::idClicked, this,
            [this](int id) { state_->setGraphType(id == 1 ? GraphType::tags : GraphType::notes); });
    row->addWidget(typeBox);
    count_ = new QLabel(header_);
    count_->setObjectName(QStringLiteral("graphCount"));
    row->addWidget(count_);
    viewModes_ = new QWidget(header_);
    auto* vm = new QHBoxLayout(viewModes_);
    vm->setContentsMargins(0, 0, 0, 0);
    vm->setSpacing(0);
    viewGroup_ = new QButtonGroup(viewModes_);
    viewGroup_->setExclusive(true);
    vm->addWidget(segment(QStringLiteral("🌐 ") + tr2("Overview", "总览"), tr2("Overview", "总览"), viewGroup_, 0, viewModes_));
    vm->addWidget(segment(QStringLiteral("◎ ") + tr2("Current", "当前"), tr2("Current", "当前"), viewGroup_, 1, viewModes_));
    connect(viewGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { state_->setViewMode(id == 1 ? GraphViewMode::local : GraphViewMode::global); });
    row->addWidget(viewModes_);
    depths_ = new QWidget(header_);
    auto* dm = new QHBoxLayout(depths_);
    dm->setContentsMargins(0, 0, 0, 0);
    dm->setSpacing(0);
    levels_ = new QLabel(tr2("Levels", "层数"), depths_);
    dm->addWidget(levels_);
    dm->addSpacing(4);
    depthGroup_ = new QButtonGroup(depths_);
    for (int d = 1; d <= 3; ++d) {
        auto* b = segment(QString::number(d), tr2("Levels", "层数") + QStringLiteral(" ") + QString::number(d), depthGroup_, d, depths_);
        b->setFixedWidth(30);
        dm->addWidget(b);
    }
    connect(depthGroup_, &QButtonGroup::idClicked, state_, &GraphPageState::setEgoDepth);
    row->addWidget(depths_);
    // The tag map's layout modes and its pins.
    tagModes_ = new QWidget(header_);
    auto* lm = new QHBoxLayout(tagModes_);
    lm->setContentsMargins(0, 0, 0, 0);
    lm->setSpacing(0);
    tagLayoutGroup_ = new QButtonGroup(tagModes_);
    tagLayoutGroup_->setExclusive(true);
    lm->addWidget(segment(QStringLiteral("🌲 ") + tr2("Tree", "树形"), tr2("Tree", "树形"), tagLayoutGroup_, 0, tagModes_));
    lm->addWidget(segment(QStringLiteral("🫧 ") + tr2("Free", "自由"), tr2("Free", "自由"), tagLayoutGroup_, 1, tagModes_));
    connect(tagLayoutGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        runMenuAction(id == 1 ? QStringLiteral("tag_layout_force") : QStringLiteral("tag_layout_hierarchy"));
    });
    lm->addSpacing(6);
    auto* unpin = new QPushButton(QStringLiteral("📌 ") + tr2("Unpin all", "取消全部固定"), tagModes_);
    unpin->setFlat(true);
    unpin->setAccessibleName(tr2("Unpin all", "取消全部固定"));
    unpin->setFixedHeight(28);
    connect(unpin, &QPushButton::clicked, this, [this] { runMenuAction(QStringLiteral("tag_reset_pins")); });
    tagUnpin_ = unpin;
    lm->addWidget(unpin);
    row->addWidget(tagModes_);
    row->addStretch(1);
    actions_ = new QWidget(header_);
    auto* am = new QHBoxLayout(actions_);
    am->setContentsMargins(0, 0, 0, 0);
    am->setSpacing(2);
    const auto add = [&](const char* id, const QString& glyph, const QString& name, std::function<void()> act) {
        QToolButton* b = iconButton(glyph, name, actions_);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QToolButton::clicked, this, std::move(act));
        am->addWidget(b);
    };
    add("search", QStringLiteral("🔍"), tr2("Search nodes (Ctrl+F)", "搜索节点 (Ctrl+F)"), [this] {
        if (state_->searchOpen()) closeSearch(); else openSearch();
    });
    add("tag_search", QStringLiteral("🔍"), tr2("Search nodes (Ctrl+F)", "搜索节点 (Ctrl+F)"),
        [this] { runMenuAction(QStringLiteral("search")); });
    add("reset_view", QStringLiteral("⛶"), tr2("Reset View", "重置视图"), [this] { view_->resetView(); });
    add("reset_positions", QStringLiteral("📌"), tr2("Reset Positions", "重置位置"), [this] {
        view_->resetPins();
        refreshHeader();
    });
    add("locate_current", QStringLiteral("◎"), tr2("Locate Current Note", "定位当前笔记"), [this] { view_->centerOnCurrentNote(); });
    add("tag_refresh", QStringLiteral("↻"), tr2("Refresh", "刷新"), [this] { runMenuAction(QStringLiteral("tag_refresh")); });
    add("rebuild_index", QStringLiteral("⟳"), tr2("Rebuild Link Index", "重建链接索引"), [this] { startRebuild(); });
    add("display_settings", QStringLiteral("☰"), tr2("Display Settings", "显示设置"),
        [this] { state_->setShowSettingsPanel(!state_->showSettingsPanel()); });
    row->addWidget(actions_);
    overflow_ = iconButton(QStringLiteral("⋮"), tr2("More actions", "更多操作"), header_);
    overflow_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(overflow_);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QMenu* fresh = buildOverflowMenu();
        for (QAction* a : fresh->actions()) {
            a->setParent(menu);
            menu->addAction(a);
        }
        fresh->deleteLater();
    });
    overflow_->setMenu(menu);
    row->addWidget(overflow_);
    close_ = iconButton(QStringLiteral("✕"), tr2("Close graph", "关闭图谱"), header_);
    connect(close_, &QToolButton::clicked, this, &GraphPage::close);
    row->addWidget(close_);
}

QAbstractButton* GraphPage::overviewButton() const { return viewGroup_->button(0); }
QAbstractButton* GraphPage::currentButton() const { return viewGroup_->button(1); }
QAbstractButton* GraphPage::depthButton(int depth) const { return depthGroup_->button(depth); }
QToolButton* GraphPage::actionButton(const QString& id) const { return actions_->findChild<QToolButton*>(id); }

QAbstractButton* GraphPage::treeButton() const { return tagLayoutGroup_->button(0); }
QAbstractButton* GraphPage::freeButton() const { return tagLayoutGroup_->button(1); }

TagGraphView* GraphPage::tagView() const { return tagView_.data(); }

bool GraphPage::showsNotes() const { return state_->graphType() == GraphType::notes; }

QMenu* GraphPage::buildOverflowMenu() {
    auto* menu = new QMenu(this);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    const QColor accent = palette().color(QPalette::Highlight);
    // Entries carry an icon, or an 18-pixel slot with a check mark at the current choice; no
    // check boxes (the style draws their empty box dark on dark paper).
    const auto entry = [&](const QString& id, const QString& text, const QIcon& icon, bool enabled) {
        QAction* a = menu->addAction(icon, text);
        a->setData(id);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, id] { runMenuAction(id); });
        return a;
    };
    const auto choice = [&](const QString& id, const QString& text, bool chosen, bool enabled) {
        return entry(id, text, glyphIcon(chosen ? QStringLiteral("✓") : QString(), accent), enabled);
    };
    const bool searching = showsNotes() ? state_->searchOpen() : (tagView_ && tagView_->searchVisible());
    entry(QStringLiteral("search"), tr2("Search nodes (Ctrl+F)", "搜索节点 (Ctrl+F)"),
          glyphIcon(searching ? QStringLiteral("⊘") : QStringLiteral("🔍"), searching ? accent : muted), true);
    if (!showsNotes()) {
        entry(QStringLiteral("tag_refresh"), tr2("Refresh", "刷新"), glyphIcon(QStringLiteral("↻"), muted), true);
        menu->addSeparator();
        const bool tree = !tagView_ || tagView_->mode() == TagGraphView::Mode::hierarchy;
        choice(QStringLiteral("tag_layout_hierarchy"), tr2("Tree", "树形"), tree, true);
        choice(QStringLiteral("tag_layout_force"), tr2("Free", "自由"), !tree, true);
        if (tagView_ && tagView_->hasPinnedNodes())
            choice(QStringLiteral("tag_reset_pins"), tr2("Unpin all", "取消全部固定"), false, true);
        return menu;
    }
    entry(QStringLiteral("reset_view"), tr2("Reset View", "重置视图"), glyphIcon(QStringLiteral("⛶"), muted), true);
    if (currentNoteId_)
        entry(QStringLiteral("locate_current"), tr2("Locate Current Note", "定位当前笔记"), glyphIcon(QStringLiteral("◎"), muted), true);
    if (sources_.rebuildIndex)
        entry(QStringLiteral("rebuild_index"), tr2("Rebuild Link Index", "重建链接索引"), glyphIcon(QStringLiteral("⟳"), muted), true);
    menu->addSeparator();
    if (view_->hasPinnedNodes()) choice(QStringLiteral("notes_reset_positions"), tr2("Reset Positions", "重置位置"), false, true);
    const bool local = state_->viewMode() == GraphViewMode::local;
    choice(QStringLiteral("view_global"), tr2("Overview", "总览"), !local, true);
    choice(QStringLiteral("view_local"), tr2("Current", "当前"), local, bool(currentNoteId_));
    if (local) {
        menu->addSection(tr2("Levels", "层数"));
        for (int d = 1; d <= 3; ++d)
            choice(QStringLiteral("depth_%1").arg(d), QString::number(d), state_->egoDepth() == d, true);
    }
    menu->addSeparator();
    entry(QStringLiteral("open_display_settings"), tr2("Display Settings", "显示设置"), glyphIcon(QStringLiteral("☰"), muted), true);
    return menu;
}

void GraphPage::runMenuAction(const QString& id) {
    // The tag map's own actions; each is skipped while it is not shown.
    if (id.startsWith(QLatin1String("tag_")) || (id == QLatin1String("search") && !showsNotes())) {
        if (!tagView_) return;
        if (id == QLatin1String("search")) tagView_->toggleSearch();
        else if (id == QLatin1String("tag_refresh")) tagView_->refreshLayout();
        else if (id == QLatin1String("tag_layout_hierarchy")) tagView_->switchToHierarchy();
        else if (id == QLatin1String("tag_layout_force")) tagView_->switchToForce();
        else if (id == QLatin1String("tag_reset_pins")) tagView_->resetPins();
        refreshHeader();
        return;
    }
    if (!showsNotes()) return;
    if (id == QLatin1String("search")) {
        if (state_->searchOpen()) closeSearch(); else openSearch();
    } else if (id == QLatin1String("reset_view")) {
        view_->resetView();
    } else if (id == QLatin1String("locate_current")) {
        view_->centerOnCurrentNote();
    } else if (id == QLatin1String("rebuild_index")) {
        if (sources_.rebuildIndex) {
            auto t = sources_.rebuildIndex();
            Q_UNUSED(t);
        }
    } else if (id == QLatin1String("notes_reset_positions")) {
        view_->resetPins();
        refreshHeader();
    } else if (id == QLatin1String("view_global")) {
        state_->setViewMode(GraphViewMode::global);
    } else if (id == QLatin1String("view_local")) {
        state_->setViewMode(GraphViewMode::local);
    } else if (id.startsWith(QLatin1String("depth_"))) {
        state_->setEgoDepth(id.mid(6).toInt());
    } else if (id == QLatin1String("open_display_settings")) {
        openSettingsSheet();
    }
}

void GraphPage::applyGraphType() {
    if (showsNotes()) {
        if (tagView_) {
            const bool hadFocus = tagView_->isAncestorOf(QApplication::focusWidget()) || tagView_->hasFocus();
            tagView_->hide();
            tagView_->deleteLater();
            tagView_ = nullptr;
            if (hadFocus) graphTab_->setFocus(Qt::OtherFocusReason);
        }
        view_->show();
        // Back from the tag map the note graph starts again: no pins, laid out and fitted anew.
        view_->resetPins();
        view_->resetView();
    } else if (!tagView_) {
        view_->dismissInfoCard();
        view_->hide();
        TagGraphView::Inputs in;
        in.tags = sources_.tagMapTags;
        in.session = sources_.session;
        QPointer<GraphPage> self(this);
        in.onFilterNotes = [self](const QString& tagId) {
            if (self) self->finishWith(QStringLiteral("filter"), tagId);
        };
        in.onEditStyle = [self](const QString& tagId) {
            if (self) self->finishWith(QStringLiteral("editStyle"), tagId);
        };
        in.noteCounts = computeTagNoteCounts(*state_->notes(), sources_.tagTree);
        tagView_ = new TagGraphView(std::move(in), graphArea_);
        tagView_->setGeometry(graphArea_->rect());
        connect(tagView_, &TagGraphView::laidOut, this, &GraphPage::refreshHeader);
        tagView_->show();
    }
    refreshHeader();
    refreshSearchBar();
    refreshOverlays();
}

void GraphPage::finishWith(const QString& action, const QString& tagId) {
    if (closing_) return;
    result_ = {{QStringLiteral("action"), action}, {QStringLiteral("tagId"), tagId}};
    close();
}

void GraphPage::buildSearchBar() {
    searchBar_ = new QWidget(this);
    searchBar_->setObjectName(QStringLiteral("graphSearchBar"));
    searchBar_->setAutoFillBackground(true);
    QPalette pal = searchBar_->palette();
    pal.setColor(QPalette::Window, faded(pal.color(QPalette::Highlight), 0.12));
    searchBar_->setPalette(pal);
    auto* row = new QHBoxLayout(searchBar_);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("🔍"), searchBar_));
    searchField_ = new QLineEdit(searchBar_);
    searchField_->setPlaceholderText(tr2("Search notes...", "搜索笔记..."));
    searchField_->setAccessibleName(tr2("Search notes...", "搜索笔记..."));
    searchField_->setFrame(false);
    QFont f = searchField_->font();
    f.setPixelSize(14);
    searchField_->setFont(f);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_->performSearch(text);
        if (const auto first = state_->activeMatch()) view_->centerOnNode(*first);
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { centreOn(state_->nextMatch()); });
    row->addWidget(searchField_, 1);
    counter_ = new QLabel(searchBar_);
    counter_->setObjectName(QStringLiteral("graphSearchCounter"));
    row->addWidget(counter_);
    prev_ = iconButton(QStringLiteral("▲"), tr2("Previous", "上一步"), searchBar_);
    connect(prev_, &QToolButton::clicked, this, [this] { centreOn(state_->prevMatch()); });
    row->addWidget(prev_);
    next_ = iconButton(QStringLiteral("▼"), tr2("Next", "下一步"), searchBar_);
    connect(next_, &QToolButton::clicked, this, [this] { centreOn(state_->nextMatch()); });
    row->addWidget(next_);
    auto* closeSearchButton = iconButton(QStringLiteral("✕"), tr2("Close search", "关闭搜索"), searchBar_);
    connect(closeSearchButton, &QToolButton::clicked, this, &GraphPage::closeSearch);
    row->addWidget(closeSearchButton);
}

void GraphPage::centreOn(const std::optional<QString>& id) {
    if (id) view_->centerOnNode(*id);
}

void GraphPage::openSearch() {
    state_->setSearchOpen(true);
    // The field is shown by then; a page closed meanwhile drops the request with its timer.
    searchFocus_.start(100, [this] {
        if (!closing_ && searchField_->isVisible()) searchField_->setFocus(Qt::ShortcutFocusReason);
    });
}

void GraphPage::closeSearch() {
    searchFocus_.stop();
    const bool hadFocus = searchBar_->isAncestorOf(QApplication::focusWidget());
    state_->setSearchOpen(false);
    {
        const QSignalBlocker block(searchField_);
        searchField_->clear();
    }
    if (hadFocus) view_->setFocus(Qt::OtherFocusReason);
}

void GraphPage::refreshSearchBar() {
    searchBar_->setVisible(state_->searchOpen() && showsNotes());
    const QString& q = state_->searchQuery();
    const auto& m = state_->searchMatches();
    counter_->setVisible(!q.isEmpty());
    if (m.isEmpty()) {
        counter_->setText(tr2("No matches", "无匹配结果"));
        counter_->setStyleSheet(QStringLiteral("QLabel { color: #c62828; background: rgba(198,40,40,30); border-radius: 4px; padding: 1px 6px; }"));
    } else {
        counter_->setText(QStringLiteral("%1/%2").arg(state_->matchIndex() + 1).arg(m.size()));
        counter_->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,40); border-radius: 4px; padding: 1px 6px; }"));
    }
    counter_->setAccessibleName(counter_->text());
    prev_->setVisible(!m.isEmpty());
    next_->setVisible(!m.isEmpty());
}

void GraphPage::buildOverlays() {
    hint_ = new Card(0.9, graphArea_);
    hint_->setObjectName(QStringLiteral("graphHint"));
    auto* hl = new QHBoxLayout(hint_);
    hl->setContentsMargins(10, 6, 10, 6);
    auto* hintText = new QLabel(QStringLiteral("🖱 ") + tr2("Scroll to zoom · Drag to pan · Click to open", "滚轮缩放 · 拖拽平移 · 点击打开"), hint_);
    QFont hf = hintText->font();
    hf.setPixelSize(11);
    hintText->setFont(hf);
    hl->addWidget(hintText);
    stats_ = new GraphStatsCard(state_, view_, graphArea_);
    minimap_ = new GraphMinimap(view_, [this](const QPointF& p) { view_->flyToPoint(p); }, graphArea_);
    tip_ = new Card(0.95, graphArea_);
    tip_->setObjectName(QStringLiteral("graphTip"));
    tip_->setMaximumWidth(280);
    auto* tl = new QVBoxLayout(tip_);
    tl->setContentsMargins(12, 8, 8, 10);
    auto* tipHead = new QHBoxLayout;
    auto* tipTitle = new QLabel(QStringLiteral("💡 ") + tr2("Build connections between notes", "建立笔记间的关联"), tip_);
    QFont tf = tipTitle->font();
    tf.setWeight(QFont::DemiBold);
    tipTitle->setFont(tf);
    tipHead->addWidget(tipTitle, 1);
    QToolButton* tipClose = iconButton(QStringLiteral("✕"), tr2("Close tip", "关闭提示"), tip_);
    connect(tipClose, &QToolButton::clicked, state_, &GraphPageState::hideTip);
    tipHead->addWidget(tipClose);
    tl->addLayout(tipHead);
    auto* tipText = new QLabel(tr2("Use [[Note Title]] syntax to create bidirectional links", "在笔记中使用 [[笔记标题]] 语法创建双向链接"), tip_);
    tipText->setWordWrap(true);
    tl->addWidget(tipText);
    tip_->setAccessibleName(tipTitle->text());
    scrim_ = new Scrim([this] { state_->setShowSettingsPanel(false); }, graphArea_);
    settingsPanel_ = new GraphSettingsPanel(state_, graphArea_);
    connect(settingsPanel_->closeButton(), &QAbstractButton::clicked, this, [this] {
        state_->setShowSettingsPanel(false);
        if (QToolButton* b = actionButton(QStringLiteral("display_settings")); b && b->isVisible()) b->setFocus();
    });
}

void GraphPage::refreshOverlays() {
    // The tag map has no overlays.
    const bool notes = showsNotes();
    const bool wide = wide_ && notes;
    hint_->setVisible(wide);
    stats_->setVisible(wide);
    minimap_->setVisible(wide && view_->graphData() && !view_->graphData()->isEmpty());
    tip_->setVisible(notes && stats_->stats().links == 0 && state_->showTip() && !state_->notes()->empty());
    const bool panel = notes && state_->showSettingsPanel();
    scrim_->setVisible(panel);
    settingsPanel_->setVisible(panel);
    placeOverlays();
}

void GraphPage::placeOverlays() {
    const QRect area = graphArea_->rect();
    view_->setGeometry(area);
    if (tagView_) tagView_->setGeometry(area);
    hint_->adjustSize();
    hint_->move(16, area.height() - hint_->height() - 16);
    stats_->adjustSize();
    stats_->move(area.width() - stats_->width() - 16, area.height() - stats_->height() - 16);
    minimap_->updateSize();
    minimap_->move(area.width() - minimap_->width() - 12, 12);
    tip_->adjustSize();
    tip_->move(16, 16);
    scrim_->setGeometry(area);
    const int winW = window() ? window()->width() : width();
    const int winH = window() ? window()->height() : height();
    const int pw = std::min(winW - 24, 320);
    settingsPanel_->setFixedWidth(std::max(120, pw));
    const int ph = std::min(int(winH * 0.72), settingsPanel_->heightForWidth(settingsPanel_->width()) + 6);
    settingsPanel_->setFixedHeight(std::max(80, std::min(ph, area.height() - 24)));
    settingsPanel_->move(area.width() - settingsPanel_->width() - 12, 12);
    // Drawing order: later ones on top.
    hint_->raise();
    stats_->raise();
    minimap_->raise();
    tip_->raise();
    scrim_->raise();
    settingsPanel_->raise();
}

void GraphPage::applyWidth() {
    const int w = host_ ? host_->width() : width();
    const bool wide = isWideGraphLayout(w);
    const bool changed = header_->property("laidOut").toBool();
    if (wide == wide_ && changed) return;
    header_->setProperty("laidOut", true);
    wide_ = wide;
    refreshHeader();
    refreshOverlays();
    // The graph area changed its width with the layout (the tag panel comes or goes): fit the
    // camera again once the new geometry is in, or the graph stays cut at the side.
    if (changed)
        QTimer::singleShot(80, this, [this] {
            if (closing_ || !showsNotes()) return;
            // Without pins the layout runs again inside the new bounds and fits when it settles;
            // with pins (the user's arrangement stays) the graph's middle comes to the centre.
            if (!view_->hasPinnedNodes()) {
                view_->resetPins();
                return;
            }
            const auto graph = view_->graphData();
            if (!graph || graph->isEmpty()) return;
            QRectF box;
            for (const GraphNode& n : graph->nodes()) box |= QRectF(n.x - 1, n.y - 1, 2, 2);
            view_->flyToPoint(box.center());
        });
}

void GraphPage::refreshHeader() {
    const bool wide = wide_;
    const bool notes = showsNotes();
    const bool local = state_->viewMode() == GraphViewMode::local;
    graphTab_->setChecked(notes);
    tagTab_->setChecked(!notes);
    if (notes) {
        const int all = int(state_->notes()->size()), shown = int(state_->filteredNotes()->size());
        count_->setText(state_->hasFilter() ? QStringLiteral("%1/%2").arg(shown).arg(all) : QString::number(all));
        count_->setAccessibleName(tr2("Notes shown: %1", "显示的笔记：%1").arg(count_->text()));
    } else {
        count_->setText(QString::number(tagView_ ? tagView_->nodeCount() : 0));
        count_->setAccessibleName(tr2("Tags shown: %1", "显示的标签：%1").arg(count_->text()));
    }
    tagModes_->setVisible(wide && !notes);
    const bool tree = !tagView_ || tagView_->mode() == TagGraphView::Mode::hierarchy;
    treeButton()->setChecked(tree);
    freeButton()->setChecked(!tree);
    tagUnpin_->setVisible(tagView_ && tagView_->hasPinnedNodes());
    viewModes_->setVisible(wide && notes);
    overviewButton()->setChecked(!local);
    currentButton()->setChecked(local);
    currentButton()->setEnabled(bool(currentNoteId_));
    depths_->setVisible(wide && notes && local);
    if (QAbstractButton* b = depthGroup_->button(state_->egoDepth())) b->setChecked(true);
    actions_->setVisible(wide);
    overflow_->setVisible(!wide);
    if (QToolButton* b = actionButton(QStringLiteral("search"))) {
        b->setVisible(notes);
        b->setText(state_->searchOpen() ? QStringLiteral("⊘") : QStringLiteral("🔍"));
        b->setCheckable(true);
        b->setChecked(state_->searchOpen());
    }
    if (QToolButton* b = actionButton(QStringLiteral("tag_search"))) {
        const bool open = tagView_ && tagView_->searchVisible();
        b->setVisible(!notes);
        b->setText(open ? QStringLiteral("⊘") : QStringLiteral("🔍"));
        b->setCheckable(true);
        b->setChecked(open);
    }
    actionButton(QStringLiteral("tag_refresh"))->setVisible(!notes);
    actionButton(QStringLiteral("reset_view"))->setVisible(notes);
    actionButton(QStringLiteral("reset_positions"))->setVisible(notes && view_->hasPinnedNodes());
    actionButton(QStringLiteral("locate_current"))->setVisible(notes && bool(currentNoteId_));
    QToolButton* rebuild = actionButton(QStringLiteral("rebuild_index"));
    rebuild->setVisible(notes && bool(sources_.rebuildIndex));
    rebuild->setEnabled(!rebuilding_);
    rebuild->setText(rebuilding_ ? QStringLiteral("⏳") : QStringLiteral("⟳"));
    if (QToolButton* b = actionButton(QStringLiteral("display_settings"))) {
        b->setVisible(notes);
        b->setCheckable(true);
        b->setChecked(state_->showSettingsPanel());
    }
    tagPanel_->setVisible(wide && notes && tagPanel_->hasContent());
}

void GraphPage::startRebuild() {
    if (rebuilding_ || !sources_.rebuildIndex) return;
    rebuilding_ = true;
    refreshHeader();
    auto t = runRebuild();
    Q_UNUSED(t);
}

QCoro::Task<void> GraphPage::runRebuild() {
    QPointer<GraphPage> self(this);
    auto rebuild = sources_.rebuildIndex;
    co_await rebuild();
    // Idle again when the call ends, also when it returned without an outcome event.
    if (!self) co_return;
    self->rebuilding_ = false;
    self->refreshHeader();
}

void GraphPage::openSettingsSheet() {
    if (sheet_) return;
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("graphSettingsSheet"));
    panel->setAutoFillBackground(true);
    panel->setAccessibleName(tr2("Display Settings", "显示设置"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(18, 8, 18, 18);
    auto* handle = new QFrame(panel);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("QFrame { background: rgba(128,128,128,120); border-radius: 2px; }"));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = new QLabel(tr2("Display Settings", "显示设置"), panel);
    QFont f = title->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    col->addWidget(title);
    auto* rows = new GraphSettingsRows(state_, panel);
    col->addWidget(rows);
    ModalOverlay::Options o;
    o.barrier = QColor(0, 0, 0, 60);
    sheet_ = new ModalOverlay(host_ ? host_.data() : this, panel, o);
    sheet_->setPlacement([](const QSize& area, const QWidget& p) {
        // Its height at the sheet's width: a wrapped line's own guess left a tall gap under it.
        const int want = p.hasHeightForWidth() ? p.heightForWidth(area.width()) : p.sizeHint().height();
        const int h = std::min(want, int(area.height() * 0.9));
        return QRect(0, area.height() - h, area.width(), h);
    });
    connect(state_, &GraphPageState::optionsChanged, sheet_, [sheet = sheet_] {
        if (sheet) sheet->updatePlacement();
    });
    connect(sheet_, &ModalOverlay::closed, this, [this] {
        if (overflow_->isVisible()) overflow_->setFocus(Qt::OtherFocusReason);
    });
    rows->rebuild();
    sheet_->updatePlacement();
}

void GraphPage::pushInputs() {
    GraphViewInputs in;
    in.notes = state_->filteredNotes();
    in.refreshNotes = [this] {
        // After an index update: the titles may have changed; the view builds from the result.
        if (readNotes_) {
            refreshing_ = true;
            state_->setNotes(std::make_shared<const std::vector<GraphNoteInput>>(readNotes_()));
            refreshing_ = false;
        }
        return state_->filteredNotes();
    };
    in.currentNoteId = currentNoteId_;
    in.onNodeOpen = [this](const QString& id) {
        // The page goes first, then the note opens in the window behind it.
        auto open = onOpenNote_;
        close();
        if (open) open(id);
    };
    const GraphDisplayOptions& o = state_->options();
    in.labelMode = o.labelMode;
    in.labelThreshold = o.labelThreshold;
    in.hideOrphans = state_->hideOrphans();
    in.colorMode = o.colorMode;
    in.nodeShape = o.nodeShape;
    in.edgeStyle = o.edgeStyle;
    in.edgeBundling = o.edgeBundling;
    in.searchQuery = state_->searchQuery();
    in.searchResultIds = QSet<QString>(state_->searchMatches().begin(), state_->searchMatches().end());
    in.activeSearchResultId = state_->activeMatch();
    in.dimmedNodeIds = state_->dimmedNodeIds();
    view_->setInputs(std::move(in));
}

void GraphPage::open() {
    focusBefore_ = QApplication::focusWidget();
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    }
    applyWidth();
    // The note page under it leaves the accessibility tree until the page closes.
    CoveredContent::follow(this, CoveredContent::Standin::none);
    show();
    raise();
    view_->setFocus(Qt::OtherFocusReason);
}

void GraphPage::close() {
    if (closing_) return;
    closing_ = true;
    searchFocus_.stop();
    view_->dismissInfoCard();
    if (sheet_) sheet_->dismiss();
    hide();
    if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::OtherFocusReason);
    emit finished(result_);
    emit closed();
    deleteLater();
}

bool GraphPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        applyWidth();
        placeOverlays();
    } else if (watched == graphArea_ && event->type() == QEvent::Resize) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

bool GraphPage::focusNextPrevChild(bool next) {
    // The page's own stops in focus-chain order, then the next or previous one, wrapping.
    // A segmented control is one stop, at its chosen part; the arrows move inside it. The
    // toolkit drops Tab from a group's other parts once one had the focus, so ask the group.
    const auto segmentStop = [](QAbstractButton* b) -> QAbstractButton* {
        QButtonGroup* g = b->group();
        if (!g || !g->exclusive()) return nullptr;
        QAbstractButton* chosen = g->checkedButton();
        if (chosen && chosen->isVisible() && chosen->isEnabled()) return chosen;
        for (QAbstractButton* o : g->buttons())
            if (o->isVisible() && o->isEnabled()) return o;
        return nullptr;
    };
    QList<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled()) continue;
        auto* b = qobject_cast<QAbstractButton*>(w);
        QAbstractButton* seg = b ? segmentStop(b) : nullptr;
        if (seg ? seg == b && !stops.contains(b) : bool(w->focusPolicy() & Qt::TabFocus)) stops << w;
    }
    if (stops.isEmpty()) return true;
    QWidget* focus = QApplication::focusWidget();
    if (auto* b = qobject_cast<QAbstractButton*>(focus); b && b->group() && b->group()->exclusive())
        for (QAbstractButton* o : b->group()->buttons())
            if (stops.contains(o)) focus = o;  // from any part of a control, on past it
    const qsizetype at = stops.indexOf(focus);
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? 0 : next ? (at + 1) % n : (at + n - 1) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

static bool isSearchKey(const QKeyEvent* k) {
    return k->key() == Qt::Key_F && (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool GraphPage::event(QEvent* e) {
    // The page's keys win over the window's shortcuts while it is shown.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (isSearchKey(k) || k->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

bool GraphPage::handleKey(QKeyEvent* k) {
    if (k->isAutoRepeat()) return false;
    if (!showsNotes()) {
        // On the tag map the search is the map's own (the button's Ctrl+F says so).
        if (isSearchKey(k) || (k->key() == Qt::Key_Escape && tagView_ && tagView_->searchVisible())) {
            runMenuAction(QStringLiteral("search"));
            return true;
        }
        return false;
    }
    if (isSearchKey(k)) {
        if (state_->searchOpen())
            searchField_->setFocus(Qt::ShortcutFocusReason);  // the text stays
        else
            openSearch();
        return true;
    }
    if (k->key() == Qt::Key_Escape) {
        if (view_->infoCard()) {
            view_->dismissInfoCard();
            return true;
        }
        if (state_->showSettingsPanel()) {
            state_->setShowSettingsPanel(false);
            return true;
        }
        if (state_->searchOpen()) {
            closeSearch();
            return true;
        }
        return false;
    }
    return false;
}

void GraphPage::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Passed on by the page's own handling: nothing else open, so the page closes.
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GraphPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

namespace {
// The index's links; a target kept as the title it was written with (the index read the note
// before the vault's titles were known) is resolved by the vault's titles now.
class SessionLinks final : public GraphLinkSource {
public:
    SessionLinks(const DerivedService& derived, const NoteResolver& resolver) : derived_(derived), resolver_(resolver) {}
    bool isInitialized() const override { return derived_.isInitialized(); }
    void forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const override {
        derived_.forEachOutgoingTarget(noteId, [&](const QString& target) {
            if (const auto id = resolver_.resolveToId(target); id && *id != target)
                f(*id);
            else
                f(target);
        });
    }

private:
    DerivedGraphLinks derived_;
    const NoteResolver& resolver_;
};

struct SessionSources {
    std::shared_ptr<VaultSession> session;
    SessionLinks links;
    TagServiceGraphTags tags;
    TagServiceTagTree tagTree;
};
}  // namespace

GraphPageSources graphSourcesOf(std::shared_ptr<VaultSession> session) {
    if (!session) return {};
    auto held = std::make_shared<SessionSources>(SessionSources{
        session, SessionLinks(session->derived(), session->resolver()), TagServiceGraphTags(session->tags()),
        TagServiceTagTree(session->tags())});
    GraphPageSources out;
    out.links = &held->links;
    out.tags = &held->tags;
    out.tagTree = &held->tagTree;
    out.tagService = &session->tags();
    std::weak_ptr<VaultSession> weak = session;
    out.rebuildIndex = ownedCoroutine([weak]() -> QCoro::Task<void> {
        // The session may close while the rebuild runs; it holds itself for the call.
        const auto s = weak.lock();
        if (!s) co_return;
        co_await s->derived().rebuildAll();
    });
    out.events = &session->derived().updates();
    out.tagMapTags = [weak]() -> TagServiceV2* {
        const auto s = weak.lock();  // the page's sources hold the session while it is open
        return s ? &s->tags() : nullptr;
    };
    out.session = weak;
    out.keepAlive = held;
    return out;
}

std::vector<GraphNoteInput> graphNotesOf(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                         const std::shared_ptr<VaultSession>& session) {
    std::vector<GraphNoteInput> out;
    out.reserve(notes.size());
    std::optional<ServiceTagNames> names;
    if (session) names.emplace(&session->tags());
    for (const auto& e : notes) {
        if (!e) continue;
        GraphNoteInput n;
        n.id = e->id();
        n.title = e->title();
        n.createdMs = e->meta.createdMs.value_or(0);
        if (names) n.tagNames = e->tags(*names);
        n.author = e->meta.authorLine.value_or(QString());
        out.push_back(std::move(n));
    }
    return out;
}

GraphPage* openGraphPage(QWidget* host, GraphPage::NotesReader readNotes, std::optional<QString> currentNoteId,
                         std::function<void(const QString&)> onOpenNote, GraphPageSources sources,
                         std::function<void(const GraphPageResult&)> onResult) {
    auto* page = new GraphPage(std::move(readNotes), std::move(currentNoteId), std::move(onOpenNote), std::move(sources), host);
    if (onResult)
        QObject::connect(page, &GraphPage::finished, page, [onResult](const GraphPageResult& r) {
            if (!r.isEmpty()) onResult(r);
        });
    page->open();
    return page;
}

}  // namespace skerrow
