#include "ui/graph/graph_page_panels.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "ui/graph/graph_view.h"
#include "widgets/qvtag_chip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QColor mixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// On dark paper the style draws a tick box's frame from the paper colour darkened, black on
// near black; give it a frame and a fill it can be seen by.
void mendTickBox(QCheckBox* box) {
    QPalette pal = box->palette();
    const QColor paper = pal.color(QPalette::Window), ink = pal.color(QPalette::WindowText);
    if (paper.lightness() >= 128) return;
    pal.setColor(QPalette::Window, mixed(paper, ink, 0.75));
    pal.setColor(QPalette::Base, mixed(pal.color(QPalette::Base), ink, 0.14));
    box->setPalette(pal);
}

QLabel* smallLabel(const QString& text, int px, bool bold, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    if (bold) f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) {
            clearLayout(l);
        }
        delete item;
    }
}

void paintCard(QWidget* w, double opacity, double radius) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, withAlpha(w->palette().color(QPalette::Base), opacity));
    p.setPen(QPen(withAlpha(w->palette().color(QPalette::WindowText), 0.15), 1));
    p.drawPath(path);
}

QString labelId(LabelMode m) {
    switch (m) {
    case LabelMode::none: return QStringLiteral("label_none");
    case LabelMode::important: return QStringLiteral("label_important");
    case LabelMode::all: return QStringLiteral("label_all");
    }
    return {};
}

QString colorId(NodeColorMode m) {
    switch (m) {
    case NodeColorMode::uniform: return QStringLiteral("color_uniform");
    case NodeColorMode::byTag: return QStringLiteral("color_by_tag");
    case NodeColorMode::byDegree: return QStringLiteral("color_by_degree");
    case NodeColorMode::byAge: return QStringLiteral("color_by_age");
    }
    return {};
}

QString edgeId(GraphEdgeStyle s) {
    switch (s) {
    case GraphEdgeStyle::followShape: return QStringLiteral("edge_follow");
    case GraphEdgeStyle::straight: return QStringLiteral("edge_straight");
    case GraphEdgeStyle::curved: return QStringLiteral("edge_curved");
    }
    return {};
}

}  // namespace

// ---- Display settings rows ----

GraphSettingsRows::GraphSettingsRows(GraphPageState* state, QWidget* parent) : QWidget(parent), state_(state) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    connect(state_, &GraphPageState::optionsChanged, this, &GraphSettingsRows::rebuild);
}

QComboBox* GraphSettingsRows::box(const QString& label) const {
    for (QComboBox* b : findChildren<QComboBox*>())
        if (b->accessibleName() == label && !b->property("gone").toBool()) return b;
    return nullptr;
}

QStringList GraphSettingsRows::rowLabels() const {
    QStringList out;
    for (QComboBox* b : findChildren<QComboBox*>())
        if (!b->property("gone").toBool()) out << b->accessibleName();
    return out;
}

