#include "widgets/decoration_layer.h"

#include "config/s.h"
#include "core/decoration/decoration_export.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QSet>
#include <cmath>

namespace skerrow {

namespace {

class DecorationItem final : public QLabel {
public:
    DecorationItem(DecorationLayer& layer, const QString& id, QWidget* parent) : QLabel(parent), layer_(layer), id_(id) {
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::OpenHandCursor);
        setAlignment(Qt::AlignCenter);
    }

    // Drawn by the decoration's own painters, as in every export.
    void showDecoration(const Decoration& d, const QString& paperHex) {
        visual_.emplace(buildDecorationVisualForExport(d, paperHex));
        const QSizeF size = visual_->size();
        setFixedSize(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!visual_) return;
        QPainter p(this);
        visual_->paint(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QLabel::mousePressEvent(e);
        const Decoration* d = layer_.find(id_);
        if (!d) return;
        layer_.select(id_);
        setFocus();
        if (d->locked) return;
        dragging_ = true;
        last_ = e->globalPosition();
        if (layer_.callbacks().dragStart) layer_.callbacks().dragStart(*d);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        const QPointF delta = e->globalPosition() - last_;
        last_ = e->globalPosition();
        const Decoration* d = layer_.find(id_);
        if (d && layer_.callbacks().dragUpdate) layer_.callbacks().dragUpdate(*d, delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        const Decoration* d = layer_.find(id_);
        if (d && layer_.callbacks().dragEnd) layer_.callbacks().dragEnd(*d);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
            const Decoration* d = layer_.find(id_);
            if (d && layer_.callbacks().remove) layer_.callbacks().remove(*d);
            return;
        }
        QLabel::keyPressEvent(e);
    }

private:
    DecorationLayer& layer_;
    QString id_;
    bool dragging_ = false;
    QPointF last_;
    std::optional<DecorationVisual> visual_;
};

}  // namespace

DecorationLayer::DecorationLayer(QAbstractScrollArea* view, Callbacks callbacks)
    : QObject(view), view_(view), viewport_(view->viewport()), cb_(std::move(callbacks)) {
    // Placed again on scrolls and on every change of the list; no event filter on the viewport,
    // which is torn down in an order the layer cannot follow.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
}

DecorationLayer::~DecorationLayer() {
    for (const QPointer<QWidget>& w : items_) delete w.data();
}

const Decoration* DecorationLayer::find(const QString& id) const {
    for (const Decoration& d : list_)
        if (d.id == id) return &d;
    return nullptr;
}

QWidget* DecorationLayer::itemFor(const QString& id) const { return items_.value(id).data(); }

void DecorationLayer::select(const QString& id) {
    const bool had = !selected_.isEmpty();
    selected_ = id;
    if (had != !id.isEmpty() && cb_.selectionChange) cb_.selectionChange(!id.isEmpty());
}

void DecorationLayer::setDecorations(const QList<Decoration>& list) {
    list_ = list;
    if (!view_) return;
    QSet<QString> keep;
    for (const Decoration& d : list_) keep.insert(d.id);
    for (auto it = items_.begin(); it != items_.end();) {
        if (!keep.contains(it.key())) {
            delete it.value().data();
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    if (!selected_.isEmpty() && !keep.contains(selected_)) select(QString());
    for (const Decoration& d : list_) {
        if (!items_.value(d.id)) {
            auto* item = new DecorationItem(*this, d.id, view_->viewport());
            item->setObjectName(QStringLiteral("decoration_%1").arg(d.id));
            items_.insert(d.id, item);
        }
        auto* item = static_cast<DecorationItem*>(items_.value(d.id).data());
        const QString name = d.kind == DecorationKind::stickyNote ? localized(QStringLiteral("Sticky note"), QStringLiteral("便签"))
                                                                  : localized(QStringLiteral("Sticker"), QStringLiteral("贴纸"));
        item->setAccessibleName(QStringLiteral("%1 %2").arg(name, d.resourceId));
        item->setToolTip(item->accessibleName());
        item->showDecoration(d, view_->viewport()->palette().color(QPalette::Base).name(QColor::HexRgb));
    }
    relayout();
}

void DecorationLayer::relayout() {
    if (!view_) return;
    QList<std::pair<qint64, QWidget*>> order;
    for (const Decoration& d : list_) {
        QWidget* item = items_.value(d.id);
        if (!item) continue;
        std::optional<QPointF> p;
        if (d.anchor.rel == AnchorRelation::free)
            p = QPointF(d.anchor.dx, d.anchor.dy);
        else if (cb_.viewportPoint)
            p = cb_.viewportPoint(d);
        item->setVisible(p.has_value());
        if (p) item->move(p->toPoint());
        order.append({d.transform.zIndex(), item});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, w] : order) w->raise();
}

bool DecorationLayer::eventFilter(QObject* watched, QEvent* event) {
    if (view_ && viewport_ && watched == viewport_.data() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        relayout();
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow
