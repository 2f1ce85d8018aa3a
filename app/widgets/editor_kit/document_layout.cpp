#include "widgets/editor_kit/document_layout.h"

#include <QFontMetricsF>
#include <cmath>

namespace skerrow::kit {

namespace {

class EmptyBlockComponent final : public AtomicComponent {
public:
    using AtomicComponent::AtomicComponent;
    void layout(double width) override { size_ = QSizeF(width, std::max(style_.minHeight, 24.0)); }
    void paint(QPainter& painter, const PaintContext& context) const override { paintSelection(painter, context); }
};

}  // namespace

DocumentLayout::DocumentLayout(const Document& document, const StyleSheet& styleSheet)
    : document_(document), sheet_(styleSheet), builders_{std::make_shared<DefaultComponentBuilder>()} {
    rebuildEntries();
}

DocumentLayout::~DocumentLayout() {
    entries_.clear();
    for (const auto& w : keptWidgets_)
        if (w) w->deleteLater();
}

void DocumentLayout::releaseWidget(const QString& key) {
    if (QPointer<QWidget> w = keptWidgets_.take(key)) {
        w->hide();
        w->deleteLater();
    }
}

void DocumentLayout::setBuilders(BuilderList builders) {
    builders_ = std::move(builders);
    invalidateAll();
}

void DocumentLayout::setStyleSheet(const StyleSheet& sheet) {
    sheet_ = sheet;
    invalidateAll();
}

void DocumentLayout::setTaskToggleHandler(std::function<void(const QString&, bool)> handler) {
    taskToggle_ = std::move(handler);
    invalidateAll();
}

void DocumentLayout::retire(Entry& e) {
    const TextBlockLayout* text = e.component ? e.component->textLayout() : nullptr;
    if (text && text->displayText().size() >= TextBlockLayout::incrementalFrom)
        e.previous = std::move(e.component);
    else
        e.previous.reset();
    e.component.reset();
}

void DocumentLayout::setInsertions(const QString& nodeId, std::vector<DisplayInsertion> insertions) {
    const bool had = insertions_.contains(nodeId);
    if (insertions.empty())
        insertions_.remove(nodeId);
    else
        insertions_.insert(nodeId, std::move(insertions));
    if (!had && !insertions_.contains(nodeId)) return;
    if (const int i = indexOf(nodeId); i >= 0) retire(entries_[std::size_t(i)]);
}

void DocumentLayout::clearInsertions() {
    const auto ids = insertions_.keys();
    insertions_.clear();
    for (const auto& id : ids)
        if (const int i = indexOf(id); i >= 0) retire(entries_[std::size_t(i)]);
}

void DocumentLayout::setWidth(double width) {
    width = std::max(width, 50.0);
    if (width == width_) return;
    width_ = width;
    invalidateAll();
}

void DocumentLayout::invalidateAll() {
    for (auto& e : entries_) {
        e.component.reset();
        e.previous.reset();
        // A block measured before keeps its height as the estimate, so that a resize or a
        // new style sheet does not make the content above the view jump.
        if (!e.measured) e.height = estimateHeight(e);
        e.measured = false;
    }
    markOffsetsDirty(0);
}

void DocumentLayout::invalidateNode(const QString& nodeId) {
    const int i = indexOf(nodeId);
    if (i < 0) return;
    Entry& e = entries_[std::size_t(i)];
    e.component.reset();
    e.previous.reset();
    e.measured = false;
    markOffsetsDirty(i);
}

int DocumentLayout::builtCount() const {
    int n = 0;
    for (const auto& e : entries_) n += e.component ? 1 : 0;
    return n;
}

void DocumentLayout::rebuildEntries() {
    // Only the stretch between the unchanged head and tail of the node list is rebuilt:
    // an edit among 50,000 blocks costs one pass of pointer comparisons and its own blocks.
    const auto& nodes = document_.nodes();
    const int oldCount = blockCount(), newCount = int(nodes.size());
    int head = 0;
    while (head < oldCount && head < newCount && entries_[std::size_t(head)].node == nodes[std::size_t(head)]) ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           entries_[std::size_t(oldCount - 1 - tail)].node == nodes[std::size_t(newCount - 1 - tail)])
        ++tail;
    QHash<QString, int> old;
    old.reserve(oldCount - tail - head);
    for (int i = head; i < oldCount - tail; ++i) old.insert(entries_[std::size_t(i)].node->id(), i);
    std::vector<Entry> middle;
    middle.reserve(std::size_t(newCount - tail - head));
    for (int i = head; i < newCount - tail; ++i) {
        const NodePtr& n = nodes[std::size_t(i)];
        Entry e;
        if (const int at = old.value(n->id(), -1); at >= 0) {
            Entry& prev = entries_[std::size_t(at)];
            if (prev.node == n) {
                e = std::move(prev);
            } else {
                e.node = n;
                e.height = prev.height;  // a replaced node keeps its place until measured
            }
        } else {
            e.node = n;
        }
        if (!e.measured && !e.component) e.height = e.height > 0 ? e.height : estimateHeight(e);
        middle.push_back(std::move(e));
    }
    entries_.erase(entries_.begin() + head, entries_.begin() + (oldCount - tail));
    entries_.insert(entries_.begin() + head, std::make_move_iterator(middle.begin()),
                    std::make_move_iterator(middle.end()));
    computeOrdinals(head, head + int(middle.size()));
    markOffsetsDirty(head);
}

