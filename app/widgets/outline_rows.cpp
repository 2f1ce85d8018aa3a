#include "widgets/outline_rows.h"

#include "config/s.h"
#include "utils/color_utils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString headingName(const OutlineRowInfo& r) {
    const QString shown =
        r.text.isEmpty() ? localized(QStringLiteral("(empty heading)"), QStringLiteral("（空标题）")) : r.text;
    return localized(QStringLiteral("Heading %1: %2"), QStringLiteral("标题 %1：%2")).arg(r.level).arg(shown);
}

QString rowDescription(const OutlineRowInfo& r) {
    QStringList parts;
    if (r.active) parts << localized(QStringLiteral("Current heading"), QStringLiteral("当前标题"));
    if (r.hasChildren)
        parts << (r.collapsed ? localized(QStringLiteral("Collapsed"), QStringLiteral("已折叠"))
                              : localized(QStringLiteral("Expanded"), QStringLiteral("已展开")));
    return parts.join(QStringLiteral(", "));
}

}  // namespace

void OutlineRowsModel::setRows(const std::vector<markdown::FlatRow>& rows, std::optional<int> active,
                               const QSet<int>& collapsed) {
    std::vector<OutlineRowInfo> next;
    next.reserve(rows.size());
    for (const markdown::FlatRow& row : rows) {
        OutlineRowInfo r;
        r.offset = row.node->item.offset;
        r.level = row.node->item.level;
        r.depth = row.depth;
        r.text = row.node->item.text;
        r.active = active && *active == r.offset;
        r.hasChildren = row.hasChildren();
        r.collapsed = collapsed.contains(r.offset);
        next.push_back(std::move(r));
    }
    if (next == rows_) return;
    // Only the marks moved (the active heading, a fold of a row kept): redrawn in place.
    if (next.size() == rows_.size()) {
        bool sameRows = true;
        for (std::size_t i = 0; i < next.size() && sameRows; ++i)
            sameRows = next[i].offset == rows_[i].offset && next[i].text == rows_[i].text;
        if (sameRows) {
            rows_ = std::move(next);
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
            return;
        }
    }
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
}

int OutlineRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant OutlineRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const OutlineRowInfo& r = rows_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return r.text;
        case Qt::AccessibleTextRole:
            return headingName(r);
        case Qt::AccessibleDescriptionRole:
            return rowDescription(r);
        case RowRole:
            return index.row();
        default:
            return {};
    }
}

QRect OutlineRowDelegate::arrowRect(const QRect& row, int depth, int indentStep) {
    return {row.left() + 3 + depth * indentStep + 8, row.top() + (row.height() - 20) / 2, 20, 20};
}

QColor OutlineRowDelegate::levelColor(int level, bool dark) {
    static constexpr QRgb kLight[] = {0xFF1E88E5, 0xFF00897B, 0xFFF57C00, 0xFF8E24AA, 0xFFD81B60, 0xFF0097A7};
    static constexpr QRgb kDark[] = {0xFF64B5F6, 0xFF4DB6AC, 0xFFFFB74D, 0xFFBA68C8, 0xFFF06292, 0xFF4DD0E1};
    const int i = std::clamp(level - 1, 0, 5);
    return QColor::fromRgba(dark ? kDark[i] : kLight[i]);
}

namespace {
void drawChevron(QPainter* p, const QRect& box, double folded, const QColor& color);
}

QSize OutlineRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

void OutlineRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const OutlineRowsModel*>(index.model());
    if (!model || index.row() >= int(model->rows().size())) return;
    const OutlineRowInfo& row = model->rows()[std::size_t(index.row())];
    if (tab_) {
        paintTabRow(p, option, row);
        return;
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    paintRowBack(p, option, row, 0.10, 0.05, 16);
    const QRect arrow = arrowRect(option.rect, row.depth);
    if (row.hasChildren) drawChevron(p, arrow, foldOf(row), withOpacity(text_, 0.6));
    static const double opacity[] = {0.95, 0.85, 0.7, 0.6};
    static const QFont::Weight weight[] = {QFont::Bold, QFont::DemiBold, QFont::Medium, QFont::Normal};
    const int band = std::clamp(row.level - 1, 0, 3);
    QFont f = option.font;
    f.setPixelSize(13);
    f.setWeight(row.active ? QFont::DemiBold : weight[band]);
    p->setFont(f);
    p->setPen(row.active ? accent_ : withOpacity(text_, opacity[band]));
    const double x = arrow.right() + 1 + 2;
    const QRectF textBox(x, r.top(), r.right() - x - 12, r.height());
    p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(f).elidedText(row.text, Qt::ElideRight, textBox.width()));
    p->restore();
}


