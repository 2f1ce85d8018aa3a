#include "ui/tag_center/views/tag_graph_view.h"

#include "config/s.h"
#include "core/layout/hierarchy_engine.h"
#include "core/tags/tag_service_v2.h"
#include "ui/tag_center/widgets/tag_context_menu.h"
#include "utils/color_utils.h"
#include "widgets/qvtag_chip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QSet>
#include <cmath>
#include <tuple>

namespace skerrow {

namespace {

constexpr qint64 kFrameMs = 16;
constexpr qint64 kAnimMs = 250;

struct EdgeStyle {
    double width[3];
    double start[3];
    double end[3];
};

// normal / highlighted / dimmed
const EdgeStyle& styleOf(EdgeKind kind) {
    static const EdgeStyle manual{{1.2, 2.0, 1.2}, {0.5, 0.75, 0.08}, {0.16, 0.28, 0.03}};
    static const EdgeStyle pending{{0.7, 1.2, 0.7}, {0.2, 0.45, 0.04}, {0.07, 0.15, 0.02}};
    static const EdgeStyle active{{0.9, 1.6, 0.9}, {0.28, 0.6, 0.05}, {0.09, 0.2, 0.02}};
    return kind == EdgeKind::manual ? manual : kind == EdgeKind::inferredPending ? pending : active;
}

QToolButton* smallButton(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

TagGraphView::TagGraphView(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("tagGraphView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(320, 240);

    searchBar_ = new QWidget(this);
    auto* row = new QHBoxLayout(searchBar_);
    row->setContentsMargins(8, 6, 8, 6);
    search_ = new QLineEdit(searchBar_);
    search_->setObjectName(QStringLiteral("tagGraphSearch"));
    counter_ = new QLabel(searchBar_);
    prev_ = smallButton(QStringLiteral("↑"), searchBar_);
    next_ = smallButton(QStringLiteral("↓"), searchBar_);
    close_ = smallButton(QStringLiteral("✕"), searchBar_);
    row->addWidget(search_, 1);
    row->addWidget(counter_);
    row->addWidget(prev_);
    row->addWidget(next_);
    row->addWidget(close_);
    searchBar_->hide();
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { performSearch(t); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { nextMatch(); });
    connect(prev_, &QToolButton::clicked, this, [this] { prevMatch(); });
    connect(next_, &QToolButton::clicked, this, [this] { nextMatch(); });
    connect(close_, &QToolButton::clicked, this, [this] { closeSearch(); });

    statsButton_ = smallButton(QStringLiteral("▦"), this);
    statsButton_->setObjectName(QStringLiteral("tagGraphStatsButton"));
    statsButton_->setCheckable(true);
    statsButton_->setChecked(true);
    connect(statsButton_, &QToolButton::clicked, this, [this] {
        statsVisible_ = !statsVisible_;
        statsButton_->setChecked(statsVisible_);
        placeChildren();
        update();
    });
    focusChip_ = smallButton(QString(), this);
    focusChip_->setObjectName(QStringLiteral("tagGraphFocusChip"));
    focusChip_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    focusChip_->hide();
    connect(focusChip_, &QToolButton::clicked, this, [this] { setFocusedTag(std::nullopt); });
    retranslate();
    computeLayout();
}

TagGraphView::~TagGraphView() {
    physics_.stop();
    animation_.stop();
    hintTimer_.stop();
}

void TagGraphView::retranslate() {
    setAccessibleName(localized(QStringLiteral("Tag map"), QStringLiteral("标签图谱")));
    search_->setPlaceholderText(localized(QStringLiteral("Search tags..."), QStringLiteral("搜索标签...")));
    search_->setAccessibleName(search_->placeholderText());
    for (auto [b, en, zh] : {std::tuple{prev_, "Previous", "上一步"}, std::tuple{next_, "Next", "下一步"}, std::tuple{close_, "Close", "关闭"}}) {
        b->setToolTip(localized(QString::fromUtf8(en), QString::fromUtf8(zh)));
        b->setAccessibleName(b->toolTip());
    }
    statsButton_->setToolTip(localized(QStringLiteral("Tag Statistics"), QStringLiteral("标签统计")));
    statsButton_->setAccessibleName(statsButton_->toolTip());
    focusChip_->setText(QStringLiteral("◎  ") + localized(QStringLiteral("Focus mode · Click empty to exit"), QStringLiteral("聚焦模式 · 点击空白退出")) +
                        QStringLiteral("  ✕"));
    focusChip_->setAccessibleName(focusChip_->text());
}

void TagGraphView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        update();
    }
}

void TagGraphView::setNoteCounts(QHash<QString, int> counts) {
    in_.noteCounts = std::move(counts);
    statsFor_ = -1;
    update();
}

// ---- layout --------------------------------------------------------------------------------

void TagGraphView::computeLayout() {
    sizes_.clear();
    names_.clear();
    parentCounts_.clear();
    chips_.clear();
    TagServiceV2* s = service();
    const QList<TagNode> live = s ? s->graph().nodes() : QList<TagNode>{};
    if (live.isEmpty()) {
        layout_ = LayoutResult{};
        sim_.reset();
        physics_.stop();
        update();
        return;
    }
    const QList<LayoutRawEdge> edges = tagmap::collectEdges(s->graph());
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    const QFontMetricsF fm(f);
    QSet<QString> linked;
    for (const LayoutRawEdge& e : edges) linked << e.from << e.to;
    LayoutInput connected, all;
    QList<tagmap::SizedTag> isolated;
    for (const TagNode& n : live) {
        const double w = tagmap::nodeWidth(fm.horizontalAdvance(n.name));
        sizes_.insert(n.tagId, QSizeF(w, tagmap::kNodeHeight));
        names_.insert(n.tagId, n.name);
        parentCounts_.insert(n.tagId, int(n.parents.size()));
        const LayoutNode node{n.tagId, n.name, w, tagmap::kNodeHeight, std::nullopt};
        all.nodes << node;
        if (linked.contains(n.tagId)) connected.nodes << node;
        else isolated << tagmap::SizedTag{n.tagId, w, tagmap::kNodeHeight};
    }
    all.edges = connected.edges = edges;
    const double maxRow = 0.85 * double(lastWidth_.value_or(1200));
    HierarchyLayoutOptions o;
    o.maxRowWidth = maxRow;
    const LayoutResult hierarchy = connected.nodes.isEmpty() ? LayoutResult{} : HierarchyEngine(o).compute(connected);
    const LayoutResult combined = tagmap::layoutWithGrid(hierarchy, isolated, maxRow);
    if (mode_ == Mode::force) {
        physics_.stop();
        sim_ = std::make_unique<ForceSimulation>(all, true, combined);
        layout_ = sim_->currentResult();
        startPhysics();
    } else {
        layout_ = combined;
    }
    fitPending_ = true;
    afterFrame([](TagGraphView* v) {
        if (!v->fitPending_) return;
        v->fitPending_ = false;
        v->fitToView();
    });
    update();
    emit laidOut();
}

void TagGraphView::refreshLayout() { computeLayout(); }

void TagGraphView::switchMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    physics_.stop();
    sim_.reset();  // its pins go with it
    dragCandidate_.reset();
    dragging_ = false;
    computeLayout();
}

void TagGraphView::afterFrame(std::function<void(TagGraphView*)> step) {
    QPointer<TagGraphView> self(this);
    QTimer::singleShot(0, this, [self, step = std::move(step)] {
        if (self && self->isVisible()) step(self);
    });
}

// ---- physics and animation ---------------------------------------------------------------

void TagGraphView::startPhysics() {
    physics_.stop();
    if (!isVisible()) return;  // resumed when shown
    QPointer<TagGraphView> self(this);
    physics_.startPeriodic(kFrameMs, [self] {
        if (self) self->physicsTick();
    });
}

void TagGraphView::ensurePhysicsRunning() {
    if (physics_.isActive()) return;
    if (sim_) sim_->restart();
    startPhysics();
}

void TagGraphView::physicsTick() {
    if (!isVisible()) {
        physics_.stop();
        return;
    }
    if (!sim_) return;
    sim_->tick();
    layout_ = sim_->currentResult();
    update();
    if (sim_->converged() && !sim_->isDragging()) {
        physics_.stop();
        afterFrame([](TagGraphView* v) { v->fitToView(); });
    }
}

void TagGraphView::animateTo(const QTransform& target) {
    animFrom_ = transform_;
    animTo_ = target;
    animElapsed_ = 0;
    QPointer<TagGraphView> self(this);
    animation_.startPeriodic(kFrameMs, [self] {
        if (!self) return;
        self->animElapsed_ += kFrameMs;
        if (self->animElapsed_ >= kAnimMs) {
            self->transform_ = self->animTo_;
            self->animation_.stop();
        } else {
            const double e = tagmap::easeOutCubic(double(self->animElapsed_) / double(kAnimMs));
            self->transform_ = tagmap::lerpTransform(self->animFrom_, self->animTo_, e);
        }
        self->update();
    });
}

void TagGraphView::fitToView() {
    if (const std::optional<QTransform> t = tagmap::fitTransform(layout_.bounds, size())) animateTo(*t);
}

void TagGraphView::centerOnTag(const QString& tagId) {
    const auto it = layout_.positions.constFind(tagId);
    if (it == layout_.positions.constEnd()) return;
    animateTo(tagmap::centreTransform(*it, layout_.bounds, size(), tagmap::zoomOf(transform_)));
    setFocusedTag(tagId);
}

void TagGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Timers stop while hidden: a simulation not yet calm goes on.
    if (sim_ && (!sim_->converged() || sim_->isDragging())) startPhysics();
    if (!lastWidth_ || std::abs(*lastWidth_ - window()->width()) > 100) {
        lastWidth_ = window()->width();
        afterFrame([](TagGraphView* v) { v->computeLayout(); });
    } else if (fitPending_) {
        afterFrame([](TagGraphView* v) {
            v->fitPending_ = false;
            v->fitToView();
        });
    }
}

void TagGraphView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    physics_.stop();
    if (animation_.isActive()) {
        transform_ = animTo_;
        animation_.stop();
    }
}

void TagGraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    if (isVisible() && (!lastWidth_ || std::abs(*lastWidth_ - window()->width()) > 100)) {
        lastWidth_ = window()->width();
        afterFrame([](TagGraphView* v) { v->computeLayout(); });
    }
}

void TagGraphView::placeChildren() {
    searchBar_->setGeometry(0, 0, width(), searchBar_->sizeHint().height());
    statsButton_->adjustSize();
    statsButton_->move(width() - 16 - statsButton_->width(), height() - (statsVisible_ ? 296 : 16) - statsButton_->height());
    focusChip_->adjustSize();
    focusChip_->move(16, height() - 16 - focusChip_->height());
}

// ---- pins, focus, search ------------------------------------------------------------------

bool TagGraphView::hasPinnedNodes() const { return sim_ && !sim_->pinnedNodeIds().isEmpty(); }

void TagGraphView::showHint(const QString& text) {
    hint_ = text;
    update();
    QPointer<TagGraphView> self(this);
    hintTimer_.start(3000, [self] {
        if (!self) return;
        self->hint_.clear();
        self->update();
    });
}

void TagGraphView::togglePin(const QString& tagId) {
    if (!sim_ || !layout_.positions.contains(tagId)) return;
    if (sim_->pinnedNodeIds().contains(tagId)) {
        sim_->unpinNode(tagId);
    } else {
        sim_->pinNode(tagId, layout_.positions.value(tagId));
        if (!hintShown_) {
            hintShown_ = true;
            showHint(localized(QStringLiteral("Pinned (right-click to unpin)"), QStringLiteral("已固定（右键取消）")));
        }
    }
    ensurePhysicsRunning();
    update();
}

