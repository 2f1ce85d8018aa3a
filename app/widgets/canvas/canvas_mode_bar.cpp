#include "widgets/canvas/canvas_mode_bar.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"
#include "widgets/common/hover_tooltip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

constexpr int kTooltipDelayMs = 400;

// A control may be rebuilt away from inside its own click: it goes later, unseen.
void retire(QWidget* w) {
    w->hide();
    w->deleteLater();
}

class Separator : public QWidget {
public:
    Separator(QColor ink, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedSize(9, CanvasModeBar::kRowHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(4, 10, 1, height() - 20), withOpacity(ink_, 0.12));
    }

private:
    QColor ink_;
};

// The glyphs the board's icon set lacks: the rounded undo and redo arrows, the plus and the
// three dots.
void paintGlyph(QPainter& p, const QString& name, const QRectF& box, const QColor& color, bool deselect) {
    QPen pen(color, std::max(1.4, box.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double l = box.left(), t = box.top(), w = box.width(), h = box.height();
    auto line = [&](double x1, double y1, double x2, double y2) {
        p.drawLine(QPointF(l + w * x1, t + h * y1), QPointF(l + w * x2, t + h * y2));
    };
    if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        const bool undo = name == QLatin1String("undo");
        QPainterPath path;
        if (undo) {
            path.moveTo(l + w * 0.2, t + h * 0.4);
            path.lineTo(l + w * 0.6, t + h * 0.4);
            path.cubicTo(l + w * 1.0, t + h * 0.4, l + w * 1.0, t + h * 0.85, l + w * 0.6, t + h * 0.85);
            path.lineTo(l + w * 0.35, t + h * 0.85);
            p.drawPath(path);
            line(0.2, 0.4, 0.38, 0.22);
            line(0.2, 0.4, 0.38, 0.58);
        } else {
            path.moveTo(l + w * 0.8, t + h * 0.4);
            path.lineTo(l + w * 0.4, t + h * 0.4);
            path.cubicTo(l, t + h * 0.4, l, t + h * 0.85, l + w * 0.4, t + h * 0.85);
            path.lineTo(l + w * 0.65, t + h * 0.85);
            p.drawPath(path);
            line(0.8, 0.4, 0.62, 0.22);
            line(0.8, 0.4, 0.62, 0.58);
        }
    } else if (name == QLatin1String("addNode")) {
        line(0.5, 0.15, 0.5, 0.85);
        line(0.15, 0.5, 0.85, 0.5);
    } else if (name == QLatin1String("more")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double x : {0.2, 0.5, 0.8}) p.drawEllipse(QPointF(l + w * x, t + h * 0.5), w * 0.08, w * 0.08);
    } else if (name == QLatin1String("selectAll")) {
        // A dashed frame (select all) or a crossed one (deselect all).
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawRect(box.adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1));
        pen.setStyle(Qt::SolidLine);
        p.setPen(pen);
        if (deselect) {
            line(0.32, 0.32, 0.68, 0.68);
            line(0.68, 0.32, 0.32, 0.68);
        } else {
            p.drawRect(box.adjusted(w * 0.32, h * 0.32, -w * 0.32, -h * 0.32));
        }
    }
}

std::optional<CanvasIcon> iconFor(const QString& name) {
    if (name == QLatin1String("copy")) return CanvasIcon::copy;
    if (name == QLatin1String("delete")) return CanvasIcon::deleteBin;
    if (name == QLatin1String("fitToView")) return CanvasIcon::fitScreen;
    if (name == QLatin1String("autoLayout")) return CanvasIcon::mosaic;
    if (name == QLatin1String("align")) return CanvasIcon::alignLeft;
    if (name == QLatin1String("done")) return CanvasIcon::check;
    return std::nullopt;
}

}  // namespace