namespace {

// Down while open, a quarter turn back (pointing right) while folded: folded 0..1 between.
void drawChevron(QPainter* p, const QRect& box, double folded, const QColor& color) {
    p->save();
    p->translate(QRectF(box).center());
    p->rotate(-90.0 * std::clamp(folded, 0.0, 1.0));
    QPainterPath chevron;
    chevron.moveTo(-4, -2);
    chevron.lineTo(0, 2);
    chevron.lineTo(4, -2);
    p->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(chevron);
    p->restore();
}

// A font of a size in logical pixels that may be fractional (12.5 px).
QFont pixelFont(QFont f, double px, const QPaintDevice* device) {
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96.0;
    f.setPointSizeF(px * 72.0 / dpi);
    return f;
}

}  // namespace

double OutlineRowDelegate::tintOf(const OutlineRowInfo& row) const {
    return motion_ ? motion_->tint.value(row.offset, Clock::current().nowMs(), row.active ? 1 : 0) : (row.active ? 1 : 0);
}

double OutlineRowDelegate::markerOf(const OutlineRowInfo& row) const {
    return motion_ ? motion_->marker.value(row.offset, Clock::current().nowMs(), row.active ? 1 : 0) : (row.active ? 1 : 0);
}

double OutlineRowDelegate::foldOf(const OutlineRowInfo& row) const {
    return motion_ ? motion_->fold.value(row.offset, Clock::current().nowMs(), row.collapsed ? 1 : 0) : (row.collapsed ? 1 : 0);
}

// The row's tint (active or hovered), its focus frame and the active row's marker; the tint
// and the marker fade in and out as the active heading moves.
void OutlineRowDelegate::paintRowBack(QPainter* p, const QStyleOptionViewItem& option, const OutlineRowInfo& row,
                                      double activeTint, double hoverTint, double markerHeight) const {
    const QRectF r = option.rect;
    const double tint = tintOf(row), marked = markerOf(row);
    if (!row.active && (option.state & QStyle::State_MouseOver)) p->fillRect(r, withOpacity(text_, hoverTint * (1 - tint)));
    if (tint > 0) p->fillRect(r, withOpacity(accent_, activeTint * tint));
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        p->setPen(QPen(withOpacity(accent_, 0.6), 1));
        p->drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (marked > 0) {
        QPainterPath marker;
        const QRectF m(r.left(), r.top() + (r.height() - markerHeight) / 2, 3, markerHeight);
        marker.addRoundedRect(m.adjusted(-2, 0, 0, 0), 1.5, 1.5);
        p->fillPath(marker, withOpacity(accent_, accent_.alphaF() * marked));
    }
}

void OutlineRowDelegate::paintTabRow(QPainter* p, const QStyleOptionViewItem& option, const OutlineRowInfo& row) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    // White text is dark paper.
    const bool dark = text_.lightnessF() > 0.5;
    paintRowBack(p, option, row, 0.08, 0.04, 18);
    // One guide line per depth step, 8 px into the indent, then every 15 px.
    const double indentLeft = r.left() + 3;
    QColor guide = text_;
    guide.setAlpha(20);
    for (int i = 0; i < row.depth; ++i)
        p->fillRect(QRectF(indentLeft + 8 + i * 16, r.top() + (r.height() - 18) / 2, 1, 18), guide);
    const QRect arrow = arrowRect(option.rect, row.depth, kTabIndentStep);
    if (row.hasChildren) drawChevron(p, arrow, foldOf(row), withOpacity(text_, 0.5));
    double x = arrow.right() + 1 + 2;
    const QColor level = levelColor(row.level, dark);
    QFont bf = pixelFont(option.font, 9, p->device());
    bf.setWeight(QFont::DemiBold);
    p->setFont(bf);
    const QString badge = QStringLiteral("H%1").arg(row.level);
    const QRectF b(x, r.top() + (r.height() - 14) / 2, QFontMetricsF(bf).horizontalAdvance(badge) + 8, 14);
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(level, dark ? 0.25 : 0.12));
    p->drawRoundedRect(b, 3, 3);
    p->setPen(level);
    p->drawText(b, Qt::AlignCenter, badge);
    x = b.right() + 6;
    static const double px[] = {14, 13, 12.5, 12};
    QFont f = pixelFont(option.font, px[std::clamp(row.level - 1, 0, 3)], p->device());
    f.setWeight(row.active ? QFont::DemiBold : row.level <= 2 ? QFont::Medium : QFont::Normal);
    p->setFont(f);
    p->setPen(row.active ? accent_ : withOpacity(text_, 0.85));
    const QRectF textBox(x, r.top(), std::max(0.0, r.right() - x - 8), r.height());
    p->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetricsF(f).elidedText(row.text, Qt::ElideRight, textBox.width()));
    p->restore();
}