void GraphSettingsRows::rebuild() {
    // The row that had the keyboard keeps it across the rebuild.
    QString focusedRow;
    for (QComboBox* b : findChildren<QComboBox*>()) {
        if (b->hasFocus()) focusedRow = b->accessibleName();
        b->setProperty("gone", true);
    }
    const bool hadBundlingFocus = bundling_ && bundling_->hasFocus();
    clearLayout(rows_);
    bundling_ = nullptr;
    const GraphDisplayOptions& o = state_->options();
    QWidget* refocus = nullptr;
    const auto dropRow = [&](const QString& label, const QString& current,
                             const std::vector<std::pair<QString, QString>>& choices, bool indented) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(indented ? 16 : 0, 0, 0, 0);
        row->addWidget(smallLabel(label, 12, false, this), 1);
        auto* box = new QComboBox(this);
        box->setAccessibleName(label);
        box->setToolTip(label);
        for (const auto& [text, id] : choices) box->addItem(text, id);
        box->setCurrentIndex(std::max(0, box->findData(current)));
        connect(box, &QComboBox::activated, this, [this, box](int i) {
            const QString id = box->itemData(i).toString();
            if (!id.isEmpty()) state_->handleNotesSettingsSelected(id);
        });
        row->addWidget(box);
        rows_->addLayout(row);
        if (label == focusedRow) refocus = box;
    };
    const QString titles = tr2("Node Label Display", "节点标题显示");
    if (o.nodeShape == GraphNodeShape::pill) {
        auto* info = new QWidget(this);
        auto* col = new QVBoxLayout(info);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto* head = smallLabel(titles, 12, false, info);
        QPalette pal = head->palette();
        pal.setColor(QPalette::WindowText, withAlpha(pal.color(QPalette::WindowText), 0.38));
        head->setPalette(pal);
        col->addWidget(head);
        auto* note = smallLabel(tr2("Titles are embedded in pill nodes — no effect here", "药丸模式标题已内嵌，无需此设置"), 11, false, info);
        note->setWordWrap(true);
        col->addWidget(note);
        rows_->addWidget(info);
    } else {
        dropRow(titles, labelId(o.labelMode),
                {{tr2("Hide Labels", "隐藏标题"), "label_none"},
                 {tr2("Hub Nodes Only", "仅枢纽节点"), "label_important"},
                 {tr2("Show All Labels", "显示全部标题"), "label_all"}},
                false);
        if (o.labelMode == LabelMode::important)
            dropRow(tr2("Hub Threshold (Links ≥ N)", "枢纽阈值（链接数≥N）"), QStringLiteral("threshold_%1").arg(o.labelThreshold),
                    {{tr2("≥ 1 links", "≥ 1 个链接"), "threshold_1"},
                     {tr2("≥ 3 links", "≥ 3 个链接"), "threshold_3"},
                     {tr2("≥ 5 links", "≥ 5 个链接"), "threshold_5"}},
                    true);
    }
    dropRow(tr2("Color", "颜色"), colorId(o.colorMode),
            {{tr2("Default", "默认"), "color_uniform"},
             {tr2("By Tag", "按标签"), "color_by_tag"},
             {tr2("By Link Count", "按链接数"), "color_by_degree"},
             {tr2("By Created Date", "按创建日期"), "color_by_age"}},
            false);
    dropRow(tr2("Node Shape", "节点形状"), o.nodeShape == GraphNodeShape::pill ? "shape_pill" : "shape_dot",
            {{tr2("Dots (sized by links)", "圆点（按链接数缩放）"), "shape_dot"},
             {tr2("Pills (uniform · titled)", "药丸（等大·显示标题）"), "shape_pill"}},
            false);
    dropRow(tr2("Edge Style", "连线样式"), edgeId(o.edgeStyle),
            {{tr2("Follow shape", "跟随形状"), "edge_follow"},
             {tr2("Straight", "直线"), "edge_straight"},
             {tr2("Curved", "曲线"), "edge_curved"}},
            false);
    bundling_ = new QCheckBox(tr2("Bundle similar edges", "捆绑相近连线"), this);
    mendTickBox(bundling_);
    bundling_->setChecked(o.edgeBundling);
    connect(bundling_, &QCheckBox::clicked, this, [this] { state_->handleNotesSettingsSelected(QStringLiteral("edge_bundling")); });
    rows_->addWidget(bundling_);
    // Spare height goes below the rows, never between them.
    rows_->addStretch(1);
    // The new rows count in the height at once: a layout shows added widgets only later, and
    // until then takes them as empty (the open panel shrank to its first row).
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->property("gone").toBool() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    if (hadBundlingFocus) refocus = bundling_;
    if (refocus) refocus->setFocus(Qt::OtherFocusReason);
    updateGeometry();
}