void DocumentLayout::computeOrdinals(int from, int to) {
    // An ordered item's number counts the ordered items before it at its indent,
    // back to anything that is not a deeper list item. Numbers change from the start of
    // the list holding the first changed block to the end of the list after the last.
    const int n = blockCount();
    int start = std::clamp(from, 0, n);
    while (start > 0 && entries_[std::size_t(start - 1)].node->kind() == NodeKind::listItem) --start;
    std::vector<int> counters;
    for (int i = start; i < n; ++i) {
        Entry& e = entries_[std::size_t(i)];
        int ordinal = 1;
        if (e.node->kind() == NodeKind::listItem) {
            const int indent = e.node->indent();
            if (int(counters.size()) <= indent) counters.resize(std::size_t(indent) + 1, 0);
            counters.resize(std::size_t(indent) + 1);
            const auto& li = static_cast<const ListItemNode&>(*e.node);
            if (li.listType() == ListType::ordered)
                ordinal = ++counters[std::size_t(indent)];
            else
                counters[std::size_t(indent)] = 0;
        } else {
            counters.clear();
            if (i >= to) break;  // the list ended after the change: what follows keeps its numbers
        }
        if (ordinal != e.ordinal) {
            e.ordinal = ordinal;
            e.component.reset();
        }
    }
}

void DocumentLayout::sync(const DocumentChangeLog& log) {
    if (log.changesStructure()) {
        rebuildEntries();
        return;
    }
    int listFrom = blockCount(), listTo = -1;
    for (const auto& c : log.changes) {
        const int i = indexOf(c.nodeId);
        if (i < 0) continue;
        Entry& e = entries_[std::size_t(i)];
        const NodePtr now = document_.nodeAt(i);
        if (!now || now->id() != c.nodeId) {
            rebuildEntries();
            return;
        }
        if (e.node != now) {
            if (now->kind() == NodeKind::listItem || e.node->kind() == NodeKind::listItem) {
                listFrom = std::min(listFrom, i);
                listTo = std::max(listTo, i + 1);
            }
            e.node = now;
            retire(e);
        }
    }
    if (listTo >= 0) computeOrdinals(listFrom, listTo);
}

double DocumentLayout::defaultBlockWidth() const { return std::min(width_, 760.0); }

double DocumentLayout::estimateHeight(const Entry& e) const {
    const double w = std::max(100.0, defaultBlockWidth() - 48);
    switch (e.node->kind()) {
    case NodeKind::image: return 128;
    case NodeKind::horizontalRule: return 24;
    case NodeKind::block: return 48;
    default: break;
    }
    const int len = e.node->text() ? e.node->text()->length() : 0;
    const int lines = std::max(1, int(std::ceil(len * 8.6 / w)));
    return 8 + lines * 24.0;
}

