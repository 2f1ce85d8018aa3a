#include "ui/tag_center/widgets/tag_drag_wrapper.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "widgets/qvtag_chip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace skerrow {

const QString TagDragData::kMime = QStringLiteral("application/x-skerrow-tag-id");

QMimeData* TagDragData::toMime() const {
    auto* mime = new QMimeData;
    mime->setData(kMime, tagId.toUtf8());
    return mime;
}

std::optional<TagDragData> TagDragData::fromMime(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kMime)) return std::nullopt;
    const QString id = QString::fromUtf8(mime->data(kMime));
    if (id.isEmpty()) return std::nullopt;
    return TagDragData{id};
}

bool ctrlOrCmd(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
}

namespace {

void showDropMessage(const QPointer<QWidget>& host, const TagDropCallbacks& callbacks, const QString& text, bool error) {
    if (text.isEmpty()) return;
    if (callbacks.showMessage) {
        if (host) callbacks.showMessage(text, error);
        return;
    }
    SignalService::instance().emitSignal(error ? SignalType::error : SignalType::saved, text);
}

}  // namespace

QCoro::Task<TagDropOutcome> handleTagDrop(QWidget* context, std::weak_ptr<VaultSession> session, QString draggedId,
                                          std::optional<QString> targetId, TagDropCallbacks callbacks,
                                          bool appendMode) {
    const std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isOpen()) {
        showDropMessage(QPointer<QWidget>(context), callbacks, errorCodeText(ErrorCode::locked), true);
        co_return TagDropOutcome{};
    }
    co_return co_await handleTagDrop(context, open->tags(), draggedId, targetId, std::move(callbacks), appendMode);
}

QCoro::Task<TagDropOutcome> handleTagDrop(QWidget* context, TagServiceV2& tags, QString draggedId,
                                          std::optional<QString> targetId, TagDropCallbacks callbacks,
                                          bool appendMode) {
    const QPointer<QWidget> host(context);
    const TagDropOutcome out = co_await applyTagDrop(tags, draggedId, targetId, appendMode);
    switch (out.plan.kind) {
    case TagDropKind::draggedMissing:
        co_return out;
    case TagDropKind::alreadyMember:
        showDropMessage(host, callbacks, tagDropMessage(out.plan), false);
        co_return out;
    case TagDropKind::cycle:
    case TagDropKind::targetMissing:
        showDropMessage(host, callbacks, tagDropMessage(out.plan), true);
        co_return out;
    case TagDropKind::madeRoot:
    case TagDropKind::added:
        break;
    }
    if (callbacks.onRefresh) callbacks.onRefresh();
    if (!out.stored) {
        // Refused while writing (the graph changed meanwhile): the parents are as they were.
        showDropMessage(host, callbacks, localized(QStringLiteral("Memberships unchanged: "), QStringLiteral("所属未更改：")) + out.error, true);
        co_return out;
    }
    showDropMessage(host, callbacks, tagDropMessage(out.plan), false);
    co_return out;
}

// Paints the drop target's frame and the dragged row's veil over the view's rows.
class TagDragOverlay : public QWidget {
public:
    TagDragOverlay(TagDragWrapper* owner, QWidget* viewport) : QWidget(viewport), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QRect rowRect(const QString& id) const {
        QAbstractItemView* view = owner_->view_;
        if (!view || id.isEmpty() || !view->model()) return {};
        const std::function<QRect(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QRect {
            for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                const QModelIndex i = view->model()->index(r, 0, parent);
                if (owner_->idAt_(i) == id) {
                    QRect rect = view->visualRect(i);
                    const int last = view->model()->columnCount(parent) - 1;
                    if (last > 0) rect = rect.united(view->visualRect(i.siblingAtColumn(last)));
                    return rect.isValid() ? rect : QRect();
                }
                const QRect below = find(i);
                if (below.isValid()) return below;
            }
            return {};
        };
        return find(QModelIndex());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (const QRect veil = rowRect(owner_->dragging_); veil.isValid()) {
            QColor base = palette().color(QPalette::Base);
            base.setAlphaF(0.6);  // the row shows at 40 %
            p.fillRect(veil, base);
        }
        if (const QRect hover = rowRect(owner_->hovered_); hover.isValid()) {
            const Brightness b = palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
            const QColor c = owner_->service_.getStyle(owner_->hovered_).getPrimaryColor(b);
            QColor fill = c;
            fill.setAlphaF(0.15);
            QPainterPath path;
            path.addRoundedRect(QRectF(hover).adjusted(1, 1, -1, -1), 8, 8);
            p.fillPath(path, fill);
            p.setPen(QPen(c, 2));
            p.drawPath(path);
        }
    }

private:
    TagDragWrapper* owner_;
};

