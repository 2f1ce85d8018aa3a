#include "ui/tag_center/views/tag_view_delegate.h"
#include "ui/tag_center/views/tag_views.h"

#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "ui/tag_center/widgets/tag_context_menu.h"
#include "ui/tag_center/widgets/tag_drag_wrapper.h"
#include "widgets/qvtag_chip.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace skerrow::tag_centre {

TagViewBase::TagViewBase(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent)
    : QWidget(parent), service_(service), session_(std::move(session)) {}

QPoint TagViewBase::menuPosition() const { return mapToGlobal(QPoint(width() / 3, height() / 3)); }

void TagViewBase::keyPressEvent(QKeyEvent* event) {
    // The Menu key (or Shift+F10) opens the current row's menu; the rest goes to the page.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        if (const std::optional<QString> tag = currentTag()) {
            openMenu(*tag, menuPosition());
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

namespace {

QCoro::Task<void> runMenu(QPointer<TagViewBase> view, std::weak_ptr<VaultSession> session, QString tagId,
                          QPoint globalPos, std::function<void()> inferenceDetails) {
    TagContextMenuOptions options;
    options.showFilterNotes = true;
    options.showManageTags = false;
    const std::optional<TagContextResult> chosen = co_await showTagContextMenu(view, session, globalPos, tagId, options);
    if (!view || !chosen) co_return;
    if (chosen->action == TagContextAction::viewInferenceDetails) {
        inferenceDetails();
        co_return;
    }
    const TagViewInputs in = view->inputs();
    TagContextCallbacks callbacks;
    callbacks.editStyle = in.onEditStyle;
    callbacks.filterNotes = in.onFilterNotes;
    callbacks.refresh = [view] {
        if (!view) return;
        if (view->inputs().onRefresh) view->inputs().onRefresh();
    };
    callbacks.showMessage = in.onMessage;
    co_await handleTagContextResult(view, session, *chosen, std::move(callbacks));
}

}  // namespace

void TagViewBase::openMenu(const QString& tagId, QPoint globalPos) {
    QPointer<TagViewBase> self(this);
    auto t = runMenu(self, session_, tagId, globalPos, [self] {
        if (self) self->onInferenceDetails();
    });
    Q_UNUSED(t);
}

void TagViewBase::dropTag(const QString& draggedId, const std::optional<QString>& targetId, bool appendMode) {
    QPointer<TagViewBase> self(this);
    TagDropCallbacks cb;
    cb.onRefresh = [self] {
        if (self && self->inputs().onRefresh) self->inputs().onRefresh();
    };
    cb.showMessage = [self](QString text, bool error) {
        if (self && self->inputs().onMessage) self->inputs().onMessage(text, error);
    };
    auto t = handleTagDrop(this, service_, draggedId, targetId, std::move(cb), appendMode);
    Q_UNUSED(t);
}

TagDragWrapper* TagViewBase::makeDraggable(QAbstractItemView* view) {
    return new TagDragWrapper(
        view, service_, [](const QModelIndex& i) { return i.siblingAtColumn(0).data(kTagIdRole).toString(); },
        [this](QString dragged, QString target, bool append) { dropTag(dragged, target, append); });
}

void TagChipDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant colour = index.data(kTagColourRole);
    if (!colour.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QColor c = colour.value<QColor>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = opt.state & QStyle::State_Selected;
    const bool ticked = index.data(kTagTickedRole).toBool();
    if (card_) {
        // A card: a framed surface, tinted when it is the selected or a ticked tag.
        QRectF r = QRectF(opt.rect).adjusted(6, 6, -6, -6);
        QColor fill = opt.palette.color(QPalette::Base);
        if (ticked) fill = opt.palette.color(QPalette::Highlight).lighter(170);
        else if (selected) fill = QColor(c.red(), c.green(), c.blue(), 46);
        painter->setPen(QPen(selected ? c : opt.palette.color(QPalette::Mid), selected ? 2 : 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(r, 12, 12);
        const QRectF inner = r.adjusted(12, 10, -12, -10);
        QFont f = opt.font;
        f.setWeight(QFont::DemiBold);
        painter->setFont(f);
        painter->setPen(c.darker(opt.palette.color(QPalette::Window).lightnessF() < 0.5 ? 60 : 130));
        const QStringList lines = opt.text.split(QLatin1Char('\n'));
        const QFontMetrics fm(f);
        painter->drawText(inner.adjusted(0, 0, ticked ? -24 : 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          fm.elidedText(lines.value(0), Qt::ElideRight, int(inner.width()) - (ticked ? 24 : 0)));
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->drawText(inner.adjusted(0, fm.height() + 8, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                          lines.mid(1).join(QLatin1Char('\n')));
        // The style preview, left to right: the colour, the icon, a glow's flare, the gradient.
        // The create cell has no tag and so no preview.
        QColor frame = opt.palette.color(QPalette::Mid);
        frame.setAlphaF(0.3);
        painter->setBrush(c);
        painter->setPen(QPen(frame, 1));
        if (index.data(kTagIdRole).isValid())
            painter->drawRoundedRect(QRectF(inner.left(), inner.bottom() - 16, 16, 16), 4, 4);
        qreal x = inner.left() + 16 + 6;
        const QRectF slot(0, inner.bottom() - 16, 16, 16);
        if (const QString glyph = index.data(kCardIconRole).toString(); !glyph.isEmpty()) {
            QFont g = index.data(kCardIconFontRole).toBool() ? QFont(tagIconFontFamily()) : opt.font;
            g.setPixelSize(14);
            painter->setFont(g);
            painter->setPen(opt.palette.color(QPalette::PlaceholderText));
            painter->drawText(slot.translated(x, 0), Qt::AlignCenter, glyph);
            x += 16 + 6;
        }
        if (index.data(kCardGlowRole).toBool()) {
            QFont g = opt.font;
            g.setPixelSize(14);
            painter->setFont(g);
            painter->setPen(c);
            painter->drawText(slot.translated(x, 0), Qt::AlignCenter, QStringLiteral("✦"));
            x += 16 + 6;
        }
        if (const QVariant gradient = index.data(kCardGradientRole); gradient.isValid()) {
            painter->save();
            painter->translate(x, inner.bottom() - 14);
            painter->setPen(Qt::NoPen);
            painter->setBrush(gradient.value<QBrush>());
            painter->drawRoundedRect(QRectF(0, 0, 24, 12), 2, 2);
            painter->restore();
        }
        painter->setFont(opt.font);
        painter->setPen(Qt::NoPen);
        if (ticked) {
            painter->setBrush(opt.palette.color(QPalette::Highlight));
            painter->drawEllipse(QRectF(inner.right() - 20, inner.top(), 20, 20));
            painter->setPen(QPen(opt.palette.color(QPalette::HighlightedText), 2));
            painter->drawText(QRectF(inner.right() - 20, inner.top(), 20, 20), Qt::AlignCenter, QStringLiteral("✓"));
        }
        painter->restore();
        return;
    }
    // A row: its background, then the tag as a pill in its colour.
    if (selected) painter->fillRect(opt.rect, QColor(c.red(), c.green(), c.blue(), 40));
    if (opt.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(opt.palette.color(QPalette::Highlight), 1, Qt::DotLine));
        painter->drawRect(QRectF(opt.rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->setFont(opt.font);
    const QFontMetricsF fm(painter->font());
    const qreal available = std::max<qreal>(20, opt.rect.width() - 28);
    const QString text = fm.horizontalAdvance(opt.text) > available
                             ? fm.elidedText(opt.text, Qt::ElideRight, available)
                             : opt.text;
    const qreal textWidth = fm.horizontalAdvance(text);
    const QRectF pill(opt.rect.left() + 4, opt.rect.center().y() - fm.height() / 2.0 - 3, textWidth + 20,
                      fm.height() + 6);
    painter->setPen(QPen(c, 1));
    painter->setBrush(QColor(c.red(), c.green(), c.blue(), 38));
    painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->drawText(QPointF(pill.left() + 10, pill.top() + 3 + fm.ascent()), text);
    painter->restore();
}

QSize TagChipDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (card_) return QSize(220, 132);  // the grid's cell less its spacing
    QFont f = option.font;
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid()) f = font.value<QFont>();
    const QFontMetrics fm(f);
    return QSize(std::max(s.width(), fm.horizontalAdvance(index.data().toString()) + 32),
                 std::max(s.height(), fm.height() + 14));
}

}  // namespace skerrow::tag_centre