namespace {
// The flat, transparent list both outline views are: rows tapped, never edited.
void lookLikeRows(QListView& v) {
    v.setMouseTracking(true);  // the hover tint
    v.setFrameShape(QFrame::NoFrame);
    v.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v.setSelectionMode(QAbstractItemView::SingleSelection);
    v.setEditTriggers(QAbstractItemView::NoEditTriggers);
    v.setFocusPolicy(Qt::TabFocus);
    v.setCursor(Qt::PointingHandCursor);
    v.setAutoFillBackground(false);
    v.viewport()->setAutoFillBackground(false);
    v.setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
}
}  // namespace

OutlineRowsView::OutlineRowsView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("outlineRows"));
    model_ = new OutlineRowsModel(this);
    delegate_ = new OutlineRowDelegate(Qt::black, Qt::blue, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    lookLikeRows(*this);
    setAccessibleName(localized(QStringLiteral("Outline"), QStringLiteral("大纲")));
    delegate_->setMotion(&motion_);
    connect(model_, &QAbstractItemModel::modelReset, this, &OutlineRowsView::followRows);
    connect(model_, &QAbstractItemModel::dataChanged, this, &OutlineRowsView::followRows);
}

void OutlineRowsView::followRows() {
    std::optional<int> active;
    QSet<int> folded;
    for (const OutlineRowInfo& r : model_->rows()) {
        if (r.active) active = r.offset;
        if (r.collapsed && r.hasChildren) folded.insert(r.offset);
    }
    // The first rows show as they are.
    const bool first = !seen_;
    seen_ = true;
    const qint64 now = Clock::current().nowMs();
    bool moved = false;
    if (!first && active != lastActive_) {
        for (const std::optional<int>& key : {lastActive_, active}) {
            if (!key) continue;
            const double to = key == active ? 1 : 0;
            motion_.tint.moveTo(*key, to, OutlineMotion::kTintMs, now);
            motion_.marker.moveTo(*key, to, OutlineMotion::kMarkerMs, now);
            moved = true;
        }
    }
    if (!first) {
        for (const int key : folded) {
            if (lastFolded_.contains(key)) continue;
            motion_.fold.moveTo(key, 1, OutlineMotion::kChevronMs, now);
            moved = true;
        }
        for (const int key : std::as_const(lastFolded_)) {
            if (folded.contains(key)) continue;
            motion_.fold.moveTo(key, 0, OutlineMotion::kChevronMs, now);
            moved = true;
        }
    }
    lastActive_ = active;
    lastFolded_ = std::move(folded);
    if (moved && !frames_.isActive()) frames_.startPeriodic(16, [this] { frame(); });
}

void OutlineRowsView::frame() {
    const qint64 now = Clock::current().nowMs();
    viewport()->update();
    if (motion_.tint.running(now) || motion_.marker.running(now) || motion_.fold.running(now)) return;
    motion_.tint.forgetEnded(now);
    motion_.marker.forgetEnded(now);
    motion_.fold.forgetEnded(now);
    frames_.stop();
}

void RowMotion::moveTo(int key, double target, qint64 durationMs, qint64 nowMs) {
    const double from = value(key, nowMs, 1 - target);
    moves_[key] = Move{from, target, nowMs, std::max<qint64>(1, durationMs)};
}

double RowMotion::value(int key, qint64 nowMs, double settled) const {
    const auto it = moves_.constFind(key);
    if (it == moves_.cend()) return settled;
    const Move& m = *it;
    const double t = std::clamp(double(nowMs - m.startMs) / double(m.durationMs), 0.0, 1.0);
    return m.from + (m.to - m.from) * t;
}

bool RowMotion::running(qint64 nowMs) const {
    for (const Move& m : moves_)
        if (nowMs < m.startMs + m.durationMs) return true;
    return false;
}

void RowMotion::forgetEnded(qint64 nowMs) {
    for (auto it = moves_.begin(); it != moves_.end();)
        it = nowMs >= it->startMs + it->durationMs ? moves_.erase(it) : std::next(it);
}

void OutlineRowsView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) return;
    const OutlineRowInfo row = model_->rows()[std::size_t(at.row())];
    if (row.hasChildren && OutlineRowDelegate::arrowRect(visualRect(at), row.depth, delegate_->indentStep()).contains(event->position().toPoint()))
        emit foldToggled(row.offset);
    else
        emit headingTapped(row.offset);
}

void OutlineRowsView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex at = currentIndex();
    if (at.isValid() && at.row() < int(model_->rows().size())) {
        const OutlineRowInfo row = model_->rows()[std::size_t(at.row())];
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                emit headingTapped(row.offset);
                return;
            case Qt::Key_Left:
                if (row.hasChildren && !row.collapsed) emit foldToggled(row.offset);
                return;
            case Qt::Key_Right:
                if (row.hasChildren && row.collapsed) emit foldToggled(row.offset);
                return;
            default:
                break;
        }
    }
    QListView::keyPressEvent(event);
}

