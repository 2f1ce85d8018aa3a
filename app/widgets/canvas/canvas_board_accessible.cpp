#include "widgets/canvas/canvas_board_accessible.h"

#include "config/s.h"
#include "core/canvas/canvas_node_renderer.h"
#include "widgets/canvas/infinite_canvas_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWindow>

namespace skerrow {

namespace {

// Card and edge interfaces by board, by "n:" or "e:" and the id (registered with QAccessible,
// which owns them).
QHash<const InfiniteCanvasWidget*, QHash<QString, QAccessible::Id>>& registry() {
    static QHash<const InfiniteCanvasWidget*, QHash<QString, QAccessible::Id>> r;
    return r;
}

QString cardName(const CanvasNode& n) {
    if (n.type == u"note_ref") return noteCardTitle(n);
    if (n.type == u"web_embed") return webCardTitle(n);
    if (n.type == u"image") {
        if (n.resourceId && !n.resourceId->isEmpty()) return *n.resourceId;
        if (n.label && !n.label->isEmpty()) return *n.label;
        return isImageNode(n)
                   ? localizedOrEnglish(QStringLiteral("Picture without a file"), QString::fromUtf8("没有文件的图片"))
                   : localizedOrEnglish(QStringLiteral("File card without a file"),
                                        QString::fromUtf8("没有文件的文件卡片"));
    }
    if (n.type == u"group") {
        if (n.label && !n.label->trimmed().isEmpty()) return n.label->trimmed();
        return localizedOrEnglish(QStringLiteral("Untitled group"), QString::fromUtf8("未命名分组"));
    }
    const QString text = n.text.value_or(QString()).simplified();
    if (!text.isEmpty()) return text;
    return localizedOrEnglish(QStringLiteral("Empty card"), QString::fromUtf8("空白卡片"));
}

QString cardKind(const CanvasNode& n) {
    if (n.type == u"note_ref") return localizedOrEnglish(QStringLiteral("Note reference"), QString::fromUtf8("笔记引用"));
    if (n.type == u"group" && n.isFrame)
        return localizedOrEnglish(QStringLiteral("Group, presentation frame"), QString::fromUtf8("分组，演示帧"));
    if (n.type == u"group") return localizedOrEnglish(QStringLiteral("Group"), QString::fromUtf8("分组"));
    if (n.type == u"web_embed") return localizedOrEnglish(QStringLiteral("Web page"), QString::fromUtf8("网页"));
    if (n.type == u"image" && isImageNode(n))
        return localizedOrEnglish(QStringLiteral("Picture"), QString::fromUtf8("图片"));
    if (n.type == u"image") return localizedOrEnglish(QStringLiteral("File"), QString::fromUtf8("文件"));
    return localizedOrEnglish(QStringLiteral("Text card"), QString::fromUtf8("文本卡片"));
}

QString cardKey(const QString& id) { return QStringLiteral("n:") + id; }
QString edgeKey(const QString& id) { return QStringLiteral("e:") + id; }

// What an edge joins, by the names of its cards.
QString edgeName(const CanvasEdge& e, const CanvasData& data) {
    const CanvasNode* from = data.nodeById(e.fromNode);
    const CanvasNode* to = data.nodeById(e.toNode);
    const QString a = from ? cardName(*from) : e.fromNode;
    const QString b = to ? cardName(*to) : e.toNode;
    const QString label = e.label.value_or(QString()).simplified();
    if (label.isEmpty()) return localizedOrEnglish(QStringLiteral("From %1 to %2"), QString::fromUtf8("从 %1 到 %2")).arg(a, b);
    return localizedOrEnglish(QStringLiteral("%3, from %1 to %2"), QString::fromUtf8("%3，从 %1 到 %2")).arg(a, b, label);
}

QString editAction() { return QStringLiteral("Edit"); }
QString openAction() { return QStringLiteral("Open"); }

// A card or an edge of the board: a leaf of the board's interface, selectable, with actions.
class BoardItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BoardItemAccessible(InfiniteCanvasWidget* board, QString id) : board_(board), id_(std::move(id)) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return board_ && board_->window() ? board_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return board_ ? QAccessible::queryAccessibleInterface(board_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QString localizedActionDescription(const QString& name) const override { return localizedActionName(name); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // Selection, focus and whether the board shows it: the same for cards and edges.
    void placeState(QAccessible::State& s, bool selected) const {
        s.selectable = !board_->isReadOnly();
        s.selected = selected;
        s.focusable = true;
        s.focused = selected && board_->hasFocus();
        s.invisible = !board_->isVisible();
        s.offscreen = !QRectF(board_->rect()).intersects(QRectF(board_->mapFromGlobal(rect().topLeft()), rect().size()));
    }

    QPointer<InfiniteCanvasWidget> board_;
    QString id_;
};

class CanvasCardAccessible final : public BoardItemAccessible {
public:
    using BoardItemAccessible::BoardItemAccessible;

    // ", 12.3 KB" once a card's file was read, ", not found" when it could not be.
    QString attachmentState(const CanvasNode& n) const {
        if (n.type != u"image" || !board_) return {};
        if (!n.resourceId || n.resourceId->isEmpty())
            return localizedOrEnglish(QStringLiteral(", file not found"), QString::fromUtf8("，找不到文件"));
        const CanvasResourceCache& r = board_->resources();
        if (const std::optional<qint64> size = r.size(*n.resourceId))
            return localizedOrEnglish(QStringLiteral(", "), QString::fromUtf8("，")) +
                   QLocale().formattedDataSize(*size, 1, QLocale::DataSizeTraditionalFormat);
        if (r.state(*n.resourceId) == CanvasResourceCache::State::failed)
            return localizedOrEnglish(QStringLiteral(", file not found"), QString::fromUtf8("，找不到文件"));
        return {};
    }
    const CanvasNode* node() const { return board_ && board_->data() ? board_->data()->nodeById(id_) : nullptr; }
    bool isValid() const override { return node() != nullptr; }
    QString text(QAccessible::Text t) const override {
        const CanvasNode* n = node();
        if (!n) return {};
        if (t == QAccessible::Name) return cardName(*n);
        if (t == QAccessible::Description) {
            const QString cut = cardTextCutNote(*n);
            return cardKind(*n) + attachmentState(*n) +
                   (cut.isEmpty() ? QString()
                                  : localizedOrEnglish(QStringLiteral(", "), QString::fromUtf8("，")) + cut);
        }
        return {};
    }
    QRect rect() const override {
        const CanvasNode* n = node();
        if (!n || !board_) return {};
        const CanvasView v = board_->view();
        const QRect local = QRectF(v.toScreen(QPointF(n->x, n->y)), v.toScreen(QPointF(n->x + n->width, n->y + n->height)))
                                .normalized()
                                .toAlignedRect();
        return QRect(board_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const CanvasNode* n = node();
        if (!n || !board_) return s;
        placeState(s, board_->selectedNodeIds().contains(id_));
        s.editable = !board_->isReadOnly() && n->type == u"text";
        s.expandable = n->collapsed || n->type == u"note_ref";
        s.collapsed = n->collapsed;
        return s;
    }

    QStringList actionNames() const override {
        const CanvasNode* n = node();
        if (!n || !board_) return {};
        QStringList out;
        if (!board_->isReadOnly()) out << setFocusAction();
        if (!board_->isReadOnly() && n->type == u"text") out << editAction();
        if (n->type == u"note_ref" && board_->opensNotes()) out << openAction();
        if (n->type == u"image" && !isImageNode(*n) && board_->opensAttachments()) out << openAction();
        return out;
    }
    QString localizedActionName(const QString& name) const override {
        if (name == editAction()) return localizedOrEnglish(QStringLiteral("Edit text"), QString::fromUtf8("编辑文字"));
        if (name == openAction() && node() && node()->type == u"image")
            return localizedOrEnglish(QStringLiteral("Open file"), QString::fromUtf8("打开文件"));
        if (name == openAction()) return localizedOrEnglish(QStringLiteral("Open Note"), QString::fromUtf8("打开笔记"));
        if (name == setFocusAction()) return localizedOrEnglish(QStringLiteral("Select"), QString::fromUtf8("选择"));
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString& name) override {
        if (!node() || !board_) return;
        if (name == setFocusAction()) {
            board_->setSelectedNodes({id_});
            board_->requestKeyboardFocus();
        } else if (name == editAction()) {
            board_->editCard(id_);
        } else if (name == openAction()) {
            if (!board_->openAttachmentCard(id_)) board_->openReferencedNote(id_);
        }
    }
};

// A connector between two cards, after the cards: named by what it joins (and its label).
class CanvasEdgeAccessible final : public BoardItemAccessible {
public:
    using BoardItemAccessible::BoardItemAccessible;

    const CanvasEdge* edge() const { return board_ && board_->data() ? board_->data()->edgeById(id_) : nullptr; }
    bool isValid() const override { return edge() != nullptr; }
    QString text(QAccessible::Text t) const override {
        const CanvasEdge* e = edge();
        if (!e) return {};
        if (t == QAccessible::Name) return edgeName(*e, *board_->data());
        if (t == QAccessible::Description) return localizedOrEnglish(QStringLiteral("Connection"), QString::fromUtf8("连线"));
        return {};
    }
    // The box of the two cards' centres.
    QRect rect() const override {
        const CanvasEdge* e = edge();
        if (!e) return {};
        const CanvasNode* a = board_->data()->nodeById(e->fromNode);
        const CanvasNode* b = board_->data()->nodeById(e->toNode);
        if (!a || !b) return {};
        const CanvasView v = board_->view();
        const QPointF p = v.toScreen(QPointF(a->x + a->width / 2, a->y + a->height / 2));
        const QPointF q = v.toScreen(QPointF(b->x + b->width / 2, b->y + b->height / 2));
        const QRect local = QRectF(p, q).normalized().toAlignedRect().adjusted(-1, -1, 1, 1);
        return QRect(board_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!edge() || !board_) return s;
        placeState(s, board_->selectedEdgeIds().contains(id_));
        return s;
    }
    QStringList actionNames() const override {
        if (!edge() || !board_ || board_->isReadOnly()) return {};
        return {setFocusAction()};
    }
    QString localizedActionName(const QString& name) const override {
        if (name == setFocusAction()) return localizedOrEnglish(QStringLiteral("Select"), QString::fromUtf8("选择"));
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString& name) override {
        if (!edge() || !board_ || name != setFocusAction()) return;
        board_->setSelectedEdges({id_});
        board_->requestKeyboardFocus();
    }
};

class CanvasBoardAccessible final : public QAccessibleWidget {
public:
    explicit CanvasBoardAccessible(InfiniteCanvasWidget* board) : QAccessibleWidget(board, QAccessible::List) {}
    InfiniteCanvasWidget* board() const { return static_cast<InfiniteCanvasWidget*>(widget()); }
    int cardCount() const { return board()->data() ? int(board()->data()->nodes.size()) : 0; }
    int edgeCount() const { return board()->data() ? int(board()->data()->edges.size()) : 0; }

    int childCount() const override { return QAccessibleWidget::childCount() + cardCount() + edgeCount(); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const int i = index - own;
        if (i < 0 || i >= cardCount() + edgeCount()) return nullptr;
        const bool isEdge = i >= cardCount();
        const QString& id = isEdge ? board()->data()->edges[i - cardCount()].id : board()->data()->nodes[i].id;
        const QString key = isEdge ? edgeKey(id) : cardKey(id);
        auto& ids = registry()[board()];
        if (const auto it = ids.constFind(key); it != ids.constEnd())
            if (QAccessibleInterface* found = QAccessible::accessibleInterface(*it)) return found;
        QAccessibleInterface* iface = isEdge ? static_cast<QAccessibleInterface*>(new CanvasEdgeAccessible(board(), id))
                                             : static_cast<QAccessibleInterface*>(new CanvasCardAccessible(board(), id));
        ids.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object()) return QAccessibleWidget::indexOfChild(child);
        if (!board()->data()) return -1;
        const QAccessible::Id wanted = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        const QHash<QString, QAccessible::Id> ids = registry().value(board());
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            if (it.value() != wanted) continue;
            const QString id = it.key().mid(2);
            const int own = QAccessibleWidget::childCount();
            if (it.key().startsWith(QLatin1String("e:"))) {
                const auto& edges = board()->data()->edges;
                for (int i = 0; i < edges.size(); ++i)
                    if (edges[i].id == id) return own + cardCount() + i;
            } else {
                const auto& nodes = board()->data()->nodes;
                for (int i = 0; i < nodes.size(); ++i)
                    if (nodes[i].id == id) return own + i;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* own = QAccessibleWidget::childAt(x, y)) return own;
        const std::optional<QString> id = board()->cardAt(QPointF(board()->mapFromGlobal(QPoint(x, y))));
        if (!id || !board()->data()) return nullptr;
        const auto& nodes = board()->data()->nodes;
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i].id == *id) return child(QAccessibleWidget::childCount() + i);
        return nullptr;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::InfiniteCanvasWidget") && object && object->isWidgetType())
        return new CanvasBoardAccessible(static_cast<InfiniteCanvasWidget*>(object));
    return nullptr;
}

}  // namespace

void installCanvasBoardAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyCanvasCardsChanged(InfiniteCanvasWidget* board) {
    auto it = registry().find(board);
    if (it != registry().end()) {
        for (auto n = it->begin(); n != it->end();) {
            const QString id = n.key().mid(2);
            const bool stands = board->data() && (n.key().startsWith(QLatin1String("e:")) ? board->data()->edgeById(id) != nullptr
                                                                                        : board->data()->nodeById(id) != nullptr);
            if (stands) {
                ++n;
                continue;
            }
            QAccessible::deleteAccessibleInterface(n.value());
            n = it->erase(n);
        }
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(board, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void releaseCanvasCardAccessibles(InfiniteCanvasWidget* board) {
    const auto ids = registry().take(board);
    for (const QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}

}  // namespace skerrow