BuildContext DocumentLayout::buildContext() const {
    BuildContext c{document_, sheet_, {}, {}, {}};
    c.ordinalOf = [this](const QString& id) {
        const int i = indexOf(id);
        return i >= 0 ? entries_[std::size_t(i)].ordinal : 1;
    };
    c.setTaskCompleted = taskToggle_;
    c.insertionsFor = [this](const QString& id) { return insertions_.value(id); };
    auto* self = const_cast<DocumentLayout*>(this);
    c.widgetForKey = [self](const QString& key, const std::function<QWidget*()>& make) -> QWidget* {
        QPointer<QWidget>& slot = self->keptWidgets_[key];
        if (!slot) slot = make();
        return slot;
    };
    return c;
}

DocumentLayout::Entry& DocumentLayout::measure(int index) {
    Entry& e = entries_[std::size_t(index)];
    if (e.component && e.measured) return e;
    if (!e.component) {
        e.component = buildComponent(builders_, buildContext(), e.node);
        ++builtSinceEviction_;
        if (!e.component) {
            // No builder knows the node: an empty block keeps its place.
            e.component = std::make_unique<EmptyBlockComponent>(sheet_.resolve(document_, *e.node));
        }
        if (e.previous) {
            e.component->reuseLayoutOf(*e.previous);
            e.previous.reset();
        }
    }
    const StyleProps style = sheet_.resolve(document_, *e.node);
    e.blockWidth = style.maxWidth > 0 ? std::min(width_, style.maxWidth) : width_;
    e.x = (width_ - e.blockWidth) / 2;
    e.component->layout(e.blockWidth);
    const double h = e.component->size().height();
    if (h != e.height) markOffsetsDirty(index + 1);
    e.height = h;
    e.measured = true;
    return e;
}

void DocumentLayout::updateOffsets() {
    const int n = blockCount();
    if (offsetsDirtyFrom_ >= n) return;
    double y = offsetsDirtyFrom_ > 0 ? entries_[std::size_t(offsetsDirtyFrom_ - 1)].y +
                                           entries_[std::size_t(offsetsDirtyFrom_ - 1)].height
                                     : 0.0;
    for (int i = offsetsDirtyFrom_; i < n; ++i) {
        entries_[std::size_t(i)].y = y;
        y += entries_[std::size_t(i)].height;
    }
    offsetsDirtyFrom_ = n;
}

void DocumentLayout::evictFarFrom(double top, double bottom) {
    if (builtSinceEviction_ < 100) return;
    builtSinceEviction_ = 0;
    if (builtCount() <= maxBuilt) return;
    const double margin = std::max(2000.0, (bottom - top) * 3);
    for (auto& e : entries_) {
        if (!e.component) continue;
        if (e.y + e.height < top - margin || e.y > bottom + margin) e.component.reset();
    }
}

void DocumentLayout::ensureLaidOut(double top, double bottom) {
    updateOffsets();
    evictFarFrom(top, bottom);
    const int n = blockCount();
    int i = indexAtY(top);
    while (i >= 0 && i < n) {
        measure(i);
        updateOffsets();
        if (entries_[std::size_t(i)].y + entries_[std::size_t(i)].height >= bottom) break;
        ++i;
    }
}

double DocumentLayout::totalHeight() {
    updateOffsets();
    if (entries_.empty()) return 0;
    return entries_.back().y + entries_.back().height;
}

int DocumentLayout::indexOf(const QString& nodeId) const {
    // The entries follow the document's order, so its index answers; only while a change is
    // under way (the document moved on and this layout has not heard yet) is the id looked up.
    const int i = document_.indexOf(nodeId);
    if (i >= 0 && i < blockCount() && entries_[std::size_t(i)].node->id() == nodeId) return i;
    if (i < 0 && blockCount() == document_.nodeCount()) return -1;
    for (int k = 0; k < blockCount(); ++k)
        if (entries_[std::size_t(k)].node->id() == nodeId) return k;
    return -1;
}

int DocumentLayout::indexAtY(double y) {
    updateOffsets();
    if (entries_.empty()) return -1;
    auto it = std::upper_bound(entries_.begin(), entries_.end(), y,
                               [](double v, const Entry& e) { return v < e.y; });
    if (it == entries_.begin()) return 0;
    return int(it - entries_.begin()) - 1;
}

QRectF DocumentLayout::blockRect(int index) {
    if (index < 0 || index >= blockCount()) return {};
    measure(index);
    updateOffsets();
    const Entry& e = entries_[std::size_t(index)];
    return QRectF(e.x, e.y, e.blockWidth, e.height);
}

QRectF DocumentLayout::blockRect(const QString& nodeId) { return blockRect(indexOf(nodeId)); }

BlockComponent* DocumentLayout::component(int index) {
    if (index < 0 || index >= blockCount()) return nullptr;
    return measure(index).component.get();
}

BlockComponent* DocumentLayout::componentOf(const QString& nodeId) { return component(indexOf(nodeId)); }

std::optional<DocumentPosition> DocumentLayout::positionAt(const QPointF& point) {
    if (entries_.empty()) return std::nullopt;
    const double total = totalHeight();
    int i = indexAtY(std::clamp(point.y(), 0.0, std::max(0.0, total - 0.01)));
    const QRectF r = blockRect(i);
    if (point.y() >= total) {
        // Below the last block: its end.
        return DocumentPosition{entries_.back().node->id(), component(blockCount() - 1)->endPosition()};
    }
    return DocumentPosition{entries_[std::size_t(i)].node->id(), component(i)->positionAt(point - r.topLeft())};
}

QRectF DocumentLayout::caretRect(const DocumentPosition& position) {
    const int i = indexOf(position.nodeId);
    if (i < 0) return {};
    const QRectF r = blockRect(i);
    return component(i)->caretRect(position.position).translated(r.topLeft());
}

std::vector<QRectF> DocumentLayout::selectionRects(const DocumentSelection& selection) {
    std::vector<QRectF> out;
    const SelectionRange range = document_.ordered(selection);
    const int a = indexOf(range.start.nodeId), b = indexOf(range.end.nodeId);
    if (a < 0 || b < 0) return out;
    for (int i = a; i <= b; ++i) {
        BlockComponent* c = component(i);
        const QRectF r = blockRect(i);
        const NodePosition from = i == a ? range.start.position : c->beginningPosition();
        const NodePosition to = i == b ? range.end.position : c->endPosition();
        for (const QRectF& s : c->selectionRects(from, to)) out.push_back(s.translated(r.topLeft()));
    }
    return out;
}

std::optional<DocumentPosition> DocumentLayout::moveLeft(const DocumentPosition& p, MoveUnit unit) {
    const int i = indexOf(p.nodeId);
    if (i < 0) return std::nullopt;
    if (auto r = component(i)->moveLeft(p.position, unit)) return DocumentPosition{p.nodeId, *r};
    if (unit == MoveUnit::line || i == 0) return std::nullopt;
    return DocumentPosition{entries_[std::size_t(i - 1)].node->id(), component(i - 1)->endPosition()};
}

std::optional<DocumentPosition> DocumentLayout::moveRight(const DocumentPosition& p, MoveUnit unit) {
    const int i = indexOf(p.nodeId);
    if (i < 0) return std::nullopt;
    if (auto r = component(i)->moveRight(p.position, unit)) return DocumentPosition{p.nodeId, *r};
    if (unit == MoveUnit::line || i + 1 >= blockCount()) return std::nullopt;
    return DocumentPosition{entries_[std::size_t(i + 1)].node->id(), component(i + 1)->beginningPosition()};
}

std::optional<DocumentPosition> DocumentLayout::moveUp(const DocumentPosition& p, double x) {
    const int i = indexOf(p.nodeId);
    if (i < 0) return std::nullopt;
    const QRectF r = blockRect(i);
    if (auto np = component(i)->moveUp(p.position, x - r.left())) return DocumentPosition{p.nodeId, *np};
    if (i == 0) return DocumentPosition{p.nodeId, component(i)->beginningPosition()};
    const QRectF prev = blockRect(i - 1);
    return DocumentPosition{entries_[std::size_t(i - 1)].node->id(), component(i - 1)->endNearX(x - prev.left())};
}