void TagGraphView::resetPins() {
    if (!sim_) return;
    for (const QString& id : sim_->pinnedNodeIds()) sim_->unpinNode(id);
    sim_->restart();
    startPhysics();
    update();
}

void TagGraphView::setFocusedTag(std::optional<QString> tagId) {
    focused_ = std::move(tagId);
    TagServiceV2* s = service();
    related_ = focused_ && s ? tagmap::relatedTags(s->graph(), *focused_) : QStringList{};
    focusChip_->setVisible(focused_.has_value());
    placeChildren();
    update();
}

bool TagGraphView::searchVisible() const { return !searchBar_->isHidden(); }

void TagGraphView::toggleSearch() {
    searchBar_->setVisible(searchBar_->isHidden());
    placeChildren();
    if (searchVisible()) {
        QPointer<QLineEdit> field(search_);
        QTimer::singleShot(0, this, [field] {
            if (field) field->setFocus(Qt::ShortcutFocusReason);
        });
    } else {
        setFocus();
    }
}

void TagGraphView::closeSearch() {
    search_->clear();
    matches_.clear();
    matchIndex_ = 0;
    searchBar_->hide();
    setFocus();
    update();
}

void TagGraphView::performSearch(const QString& text) {
    TagServiceV2* s = service();
    matches_ = s ? tagmap::searchTags(s->graph(), text) : QStringList{};
    matchIndex_ = 0;
    counter_->setVisible(!matches_.isEmpty());
    prev_->setVisible(!matches_.isEmpty());
    next_->setVisible(!matches_.isEmpty());
    counter_->setText(matches_.isEmpty() ? QString() : QStringLiteral("1/%1").arg(matches_.size()));
    if (!matches_.isEmpty()) centerOnTag(matches_.front());
    update();
}