TagDragWrapper::TagDragWrapper(QAbstractItemView* view, const TagServiceV2& service, IdAt idAt, DropAction onDrop)
    : QObject(view), view_(view), service_(service), idAt_(std::move(idAt)), onDrop_(std::move(onDrop)) {
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    view->viewport()->setAcceptDrops(true);
    viewport_ = view->viewport();
    view->viewport()->installEventFilter(this);
    overlay_ = new TagDragOverlay(this, view->viewport());
    overlay_->setGeometry(view->viewport()->rect());
    overlay_->show();
    execDrag = [](QDrag* drag) { drag->exec(Qt::MoveAction); };
}

TagDragWrapper::~TagDragWrapper() = default;

QPixmap TagDragWrapper::dragPixmap(const TagServiceV2& service, const QString& tagId, qreal dpr) {
    const std::optional<TagNode> node = service.getTag(tagId);
    QVTagChip::Options o;
    o.label = node ? node->name : tagId;
    o.style = service.getStyle(tagId);
    QVTagChip chip(o);
    chip.adjustSize();
    const QSize chipSize = chip.sizeHint().expandedTo(QSize(16, 16));
    const QSize size = (QSizeF(chipSize) * 1.05).toSize() + QSize(8, 8);
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPixmap chipPm = chip.grab(QRect(QPoint(0, 0), chipSize));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(0.9);
    p.drawPixmap(QRectF(QPointF(4, 4), QSizeF(chipSize) * 1.05), chipPm, QRectF(chipPm.rect()));
    return pm;
}

QString TagDragWrapper::rowIdAt(QPoint pos) const {
    if (!view_) return {};
    const QModelIndex i = view_->indexAt(pos);
    return i.isValid() ? idAt_(i.siblingAtColumn(0)) : QString();
}

void TagDragWrapper::setHovered(const QString& id) {
    if (hovered_ == id) return;
    hovered_ = id;
    overlay_->update();
}

void TagDragWrapper::startDrag() {
    const QString id = pressId_;
    pressId_.clear();
    // A tag deleted for good since the press is not dragged.
    if (!view_ || id.isEmpty() || !service_.getTag(id)) return;
    auto* drag = new QDrag(view_->viewport());
    drag->setMimeData(TagDragData{id}.toMime());
    const QPixmap pm = dragPixmap(service_, id, view_->devicePixelRatioF());
    drag->setPixmap(pm);
    const QRect row = static_cast<TagDragOverlay*>(overlay_)->rowRect(id);
    const QPoint grab = row.isValid() ? pressPos_ - row.topLeft() : QPoint(8, 8);
    const QSize logical = (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize();
    drag->setHotSpot(QPoint(qBound(0, grab.x(), logical.width() - 1), qBound(0, grab.y(), logical.height() - 1)));
    dragging_ = id;
    overlay_->raise();
    overlay_->update();
    const QPointer<TagDragWrapper> self(this);
    execDrag(drag);
    if (!self) return;
    dragging_.clear();
    setHovered({});
    overRow_.clear();
    overlay_->update();
}

bool TagDragWrapper::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_.isNull() || watched != viewport_.data() || view_.isNull()) return false;
    switch (event->type()) {
    case QEvent::Resize:
        overlay_->setGeometry(view_->viewport()->rect());
        return false;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        const QString id = rowIdAt(e->position().toPoint());
        if (id.isEmpty() || !service_.getTag(id)) return false;
        pressId_ = id;
        pressPos_ = e->position().toPoint();
        press_.start(kPressMs, [this] { startDrag(); });
        return false;
    }
    case QEvent::MouseMove: {
        // Moving away before the press is held long enough is no drag.
        auto* e = static_cast<QMouseEvent*>(event);
        if (press_.isActive() && (e->position().toPoint() - pressPos_).manhattanLength() > QApplication::startDragDistance()) {
            press_.stop();
            pressId_.clear();
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        press_.stop();
        pressId_.clear();
        return false;
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (!TagDragData::fromMime(e->mimeData())) return false;
        e->acceptProposedAction();  // rows decide as the pointer moves over them
        overRow_.clear();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        const std::optional<TagDragData> data = TagDragData::fromMime(e->mimeData());
        if (!data) return false;
        const QString row = rowIdAt(e->position().toPoint());
        if (row != overRow_) {
            // Entering a row: decided on the flag its last drag left.
            overRow_ = row;
            overAccepted_ = !row.isEmpty() && service_.getTag(row) &&
                            tagRowAcceptsDrag(service_.graph(), data->tagId, row, appendFlags_.value(row, false));
        }
        if (!row.isEmpty()) appendFlags_[row] = ctrlOrCmd(e->modifiers());
        if (overAccepted_) {
            e->acceptProposedAction();
            setHovered(row);
        } else {
            e->ignore();
            setHovered({});
        }
        return true;
    }
    case QEvent::DragLeave:
        overRow_.clear();
        setHovered({});
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const std::optional<TagDragData> data = TagDragData::fromMime(e->mimeData());
        const QString row = rowIdAt(e->position().toPoint());
        const bool accepted = data && row == overRow_ && overAccepted_;
        overRow_.clear();
        setHovered({});
        if (!accepted) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        if (onDrop_) onDrop_(data->tagId, row, ctrlOrCmd(e->modifiers()));
        return true;
    }
    default:
        return false;
    }
}

TagRootDropZone::TagRootDropZone(std::function<void(QString tagId)> onDrop, QWidget* parent)
    : QFrame(parent), onDrop_(std::move(onDrop)) {
    setObjectName(QStringLiteral("tagRootDropZone"));
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    auto* glyph = new QLabel(QStringLiteral("⤒"), this);
    row->addWidget(glyph);
    label_ = new QLabel(this);
    QFont f = label_->font();
    f.setPointSize(12);
    label_->setFont(f);
    label_->setWordWrap(true);
    row->addWidget(label_, 1);
    setHovering(false);
}

QString TagRootDropZone::text() const { return label_->text(); }

void TagRootDropZone::setHovering(bool on) {
    hovering_ = on;
    label_->setText(on ? localized(QStringLiteral("Drop to set as root tag"), QStringLiteral("放开设为顶级标签"))
                       : localized(QStringLiteral("Drag to reorder · Ctrl+drag to set membership"),
                                   QStringLiteral("拖拽调整顺序 · Ctrl+拖拽设置所属")));
    setAccessibleName(label_->text());
    // The hint in the theme's hint text (the mid role is a border colour: dark on black).
    setStyleSheet(on ? QStringLiteral("#tagRootDropZone { background: rgba(25,118,210,0.18); border: 2px solid palette(highlight);"
                                      " border-radius: 8px; } #tagRootDropZone QLabel { color: palette(highlight); }")
                     : QStringLiteral("#tagRootDropZone { background: rgba(128,128,128,0.10); border: 1px solid rgba(128,128,128,0.3);"
                                      " border-radius: 8px; } #tagRootDropZone QLabel { color: palette(placeholder-text); }"));
}

void TagRootDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!TagDragData::fromMime(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
}

void TagRootDropZone::dragMoveEvent(QDragMoveEvent* event) {
    if (!TagDragData::fromMime(event->mimeData())) return event->ignore();
    event->acceptProposedAction();
    if (!hovering_) setHovering(true);
}

void TagRootDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    if (hovering_) setHovering(false);
}

void TagRootDropZone::dropEvent(QDropEvent* event) {
    const std::optional<TagDragData> data = TagDragData::fromMime(event->mimeData());
    setHovering(false);
    if (!data) return event->ignore();
    event->acceptProposedAction();
    if (onDrop_) onDrop_(data->tagId);
}

}  // namespace skerrow
