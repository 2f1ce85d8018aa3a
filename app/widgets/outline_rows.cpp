#include "widgets/outline_rows.h"

#include "config/s.h"
#include "utils/color_utils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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

QRect OutlineRowDelegate::arrowRect(const QRect& row, int depth) {
    return {row.left() + 3 + depth * kIndentStep + 8, row.top() + (row.height() - 20) / 2, 20, 20};
}

QSize OutlineRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

void OutlineRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const OutlineRowsModel*>(index.model());
    if (!model || index.row() >= int(model->rows().size())) return;
    const OutlineRowInfo& row = model->rows()[std::size_t(index.row())];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (row.active) p->fillRect(r, withOpacity(accent_, 0.10));
    else if (option.state & QStyle::State_MouseOver) p->fillRect(r, withOpacity(text_, 0.05));
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
        p->setPen(QPen(withOpacity(accent_, 0.6), 1));
        p->drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (row.active) {
        QPainterPath marker;
        const QRectF m(r.left(), r.top() + (r.height() - 16) / 2, 3, 16);
        marker.addRoundedRect(m.adjusted(-2, 0, 0, 0), 1.5, 1.5);
        p->fillPath(marker, accent_);
    }
    const QRect arrow = arrowRect(option.rect, row.depth);
    if (row.hasChildren) {
        // A small chevron: right while folded, down while open.
        const QPointF c = QRectF(arrow).center();
        QPainterPath chevron;
        if (row.collapsed) {
            chevron.moveTo(c + QPointF(-2, -4));
            chevron.lineTo(c + QPointF(2, 0));
            chevron.lineTo(c + QPointF(-2, 4));
        } else {
            chevron.moveTo(c + QPointF(-4, -2));
            chevron.lineTo(c + QPointF(0, 2));
            chevron.lineTo(c + QPointF(4, -2));
        }
        p->setPen(QPen(withOpacity(text_, 0.6), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(chevron);
    }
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

OutlineRowsView::OutlineRowsView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("outlineRows"));
    model_ = new OutlineRowsModel(this);
    delegate_ = new OutlineRowDelegate(Qt::black, Qt::blue, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setMouseTracking(true);  // the hover tint
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;}"));
    setAccessibleName(localized(QStringLiteral("Outline"), QStringLiteral("大纲")));
}

void OutlineRowsView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) return;
    const OutlineRowInfo row = model_->rows()[std::size_t(at.row())];
    if (row.hasChildren && OutlineRowDelegate::arrowRect(visualRect(at), row.depth).contains(event->position().toPoint()))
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

}  // namespace skerrow