void TagGraphView::nextMatch() {
    if (matches_.isEmpty()) return;
    matchIndex_ = (matchIndex_ + 1) % int(matches_.size());
    counter_->setText(QStringLiteral("%1/%2").arg(matchIndex_ + 1).arg(matches_.size()));
    centerOnTag(matches_[matchIndex_]);
}

void TagGraphView::prevMatch() {
    if (matches_.isEmpty()) return;
    matchIndex_ = (matchIndex_ + int(matches_.size()) - 1) % int(matches_.size());
    counter_->setText(QStringLiteral("%1/%2").arg(matchIndex_ + 1).arg(matches_.size()));
    centerOnTag(matches_[matchIndex_]);
}

// ---- painting ------------------------------------------------------------------------------

QList<LayoutRoutedEdge> TagGraphView::edgesForPaint() const {
    if (mode_ == Mode::hierarchy) return layout_.routedEdges;
    return tagmap::forceEdges(layout_.routedEdges, layout_.positions);
}

QPixmap TagGraphView::chipFor(const QString& tagId) {
    // Drawn at the zoom's resolution (in half steps), so a zoomed-in chip stays sharp.
    const qreal dpr = devicePixelRatioF() * std::max(1.0, std::ceil(tagmap::zoomOf(transform_) * 2) / 2);
    const QString key = tagId + QLatin1Char('@') + QString::number(dpr);
    if (const auto it = chips_.constFind(key); it != chips_.constEnd()) return *it;
    TagServiceV2* s = service();
    QVTagChip::Options o;
    o.label = names_.value(tagId, tagId);
    o.dense = true;
    if (s) o.style = s->getStyle(tagId);
    QVTagChip chip(o);
    chip.setBrightness(QVisLightColor(palette().color(QPalette::Window)) ? Brightness::light : Brightness::dark);
    chip.resize(chip.sizeHint());
    QPixmap pm(chip.size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    chip.render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    if (chips_.size() > 4000) chips_.clear();  // old zoom steps
    chips_.insert(key, pm);
    return pm;
}

QRectF TagGraphView::boxOnScreen(const QString& tagId) const {
    const auto it = layout_.positions.constFind(tagId);
    if (it == layout_.positions.constEnd()) return {};
    const QSizeF s = sizes_.value(tagId, QSizeF(80, 40));
    const QPointF c = *it + offset();
    return transform_.mapRect(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()));
}

std::optional<QString> TagGraphView::tagAt(const QPointF& screen) const {
    // The last painted box is on top.
    std::optional<QString> hit;
    for (const TagNode& n : service() ? service()->graph().nodes() : QList<TagNode>{})
        if (boxOnScreen(n.tagId).contains(screen)) hit = n.tagId;
    return hit;
}

void TagGraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QColor ink = pal.color(QPalette::Text);
    if (layout_.positions.isEmpty()) {
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(withOpacity(ink, 0.6));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("⎔\n") + localized(QStringLiteral("No tags yet"), QStringLiteral("暂无标签")));
        statsButton_->hide();
        return;
    }
    statsButton_->show();
    TagServiceV2* s = service();
    if (s && statsFor_ != int(layout_.positions.size())) {
        stats_ = tagmap::calculateStats(s->graph(), in_.noteCounts);
        statsFor_ = int(layout_.positions.size());
    }
    p.save();
    p.setTransform(transform_);
    p.translate(offset());
    const QColor outline = withOpacity(ink, 0.55);
    const QColor primary = pal.color(QPalette::Highlight);
    const QColor tertiary = QColor(QStringLiteral("#7E57C2"));
    for (const LayoutRoutedEdge& e : edgesForPaint()) {
        if (e.points.size() < 2) continue;
        const bool high = hovered_ && (e.from == *hovered_ || e.to == *hovered_);
        const bool dim = !high && focused_ && !(related_.contains(e.from) && related_.contains(e.to));
        const int k = high ? 1 : dim ? 2 : 0;
        const EdgeStyle& st = styleOf(e.kind);
        QColor c = e.kind == EdgeKind::manual ? outline : e.kind == EdgeKind::inferredPending ? tertiary : primary;
        c.setAlphaF(1);
        QLinearGradient g(e.points.front(), e.points.back());
        g.setColorAt(0, withOpacity(c, st.start[k]));
        g.setColorAt(1, withOpacity(c, st.end[k]));
        p.setPen(QPen(QBrush(g), st.width[k], Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tagmap::smoothPath(e.points));
        const QPointF tip = e.points.back();
        const QPointF from = e.points.size() == 2 ? tip - QPointF(0, 1) : e.points[e.points.size() - 2];
        const QPolygonF head = tagmap::arrowhead(from, tip, high ? 7 : 5.5);
        if (!head.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(c, std::clamp(3 * st.end[k], 0.0, 0.6)));
            p.drawPolygon(head);
        }
    }
    const QStringList pinned = sim_ ? sim_->pinnedNodeIds() : QStringList{};
    QFont badge = font();
    badge.setPixelSize(9);
    badge.setWeight(QFont::DemiBold);
    for (const TagNode& n : s ? s->graph().nodes() : QList<TagNode>{}) {
        const auto it = layout_.positions.constFind(n.tagId);
        if (it == layout_.positions.constEnd()) continue;
        const QSizeF sz = sizes_.value(n.tagId, QSizeF(80, 40));
        const QRectF box(it->x() - sz.width() / 2, it->y() - sz.height() / 2, sz.width(), sz.height());
        p.setOpacity(focused_ && !related_.contains(n.tagId) ? 0.3 : 1.0);
        const QPixmap chip = chipFor(n.tagId);
        const QSizeF cs = chip.deviceIndependentSize();
        p.drawPixmap(QPointF(it->x() - cs.width() / 2, it->y() - cs.height() / 2), chip);
        if (focused_ && *focused_ == n.tagId) {
            p.setPen(QPen(primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 8, 8);
        }
        const int count = in_.noteCounts.value(n.name, 0);
        if (count > 0) {
            p.setFont(badge);
            const QString text = QString::number(count);
            const double w = std::max(14.0, QFontMetricsF(badge).horizontalAdvance(text) + 8);
            const QRectF b(box.right() + 6 - w, box.top() - 6, w, 14);
            p.setPen(QPen(withOpacity(ink, 0.4), 0.8));
            p.setBrush(pal.color(QPalette::Base));
            p.drawRoundedRect(b, 7, 7);
            p.setPen(ink);
            p.drawText(b, Qt::AlignCenter, text);
        }
        if (n.parents.size() >= 2) {
            p.setPen(QPen(pal.color(QPalette::Base), 0.8));
            p.setBrush(withOpacity(primary, 0.8));
            p.drawEllipse(QRectF(box.right() - 4, box.bottom() - 4, 6, 6));
        }
        if (mode_ == Mode::force && pinned.contains(n.tagId)) {
            p.setPen(QPen(primary, 1));
            p.setBrush(withOpacity(primary, 0.2));
            p.drawEllipse(QRectF(box.left() - 8, box.top() - 8, 14, 14));
            p.setFont(badge);
            p.setPen(primary);
            p.drawText(QRectF(box.left() - 8, box.top() - 8, 14, 14), Qt::AlignCenter, QStringLiteral("📌"));
        }
        p.setOpacity(1);
    }
    p.restore();

    if (statsVisible_) {
        struct Line {
            QString left, right;
            bool bold = false;
            QColor color;
        };
        QList<Line> lines;
        lines.push_back({QStringLiteral("▦ ") + localized(QStringLiteral("Tag Statistics"), QStringLiteral("标签统计")), {}, true, primary});
        lines.push_back({localized(QStringLiteral("Total Tags"), QStringLiteral("标签总数")), QString::number(stats_.totalTags)});
        lines.push_back({localized(QStringLiteral("Root Tags"), QStringLiteral("根标签")), QString::number(stats_.rootTags)});
        lines.push_back({localized(QStringLiteral("Avg Notes/Tag"), QStringLiteral("平均笔记数")), QString::number(stats_.averageNotes, 'f', 1)});
        lines.push_back({localized(QStringLiteral("Max Depth"), QStringLiteral("最大深度")), QString::number(stats_.maxDepth)});
        if (!stats_.hotTags.isEmpty()) {
            lines.push_back({QStringLiteral("🔥 ") + localized(QStringLiteral("Hot Tags"), QStringLiteral("热门标签")), {}, true});
            for (const auto& [name, c] : stats_.hotTags) lines.push_back({name, QString::number(c)});
        }
        if (!stats_.orphanTags.isEmpty() || !stats_.overloadedTags.isEmpty()) {
            lines.push_back({QStringLiteral("✚ ") + localized(QStringLiteral("Health Check"), QStringLiteral("健康检查")), {}, true});
            if (!stats_.orphanTags.isEmpty()) {
                lines.push_back({QStringLiteral("⚠ ") + localized(QStringLiteral("%1 orphan tags"), QStringLiteral("%1 个孤儿标签")).arg(stats_.orphanTags.size()),
                                 {}, false, QColor(QStringLiteral("#C62828"))});
                QString names = stats_.orphanTags.mid(0, 3).join(QStringLiteral(", "));
                if (stats_.orphanTags.size() > 3) names += QStringLiteral("...");
                lines.push_back({QStringLiteral("    ") + names, {}, false, withOpacity(ink, 0.6)});
            }
            if (!stats_.overloadedTags.isEmpty()) {
                lines.push_back({QStringLiteral("▣ ") + localized(QStringLiteral("%1 overloaded tags"), QStringLiteral("%1 个过载标签")).arg(stats_.overloadedTags.size()),
                                 {}, false, tertiary});
                QStringList two;
                for (const auto& [name, c] : stats_.overloadedTags.mid(0, 2)) two << name;
                lines.push_back({QStringLiteral("    ") + two.join(QStringLiteral(", ")), {}, false, withOpacity(ink, 0.6)});
            }
        }
        // As tall as its lines, at most 272: the statistics button sits 296 from the bottom.
        const double h = std::min(272.0, 24.0 + 20.0 * double(lines.size()));
        const QRectF panel(width() - 16 - 220, height() - 16 - h, 220, h);
        p.setPen(QPen(withOpacity(ink, 0.15), 1));
        p.setBrush(withOpacity(pal.color(QPalette::Base), 0.95));
        p.drawRoundedRect(panel, 12, 12);
        p.save();
        p.setClipRect(panel.adjusted(0, 4, 0, -4));
        QFont f = font();
        f.setPixelSize(12);
        double y = panel.top() + 12;
        for (const Line& l : lines) {
            QFont lf = f;
            lf.setBold(l.bold);
            p.setFont(lf);
            p.setPen(l.color.isValid() ? l.color : ink);
            const QRectF r(panel.left() + 12, y, panel.width() - 24, 18);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(lf).elidedText(l.left, Qt::ElideRight, r.width() - (l.right.isEmpty() ? 0 : 40)));
            if (!l.right.isEmpty()) {
                QFont rf = lf;
                rf.setWeight(QFont::DemiBold);
                p.setFont(rf);
                p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, l.right);
            }
            y += 20;
        }
        p.restore();
    }
    if (!hint_.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        const QRectF r(width() / 2.0 - 140, 12 + (searchVisible() ? searchBar_->height() : 0), 280, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(ink, 0.85));
        p.drawRoundedRect(r, 8, 8);
        p.setPen(pal.color(QPalette::Base));
        p.drawText(r, Qt::AlignCenter, hint_);
    }
}

// ---- pointer and keys ----------------------------------------------------------------------

void TagGraphView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    lastPos_ = event->position();
    pressMoved_ = false;
    const std::optional<QString> hit = tagAt(event->position());
    if (event->button() == Qt::RightButton) {
        if (hit) showMenu(*hit, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (hit) {
        dragCandidate_ = hit;
        dragDistance_ = 0;
        dragging_ = false;
    } else {
        panning_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void TagGraphView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF d = event->position() - lastPos_;
    lastPos_ = event->position();
    if (panning_) {
        if (d.manhattanLength() > 0) pressMoved_ = true;
        transform_ = transform_ * QTransform::fromTranslate(d.x(), d.y());
        update();
        return;
    }
    if (dragCandidate_ && (event->buttons() & Qt::LeftButton)) {
        dragDistance_ += std::hypot(d.x(), d.y());
        if (mode_ != Mode::force || !sim_) return;
        if (!dragging_ && dragDistance_ > 4) {
            dragging_ = true;
            sim_->startDrag(*dragCandidate_);
            ensurePhysicsRunning();
            setCursor(Qt::ClosedHandCursor);
        }
        if (dragging_) {
            const QPointF target = layout_.positions.value(*dragCandidate_) + d / std::max(tagmap::zoomOf(transform_), 1e-6);
            sim_->updateDrag(*dragCandidate_, target);
            layout_ = sim_->currentResult();
            update();
        }
        return;
    }
    const std::optional<QString> over = tagAt(event->position());
    if (over != hovered_) {
        hovered_ = over;
        setCursor(over && mode_ == Mode::force ? Qt::OpenHandCursor : Qt::ArrowCursor);
        update();
    }
}

void TagGraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_) {
        panning_ = false;
        setCursor(Qt::ArrowCursor);
        // A tap on the canvas outside the tags ends focus mode.
        if (!pressMoved_ && focused_) setFocusedTag(std::nullopt);
        return;
    }
    if (!dragCandidate_ || event->button() != Qt::LeftButton) return;
    const QString id = *dragCandidate_;
    if (dragging_) {
        sim_->endDrag();
        if (!hintShown_) {
            hintShown_ = true;
            showHint(localized(QStringLiteral("Pinned (right-click to unpin)"), QStringLiteral("已固定（右键取消）")));
        }
    } else if (mode_ == Mode::hierarchy || dragDistance_ <= 4) {
        setFocusedTag(id);
    }
    dragCandidate_.reset();
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    update();
}

void TagGraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (const std::optional<QString> hit = tagAt(event->position()); hit && in_.onFilterNotes) in_.onFilterNotes(*hit);
}

void TagGraphView::wheelEvent(QWheelEvent* event) {
    const double current = tagmap::zoomOf(transform_);
    const double factor = std::pow(1.0015, event->angleDelta().y());
    const double next = std::clamp(current * factor, 0.1, 3.0);
    const double k = next / current;
    const QPointF at = event->position();
    transform_ = transform_ * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(k, k) * QTransform::fromTranslate(at.x(), at.y());
    update();
    event->accept();
}

void TagGraphView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        toggleSearch();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (searchVisible()) {
            closeSearch();
            event->accept();
            return;
        }
        if (focused_) {
            setFocusedTag(std::nullopt);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TagGraphView::showMenu(const QString& tagId, QPoint globalPos) {
    QPointer<TagGraphView> self(this);
    if (mode_ == Mode::force && sim_) {
        QMenu menu(this);
        const bool pinned = sim_->pinnedNodeIds().contains(tagId);
        QAction* pin = menu.addAction(pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消固定"))
                                             : localized(QStringLiteral("Pin position"), QStringLiteral("固定位置")));
        menu.addSeparator();
        QAction* more = menu.addAction(localized(QStringLiteral("More actions…"), QStringLiteral("更多操作…")));
        QAction* chosen = menu.exec(globalPos);
        if (!self) return;
        if (chosen == pin) {
            togglePin(tagId);
            return;
        }
        if (chosen != more) return;
    }
    if (in_.session.expired()) return;
    TagContextMenuOptions o;
    o.showFilterNotes = true;
    o.showManageTags = false;
    auto run = [](QPointer<TagGraphView> view, std::weak_ptr<VaultSession> session, QPoint at, QString id, TagContextMenuOptions options,
                  std::function<void(QString)> style, std::function<void(QString)> filter) -> QCoro::Task<void> {
        auto asking = showTagContextMenu(view, session, at, id, options);
        const std::optional<TagContextResult> result = co_await std::move(asking);
        if (!result || !view || !view->isVisible()) co_return;
        TagContextCallbacks cb;
        cb.editStyle = style;
        cb.filterNotes = filter;
        cb.refresh = [view] {
            if (view) view->computeLayout();
        };
        auto handling = handleTagContextResult(view, session, *result, cb);
        co_await std::move(handling);
    };
    auto running = run(self, in_.session, globalPos, tagId, o, in_.onEditStyle, in_.onFilterNotes);
    Q_UNUSED(running);
}

}  // namespace skerrow