GraphSettingsPanel::GraphSettingsPanel(GraphPageState* state, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("graphSettingsPanel"));
    setAccessibleName(tr2("Display Settings", "显示设置"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* title = smallLabel(tr2("Display Settings", "显示设置"), 12, true, this);
    QFont f = title->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    title->setFont(f);
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setToolTip(tr2("Close", "关闭"));
    close->setAccessibleName(close->toolTip());
    head->addWidget(close);
    close_ = close;
    column->addLayout(head);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new GraphSettingsRows(state, scroll);
    scroll->setWidget(rows_);
    rows_->rebuild();
    scroll->viewport()->setAutoFillBackground(false);
    rows_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

void GraphSettingsPanel::paintEvent(QPaintEvent*) { paintCard(this, 0.97, 12); }

int GraphSettingsPanel::heightForWidth(int width) const {
    // The rows' own height at this width (a wrapped note is one line when wide): the scroll
    // area between would give its fixed guess instead.
    const QMargins m = layout()->contentsMargins();
    const int inner = width - m.left() - m.right();
    const int rows = rows_->hasHeightForWidth() ? rows_->heightForWidth(inner) : rows_->sizeHint().height();
    return m.top() + layout()->itemAt(0)->sizeHint().height() + layout()->spacing() + rows + m.bottom();
}

// ---- Tag filter ----

GraphTagRow::GraphTagRow(const QString& key, const QString& text, int depth, bool selected, QWidget* parent)
    : QAbstractButton(parent), key_(key), depth_(depth) {
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setToolTip(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(depth * 16 + 20, 2, 6, 2);
    row->setSpacing(4);
    QVTagChip::Options o;
    o.label = text;
    o.dense = true;
    auto* chip = new QVTagChip(o, this);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFocusPolicy(Qt::NoFocus);
    row->addWidget(chip, 1, Qt::AlignLeft);
    if (selected) {
        auto* mark = smallLabel(QStringLiteral("✔"), 12, false, this);
        QPalette pal = mark->palette();
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Highlight));
        mark->setPalette(pal);
        row->addWidget(mark);
    }
}

QSize GraphTagRow::sizeHint() const { return layout() ? layout()->sizeHint().expandedTo(QSize(0, 28)) : QSize(160, 28); }

void GraphTagRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isChecked()) p.fillRect(rect(), withAlpha(palette().color(QPalette::Highlight), 0.25));
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Tree lines: a full line for each ancestor level, an elbow at the tile.
    p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.4), 1));
    const double h = height();
    for (int i = 0; i < depth_; ++i) {
        const double x = i * 16 + 8;
        if (i == depth_ - 1) {
            p.drawLine(QPointF(x, 0), QPointF(x, h / 2));
            p.drawLine(QPointF(x, h / 2), QPointF(x + 8, h / 2));
        } else {
            p.drawLine(QPointF(x, 0), QPointF(x, h));
        }
    }
}

GraphTagFilterPanel::GraphTagFilterPanel(GraphPageState* state, const TagServiceV2* tagService, QWidget* parent)
    : QFrame(parent), state_(state), tagService_(tagService) {
    setObjectName(QStringLiteral("graphTagFilter"));
    setAccessibleName(tr2("Filter Tags", "标签筛选"));
    setFixedWidth(180);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(10, 0, 6, 0);
    head->addWidget(smallLabel(QStringLiteral("🏷 ") + tr2("Filter Tags", "标签筛选"), 12, true, this), 1);
    auto* clear = new QToolButton(this);
    clear->setText(QStringLiteral("⌫"));
    clear->setAutoRaise(true);
    clear->setToolTip(tr2("Clear tag filter", "清除标签筛选"));
    clear->setAccessibleName(clear->toolTip());
    connect(clear, &QToolButton::clicked, state_, &GraphPageState::clearTags);
    head->addWidget(clear);
    clear_ = clear;
    column->addLayout(head);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    hideOrphans_ = new QCheckBox(tr2("Hide Orphans", "隐藏孤立"), this);
    mendTickBox(hideOrphans_);
    QFont f = hideOrphans_->font();
    f.setPixelSize(11);
    hideOrphans_->setFont(f);
    connect(hideOrphans_, &QCheckBox::toggled, state_, &GraphPageState::setHideOrphans);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(10, 0, 6, 0);
    foot->addWidget(hideOrphans_);
    column->addLayout(foot);
    connect(state_, &GraphPageState::tagFilterChanged, this, &GraphTagFilterPanel::rebuild);
    connect(state_, &GraphPageState::expandedChanged, this, &GraphTagFilterPanel::rebuild);
    rebuild();
}

QList<GraphTagRow*> GraphTagFilterPanel::rows() const {
    QList<GraphTagRow*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* r = qobject_cast<GraphTagRow*>(list_->itemAt(i)->widget())) out << r;
    return out;
}

