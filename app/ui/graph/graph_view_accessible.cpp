#include "ui/graph/graph_view_accessible.h"

#include "config/s.h"
#include "ui/graph/graph_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace skerrow {

namespace {

// Node interfaces by view, by node id (registered with QAccessible, which owns them).
QHash<const GraphView*, QHash<QString, QAccessible::Id>>& registry() {
    static QHash<const GraphView*, QHash<QString, QAccessible::Id>> r;
    return r;
}

QString linkCounts(const GraphNode& n) {
    return localized(QStringLiteral("%1 outgoing links, %2 incoming links"), QStringLiteral("%1 条链出，%2 条链入"))
        .arg(n.outDegree)
        .arg(n.inDegree);
}

class GraphNodeAccessible final : public QAccessibleInterface {
public:
    GraphNodeAccessible(GraphView* view, QString id) : view_(view), id_(std::move(id)) {}

    const GraphNode* node() const {
        if (!view_) return nullptr;
        const auto g = view_->graphData();
        return g ? g->getNode(id_) : nullptr;
    }
    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ && view_->window() ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const GraphNode* n = node();
        if (!n) return {};
        if (t == QAccessible::Name) return n->title;
        if (t == QAccessible::Description) {
            // A node the tag filter dims says so.
            if (view_ && view_->inputs().dimmedNodeIds.contains(n->id))
                return linkCounts(*n) + localized(QStringLiteral(", dimmed"), QStringLiteral("，已淡化"));
            return linkCounts(*n);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const GraphNode* n = node();
        if (!n || !view_) return {};
        const QPointF c = view_->nodeViewCentre(*n);
        const double half = view_->inputs().nodeShape == GraphNodeShape::pill ? 12 : std::max(4.0, n->radius * view_->scale());
        const double halfW =
            view_->inputs().nodeShape == GraphNodeShape::pill ? view_->textCache().pillWidth(n->title) / 2 : half;
        const QRect local = QRectF(c.x() - halfW, c.y() - half, 2 * halfW, 2 * half).toAlignedRect();
        return QRect(view_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const GraphNode* n = node();
        s.selectable = true;
        s.selected = n && n->isCurrent;
        if (view_ && n) {
            const QPointF c = view_->nodeViewCentre(*n);
            s.invisible = !view_->isVisible();
            s.offscreen = !QRectF(view_->rect()).contains(c);
        }
        return s;
    }

private:
    QPointer<GraphView> view_;
    QString id_;
};

class GraphViewAccessible final : public QAccessibleWidget {
public:
    explicit GraphViewAccessible(GraphView* view) : QAccessibleWidget(view, QAccessible::List) {}
    GraphView* view() const { return static_cast<GraphView*>(widget()); }

    int childCount() const override {
        const auto g = view()->graphData();
        return g ? int(g->nodes().size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        const auto g = view()->graphData();
        if (!g || index < 0 || index >= int(g->nodes().size())) return nullptr;
        const QString& id = g->nodes()[std::size_t(index)].id;
        auto& ids = registry()[view()];
        if (const auto it = ids.constFind(id); it != ids.constEnd())
            if (QAccessibleInterface* i = QAccessible::accessibleInterface(*it)) return i;
        auto* iface = new GraphNodeAccessible(view(), id);
        ids.insert(id, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const auto g = view()->graphData();
        if (!g) return -1;
        const QHash<QString, QAccessible::Id> ids = registry().value(view());
        const QAccessible::Id wanted = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
            if (it.value() == wanted)
                for (std::size_t i = 0; i < g->nodes().size(); ++i)
                    if (g->nodes()[i].id == it.key()) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto hit = view()->hitTest(QPointF(view()->mapFromGlobal(QPoint(x, y))));
        if (!hit) return nullptr;
        const auto g = view()->graphData();
        for (std::size_t i = 0; i < g->nodes().size(); ++i)
            if (g->nodes()[i].id == *hit) return child(int(i));
        return nullptr;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::GraphView") && object && object->isWidgetType())
        return new GraphViewAccessible(static_cast<GraphView*>(object));
    return nullptr;
}

}  // namespace

void installGraphViewAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyGraphNodesChanged(GraphView* view) {
    auto it = registry().find(view);
    if (it != registry().end()) {
        const auto g = view->graphData();
        for (auto n = it->begin(); n != it->end();) {
            if (g && g->getNode(n.key())) {
                ++n;
                continue;
            }
            QAccessible::deleteAccessibleInterface(n.value());
            n = it->erase(n);
        }
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(view, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
        QAccessibleEvent desc(view, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&desc);
    }
}

void releaseGraphNodeAccessibles(GraphView* view) {
    const auto ids = registry().take(view);
    for (const QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}

}  // namespace skerrow