QList<CanvasModeBarEntry> canvasModeBarEntries(const CanvasModeBarInputs& in) {
    QList<CanvasModeBarEntry> out;
    const CanvasModeBarEntry separator{QStringLiteral("separator"), QString(), true, false};
    const bool none = in.selectedCount < 1;
    out << CanvasModeBarEntry{QStringLiteral("selectAll"), none ? tr2("Select all", "全选") : tr2("Deselect all", "取消选择"),
                              in.nodeCount > 0, !none};
    out << CanvasModeBarEntry{QStringLiteral("copy"), tr2("Copy", "复制"), in.selectedCount > 0};
    out << CanvasModeBarEntry{QStringLiteral("delete"), tr2("Delete", "删除"), in.selectedCount > 0};
    out << separator;
    out << CanvasModeBarEntry{QStringLiteral("undo"), tr2("Undo", "撤销"), in.canUndo};
    out << CanvasModeBarEntry{QStringLiteral("redo"), tr2("Redo", "重做"), in.canRedo};
    out << separator;
    out << CanvasModeBarEntry{QStringLiteral("fitToView"), tr2("Fit to view", "适应视图"), in.nodeCount > 0};
    if (in.density == CanvasBarDensity::full && (in.onAddNode || in.onAutoLayout || in.onAlign)) {
        out << separator;
        if (in.onAddNode) out << CanvasModeBarEntry{QStringLiteral("addNode"), tr2("Add node", "添加节点"), true};
        if (in.onAutoLayout)
            out << CanvasModeBarEntry{QStringLiteral("autoLayout"), tr2("Auto layout", "自动布局"), in.nodeCount > 0};
        if (in.onAlign) out << CanvasModeBarEntry{QStringLiteral("align"), tr2("Align", "对齐"), in.selectedCount > 1};
    }
    out << separator;
    out << CanvasModeBarEntry{QStringLiteral("more"), tr2("More", "更多"), true};
    return out;
}

CanvasModeBarButton::CanvasModeBarButton(QString name, QString label, QColor color, bool done, QWidget* parent)
    : QAbstractButton(parent), name_(std::move(name)), color_(color), done_(done) {
    setObjectName(QStringLiteral("canvasModeBar.") + name_);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void CanvasModeBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (done_) {
        // A 40 x 32 pill with 4 units of room on each side.
        const QRectF pill(4, (r.height() - 32) / 2, 40, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color_, isDown() ? 0.18 : 0.1));
        p.drawRoundedRect(pill, 16, 16);
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(color_, 0.5), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        }
        paintCanvasIcon(p, CanvasIcon::check, QRectF(pill.center() - QPointF(10, 10), QSizeF(20, 20)), withOpacity(color_, 0.9));
        return;
    }
    if (isEnabled() && (underMouse() || hasFocus() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color_, isDown() ? 0.14 : 0.08));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 18, 18);
    }
    const QColor ink = withOpacity(color_, isEnabled() ? 0.75 : 0.28);
    const QRectF box(r.center() - QPointF(10, 10), QSizeF(20, 20));
    if (auto icon = iconFor(name_))
        paintCanvasIcon(p, *icon, box, ink);
    else
        paintGlyph(p, name_, box, ink, deselect_);
}

CanvasModeBar::CanvasModeBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvasModeBar"));
    setAccessibleName(tr2("Whiteboard toolbar", "白板工具栏"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->setFixedHeight(kRowHeight);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    row->addWidget(scroll_, 1);
    rebuild();
}

QSize CanvasModeBar::sizeHint() const { return {360, kRowHeight + in_.bottomPadding}; }

void CanvasModeBar::setInputs(CanvasModeBarInputs inputs) {
    in_ = std::move(inputs);
    QString key = QStringLiteral("%1|%2|%3|%4|").arg(in_.backgroundColor.name(QColor::HexArgb), in_.inkColor.name(QColor::HexArgb))
                      .arg(in_.bottomPadding).arg(int(in_.density));
    for (const CanvasModeBarEntry& e : canvasModeBarEntries(in_)) key += e.name + e.label + (e.enabled ? u'1' : u'0');
    if (key == key_) return;
    key_ = key;
    rebuild();
}

void CanvasModeBar::rebuild() {
    // Keeps the strip's scroll position across rebuilds (a selection made with the bar scrolled).
    const int scrolled = scroll_->horizontalScrollBar()->value();
    if (strip_) retire(scroll_->takeWidget());
    if (done_) {
        QWidget* tip = done_->parentWidget() != this ? done_->parentWidget() : done_;
        layout()->removeWidget(tip);
        retire(tip);
    }
    setFixedHeight(kRowHeight + in_.bottomPadding);
    static_cast<QHBoxLayout*>(layout())->setContentsMargins(4, 0, 4, in_.bottomPadding);
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(0);
    for (const CanvasModeBarEntry& e : canvasModeBarEntries(in_)) {
        if (e.name == QLatin1String("separator")) {
            stripRow_->addWidget(new Separator(in_.inkColor, strip_));
            continue;
        }
        auto* b = new CanvasModeBarButton(e.name, e.label, in_.inkColor, false, strip_);
        b->setDeselect(e.deselect);
        b->setEnabled(e.enabled);
        auto* tip = new HoverTooltip(e.label, b, kTooltipDelayMs, strip_);
        const QString name = e.name;
        connect(b, &QAbstractButton::clicked, this, [this, name] { run(name); });
        stripRow_->addWidget(tip);
    }
    strip_->adjustSize();
    scroll_->setWidget(strip_);
    scroll_->horizontalScrollBar()->setValue(scrolled);
    done_ = new CanvasModeBarButton(QStringLiteral("done"), tr2("Done", "完成"), in_.inkColor, true, this);
    auto* doneTip = new HoverTooltip(tr2("Done", "完成"), done_, kTooltipDelayMs, this);
    connect(done_, &QAbstractButton::clicked, this, [this] { run(QStringLiteral("done")); });
    layout()->addWidget(doneTip);
    update();
}

void CanvasModeBar::run(const QString& name) {
    const CanvasModeBarInputs& in = in_;
    std::function<void()> action;
    if (name == QLatin1String("selectAll")) action = in.onToggleSelectAll;
    else if (name == QLatin1String("copy")) action = in.onCopy;
    else if (name == QLatin1String("delete")) action = in.onDelete;
    else if (name == QLatin1String("undo")) action = in.onUndo;
    else if (name == QLatin1String("redo")) action = in.onRedo;
    else if (name == QLatin1String("fitToView")) action = in.onFitToView;
    else if (name == QLatin1String("addNode")) action = in.onAddNode;
    else if (name == QLatin1String("autoLayout")) action = in.onAutoLayout;
    else if (name == QLatin1String("align")) action = in.onAlign;
    else if (name == QLatin1String("more")) action = in.onMore;
    else if (name == QLatin1String("done")) action = in.onDone;
    if (action) action();
}

CanvasModeBarButton* CanvasModeBar::button(const QString& name) const {
    if (name == QLatin1String("done")) return done_;
    if (!strip_) return nullptr;
    for (CanvasModeBarButton* b : strip_->findChildren<CanvasModeBarButton*>())
        if (b->name() == name) return b;
    return nullptr;
}

QStringList CanvasModeBar::shownNames() const {
    QStringList out;
    for (const CanvasModeBarEntry& e : canvasModeBarEntries(in_)) out << e.name;
    return out;
}

void CanvasModeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), in_.backgroundColor);
    p.fillRect(QRectF(0, 0, width(), 0.5), withOpacity(in_.inkColor, 0.08));
}

QString canvasCountChipTooltip(int nodes, int edges) {
    return QStringLiteral("%1 nodes \u00b7 %2 edges").arg(nodes).arg(edges);
}

CanvasCountChip::CanvasCountChip(int nodes, int edges, QColor color, QWidget* parent)
    : QWidget(parent), nodes_(nodes), edges_(edges), color_(color) {
    setFixedSize(36, 32);
    setAccessibleName(canvasCountChipTooltip(nodes, edges));
}

void CanvasCountChip::setCounts(int nodes, int edges) {
    if (nodes == nodes_ && edges == edges_) return;
    nodes_ = nodes;
    edges_ = edges;
    setAccessibleName(canvasCountChipTooltip(nodes, edges));
    update();
}

void CanvasCountChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(withOpacity(color_, 0.55));
    const double line = 11;  // 10 at line height 1.1
    const double top = (height() - 2 * line) / 2;
    p.drawText(QRectF(0, top, width(), line), Qt::AlignCenter, QString::number(nodes_));
    p.drawText(QRectF(0, top + line, width(), line), Qt::AlignCenter, QString::number(edges_));
}

}  // namespace skerrow