void GraphTagFilterPanel::rebuild() {
    QString focusedKey;
    for (GraphTagRow* r : rows())
        if (r->hasFocus()) focusedKey = r->key();
    clearLayout(list_);
    const GraphTagTree* tree = state_->tags();
    const bool loaded = tree && tree->isLoaded();
    const QStringList loose = availableTags(*state_->notes());
    hasContent_ = loaded && (!tree->roots().isEmpty() || !loose.isEmpty());
    if (loaded) {
        for (const QString& root : tree->roots()) addTree(root, 0);
        for (const QString& name : loose)
            if (!tree->nameOf(name)) addRow(name, 0, false);
    }
    list_->addStretch(1);
    clear_->setVisible(!state_->selectedTagIds().isEmpty());
    {
        const QSignalBlocker block(hideOrphans_);
        hideOrphans_->setChecked(state_->hideOrphans());
    }
    if (!focusedKey.isEmpty())
        for (GraphTagRow* r : rows())
            if (r->key() == focusedKey) r->setFocus(Qt::OtherFocusReason);
}

void GraphTagFilterPanel::addTree(const QString& tagId, int depth) {
    const QStringList children = state_->tags()->effectiveChildren(tagId);
    addRow(tagId, depth, !children.isEmpty());
    if (!children.isEmpty() && state_->expandedTagIds().contains(tagId))
        for (const QString& c : children) addTree(c, depth + 1);
}

void GraphTagFilterPanel::addRow(const QString& key, int depth, bool hasChildren) {
    const QString text = state_->tags()->nameOf(key).value_or(key);
    const bool selected = state_->selectedTagIds().contains(key);
    auto* row = new GraphTagRow(key, text, depth, selected, this);
    if (tagService_)
        if (auto* chip = row->findChild<QVTagChip*>()) {
            QVTagChip::Options o = chip->options();
            o.style = tagService_->getStyle(key);
            chip->setOptions(o);
        }
    if (hasChildren) {
        auto* toggle = new QToolButton(row);
        const bool open = state_->expandedTagIds().contains(key);
        toggle->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
        toggle->setAutoRaise(true);
        toggle->setFocusPolicy(Qt::NoFocus);
        toggle->setAccessibleName(open ? tr2("Collapse %1", "收起 %1").arg(text) : tr2("Expand %1", "展开 %1").arg(text));
        toggle->setGeometry(depth * 16, 2, 20, 24);
        connect(toggle, &QToolButton::clicked, state_, [state = state_, key] { state->toggleExpanded(key); });
        row->setAccessibleDescription(open ? tr2("expanded", "已展开") : tr2("collapsed", "已收起"));
    }
    connect(row, &QAbstractButton::clicked, state_, [state = state_, key] { state->toggleTag(key); });
    list_->addWidget(row);
}

// ---- Statistics and legend ----