std::optional<DocumentPosition> DocumentLayout::moveDown(const DocumentPosition& p, double x) {
    const int i = indexOf(p.nodeId);
    if (i < 0) return std::nullopt;
    const QRectF r = blockRect(i);
    if (auto np = component(i)->moveDown(p.position, x - r.left())) return DocumentPosition{p.nodeId, *np};
    if (i + 1 >= blockCount()) return DocumentPosition{p.nodeId, component(i)->endPosition()};
    const QRectF next = blockRect(i + 1);
    return DocumentPosition{entries_[std::size_t(i + 1)].node->id(),
                            component(i + 1)->beginningNearX(x - next.left())};
}

std::optional<DocumentPosition> DocumentLayout::documentBeginning() {
    if (entries_.empty()) return std::nullopt;
    return DocumentPosition{entries_.front().node->id(), component(0)->beginningPosition()};
}

std::optional<DocumentPosition> DocumentLayout::documentEnd() {
    if (entries_.empty()) return std::nullopt;
    return DocumentPosition{entries_.back().node->id(), component(blockCount() - 1)->endPosition()};
}

std::optional<Attribution> DocumentLayout::attributionAt(const QPointF& point, const AttributionPredicate& pred) {
    const int i = indexAtY(point.y());
    if (i < 0) return std::nullopt;
    const QRectF r = blockRect(i);
    if (!r.contains(point)) return std::nullopt;
    return component(i)->attributionAt(point - r.topLeft(), pred);
}

void DocumentLayout::paint(QPainter& painter, const QRectF& exposed,
                           const std::optional<DocumentSelection>& selection) {
    ensureLaidOut(exposed.top(), exposed.bottom());
    const int first = indexAtY(exposed.top());
    if (first < 0) return;
    std::optional<SelectionRange> range;
    int a = -1, b = -1;
    if (selection) {
        range = document_.ordered(*selection);
        a = indexOf(range->start.nodeId);
        b = indexOf(range->end.nodeId);
    }
    for (int i = first; i < blockCount(); ++i) {
        Entry& e = measure(i);
        updateOffsets();
        if (e.y > exposed.bottom()) break;
        PaintContext ctx;
        const StyleProps style = sheet_.resolve(document_, *e.node);
        ctx.selectionColor = style.selectionColor;
        ctx.highlightEmptySelection = sheet_.highlightEmptyBlocksWhenSelected;
        if (range && a >= 0 && b >= 0 && i >= a && i <= b) {
            ctx.selection = std::make_pair(i == a ? range->start.position : e.component->beginningPosition(),
                                           i == b ? range->end.position : e.component->endPosition());
            ctx.selectionContinues = i < b;
        }
        ctx.exposed = exposed.translated(-e.x, -e.y);
        painter.save();
        painter.translate(e.x, e.y);
        e.component->paint(painter, ctx);
        painter.restore();
    }
    const auto layers = layers_;
    for (const auto& [id, layer] : layers) {
        painter.save();
        layer(painter, *this, exposed);
        painter.restore();
    }
}

int DocumentLayout::addContentLayer(ContentLayer layer) {
    const int id = nextLayer_++;
    layers_.emplace(id, std::move(layer));
    return id;
}

void DocumentLayout::removeContentLayer(int id) { layers_.erase(id); }

std::vector<std::pair<QWidget*, QRectF>> DocumentLayout::hostedWidgets() {
    std::vector<std::pair<QWidget*, QRectF>> out;
    updateOffsets();
    for (const auto& e : entries_) {
        if (!e.component) continue;
        if (QWidget* w = e.component->hostedWidget()) {
            const Padding& p = sheet_.resolve(document_, *e.node).padding;
            out.emplace_back(w, QRectF(e.x + p.l(), e.y + p.t(), e.blockWidth - p.l() - p.r(),
                                       e.height - p.t() - p.b() - e.component->trailingSpace()));
        }
    }
    return out;
}

}  // namespace skerrow::kit