// ---- to-do items ------------------------------------------------------------------------------

void OutlineTaskRowsModel::setTasks(std::vector<markdown::OutlineTaskItem> tasks) {
    if (tasks == tasks_) return;
    beginResetModel();
    tasks_ = std::move(tasks);
    endResetModel();
}

int OutlineTaskRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(tasks_.size()); }

QVariant OutlineTaskRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(tasks_.size())) return {};
    const markdown::OutlineTaskItem& t = tasks_[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return t.text;
        case Qt::AccessibleDescriptionRole:
            return t.done ? localized(QStringLiteral("Done"), QStringLiteral("已完成"))
                          : localized(QStringLiteral("Open"), QStringLiteral("未完成"));
        default:
            return {};
    }
}

QFont OutlineTaskDelegate::textFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kTextPx);
    return f;
}

QStringList OutlineTaskDelegate::taskLines(const QString& text, const QFont& font, qreal width) {
    QStringList out;
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0) return {flat};
    QTextLayout layout(flat, font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.size() == 1) {
            // The second line takes the rest, cut where it no longer fits.
            out << QFontMetricsF(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty()) out << QString();
    return out;
}

qreal OutlineTaskDelegate::textWidth(int indent) const {
    const int viewWidth = view_ ? view_->viewport()->width() : 240;
    return std::max(40, viewWidth - indentPx(indent) - 16 - 8 - 10);
}

QSize OutlineTaskDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const OutlineTaskRowsModel*>(index.model());
    if (!model || index.row() >= int(model->tasks().size())) return {200, 32};
    const markdown::OutlineTaskItem& t = model->tasks()[std::size_t(index.row())];
    const QFont f = textFont(option.font);
    const int lines = int(taskLines(t.text, f, textWidth(t.indent)).size());
    const int lineHeight = int(std::ceil(kTextPx * 1.3));
    return {200, std::max(32, 12 + lines * lineHeight)};
}

void OutlineTaskDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const OutlineTaskRowsModel*>(index.model());
    if (!model || index.row() >= int(model->tasks().size())) return;
    const markdown::OutlineTaskItem& t = model->tasks()[std::size_t(index.row())];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (option.state & QStyle::State_MouseOver) p->fillRect(r, withOpacity(text_, 0.04));
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        p->setPen(QPen(withOpacity(text_, 0.4), 1));
        p->drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const int lineHeight = int(std::ceil(kTextPx * 1.3));
    // The checkbox sits on the first line.
    const QRectF box(r.left() + indentPx(t.indent), r.top() + 6 + (lineHeight - 14) / 2.0, 14, 14);
    const QColor green = dark_ ? QColor(0x81, 0xC7, 0x84) : QColor(0x43, 0xA0, 0x47);
    if (t.done) {
        p->setPen(Qt::NoPen);
        p->setBrush(green);
        p->drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        tick.moveTo(box.left() + 3.5, box.center().y());
        tick.lineTo(box.left() + 6, box.bottom() - 4);
        tick.lineTo(box.right() - 3, box.top() + 4);
        p->setPen(QPen(dark_ ? QColor(0x20, 0x20, 0x20) : Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else {
        p->setPen(QPen(withOpacity(text_, 0.3), 1.4));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 3, 3);
    }
    QFont f = textFont(option.font);
    f.setStrikeOut(t.done);
    p->setFont(f);
    p->setPen(withOpacity(text_, t.done ? 0.4 : 0.85));
    const double x = box.right() + 8;
    const qreal width = textWidth(t.indent);
    double y = r.top() + 6;
    for (const QString& line : taskLines(t.text, textFont(option.font), width)) {
        p->drawText(QRectF(x, y, width, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += lineHeight;
    }
    p->restore();
}

OutlineTaskRowsView::OutlineTaskRowsView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("outlineTaskRows"));
    model_ = new OutlineTaskRowsModel(this);
    delegate_ = new OutlineTaskDelegate(Qt::black, false, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setResizeMode(QListView::Adjust);  // a narrower tab wraps the texts again
    lookLikeRows(*this);
    setAccessibleName(localized(QStringLiteral("Tasks"), QStringLiteral("任务")));
}

void OutlineTaskRowsView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.row() < int(model_->tasks().size())) emit taskTapped(model_->tasks()[std::size_t(at.row())].text);
}

void OutlineTaskRowsView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex at = currentIndex();
    if (at.isValid() && at.row() < int(model_->tasks().size()) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit taskTapped(model_->tasks()[std::size_t(at.row())].text);
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace skerrow