namespace {

class LegendWidget : public QWidget {
public:
    LegendWidget(GraphPageState* state, GraphView* view, QWidget* parent) : QWidget(parent), state_(state), view_(view) {
        setMinimumHeight(heightFor());
    }
    int heightFor() const {
        switch (state_->options().colorMode) {
        case NodeColorMode::uniform: return 0;
        case NodeColorMode::byAge: return 44;
        case NodeColorMode::byDegree: return 60;
        case NodeColorMode::byTag: {
            const TagLegend l = tagLegend(*state_->filteredNotes(), state_->tags());
            return l.entries.empty() ? 0 : 18 + int(l.entries.size()) * 15 + (l.more ? 14 : 0);
        }
        }
        return 0;
    }
    QSize sizeHint() const override { return {180, heightFor()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const QColor muted = withAlpha(ink, 0.6), outline = withAlpha(ink, 0.45);
        QFont title = font();
        title.setPixelSize(10);
        title.setWeight(QFont::DemiBold);
        QFont small = font();
        small.setPixelSize(9);
        QFont entry = font();
        entry.setPixelSize(10);
        const auto gradientBar = [&](double y, double w, const std::vector<QColor>& colours) {
            QLinearGradient g(0, 0, w, 0);
            for (size_t i = 0; i < colours.size(); ++i) g.setColorAt(double(i) / double(colours.size() - 1), colours[i]);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, y, w, 8), 4, 4);
            p.fillPath(bar, g);
        };
        switch (state_->options().colorMode) {
        case NodeColorMode::uniform: return;
        case NodeColorMode::byAge: {
            p.setFont(title);
            p.setPen(muted);
            p.drawText(QRectF(0, 0, width(), 14), tr2("Color — Created Date", "着色 — 创建日期"));
            gradientBar(20, 140, {QColor::fromHslF(240 / 360.0f, 0.6f, 0.5f), QColor::fromHslF(30 / 360.0f, 0.6f, 0.5f)});
            p.setFont(small);
            p.setPen(outline);
            p.drawText(QRectF(0, 30, 140, 12), Qt::AlignLeft, tr2("Earliest", "最早"));
            p.drawText(QRectF(0, 30, 140, 12), Qt::AlignRight, tr2("Latest", "最近"));
            return;
        }
        case NodeColorMode::byDegree: {
            const int m = legendMaxDegree(view_ ? view_->graphData().get() : nullptr);
            const auto ticks = degreeTicks(m);
            p.setFont(title);
            p.setPen(muted);
            p.drawText(QRectF(0, 0, width(), 14), tr2("Color — Link Density", "着色 — 链接密度"));
            const auto& ramp = degreeRamp();
            gradientBar(20, 160, std::vector<QColor>(ramp.begin(), ramp.end()));
            p.setFont(small);
            p.setPen(outline);
            for (int i = 0; i < 5; ++i) {
                const double x = 160.0 * i / 4;
                const Qt::Alignment a = i == 0 ? Qt::AlignLeft : i == 4 ? Qt::AlignRight : Qt::AlignHCenter;
                const QRectF r = i == 0 ? QRectF(0, 31, 30, 12) : i == 4 ? QRectF(130, 31, 30, 12) : QRectF(x - 15, 31, 30, 12);
                p.drawText(r, a, QString::number(ticks[size_t(i)]));
            }
            double x = 0;
            int shown = 0;
            for (int t : ticks) {
                if (t <= 0 || shown == 4) continue;
                ++shown;
                p.setPen(Qt::NoPen);
                p.setBrush(colorForDegree(t, m));
                p.drawEllipse(QRectF(x, 48, 7, 7));
                p.setPen(muted);
                p.drawText(QRectF(x + 10, 45, 30, 12), Qt::AlignLeft, QString::number(t));
                x += 10 + QFontMetrics(small).horizontalAdvance(QString::number(t)) + 8;
            }
            return;
        }
        case NodeColorMode::byTag: {
            const TagLegend l = tagLegend(*state_->filteredNotes(), state_->tags());
            if (l.entries.empty()) return;
            p.setFont(title);
            p.setPen(muted);
            p.drawText(QRectF(0, 0, width(), 14), tr2("Color — Primary Tag", "着色 — 主标签"));
            double y = 18;
            p.setFont(entry);
            for (const TagLegendEntry& e : l.entries) {
                p.setPen(Qt::NoPen);
                p.setBrush(e.color);
                p.drawEllipse(QRectF(0, y + 3, 8, 8));
                p.setPen(ink);
                p.drawText(QRectF(14, y, width() - 14, 14), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetrics(entry).elidedText(e.name, Qt::ElideRight, width() - 14));
                y += 15;
            }
            if (l.more) {
                p.setFont(small);
                p.setPen(outline);
                p.drawText(QRectF(0, y, width(), 12), QStringLiteral("+%1").arg(l.more));
            }
            return;
        }
        }
    }

private:
    GraphPageState* state_;
    GraphView* view_;
};

}  // namespace

GraphStatsCard::GraphStatsCard(GraphPageState* state, GraphView* view, QWidget* parent)
    : QFrame(parent), state_(state), view_(view) {
    setObjectName(QStringLiteral("graphStatsCard"));
    setMaximumWidth(220);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 10, 12, 8);
    column_->setSpacing(0);
    refresh();
}

QString GraphStatsCard::valueText(const QString& label) const {
    for (QLabel* l : findChildren<QLabel*>())
        if (l->property("statLabel").toString() == label) return l->text();
    return {};
}

void GraphStatsCard::refresh() {
    stats_ = computeStats(*state_->filteredNotes(), state_->links());
    const QList<QWidget*> before = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    clearLayout(column_);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor outline = withAlpha(ink, 0.45);
    if (state_->options().colorMode != NodeColorMode::uniform) {
        auto* legend = new LegendWidget(state_, view_, this);
        legend->setAccessibleName(tr2("Legend", "图例"));
        // The tags in the order their colours are listed.
        if (state_->options().colorMode == NodeColorMode::byTag) {
            QStringList names;
            for (const TagLegendEntry& e : tagLegend(*state_->filteredNotes(), state_->tags()).entries) names << e.name;
            legend->setAccessibleDescription(names.join(tr2(", ", "、")));
        }
        column_->addWidget(legend);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        column_->addWidget(line);
        column_->addSpacing(6);
    }
    auto* title = smallLabel(QStringLiteral("📊 ") + tr2("Graph Stats", "图谱统计"), 13, true, this);
    column_->addWidget(title);
    column_->addSpacing(6);
    const auto row = [&](const QString& icon, const QString& label, int value, QColor colour) {
        auto* r = new QHBoxLayout;
        r->setSpacing(8);
        auto* i = smallLabel(icon, 12, false, this);
        r->addWidget(i);
        auto* l = smallLabel(label, 12, false, this);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, withAlpha(ink, 0.7));
        l->setPalette(pal);
        r->addWidget(l, 1);
        auto* v = smallLabel(QString::number(value), 12, true, this);
        if (value == 0) colour = outline;
        QPalette vp = v->palette();
        vp.setColor(QPalette::WindowText, colour);
        v->setPalette(vp);
        v->setProperty("statLabel", label);
        v->setAccessibleName(label);
        v->setAccessibleDescription(QString::number(value));
        r->addWidget(v);
        column_->addLayout(r);
        column_->addSpacing(6);
    };
    row(QStringLiteral("📄"), tr2("Total Notes", "笔记总数"), stats_.totalNotes, withAlpha(ink, 0.7));
    row(QStringLiteral("🔗"), tr2("Links", "链接数"), stats_.links, palette().color(QPalette::Highlight));
    row(QStringLiteral("◉"), tr2("Connected", "有链接"), stats_.connected, QColor(0x2e, 0x9d, 0x4f));
    row(QStringLiteral("∴"), tr2("Isolated", "孤立笔记"), stats_.orphans, QColor(0xe0, 0x7b, 0x1a));
    if (!stats_.hubs.empty()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        column_->addWidget(line);
        column_->addSpacing(4);
        column_->addWidget(smallLabel(tr2("Top Hubs", "枢纽笔记（链接最多）"), 11, true, this));
        column_->addSpacing(4);
        for (const GraphHubNote& h : stats_.hubs) {
            auto* r = new QHBoxLayout;
            r->setSpacing(6);
            auto* badge = smallLabel(QString::number(h.inLinks + h.outLinks), 10, true, this);
            badge->setAlignment(Qt::AlignCenter);
            badge->setMinimumWidth(22);
            const QColor primary = palette().color(QPalette::Highlight);
            badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; padding: 1px 3px; }")
                                     .arg(withAlpha(primary, 0.15).name(QColor::HexArgb), primary.name()));
            r->addWidget(badge);
            auto* t = smallLabel(QString(), 11, false, this);
            t->setText(QFontMetrics(t->font()).elidedText(h.title, Qt::ElideRight, 160));
            t->setAccessibleName(QStringLiteral("%1: %2").arg(h.title).arg(h.inLinks + h.outLinks));
            r->addWidget(t, 1);
            column_->addLayout(r);
            column_->addSpacing(2);
        }
    }
    // New rows show now, not at the layout's next turn, so the card takes their size at once.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!before.contains(w)) w->show();
    column_->activate();
    adjustSize();
}

void GraphStatsCard::paintEvent(QPaintEvent*) { paintCard(this, 0.95, 10); }

}  // namespace skerrow
