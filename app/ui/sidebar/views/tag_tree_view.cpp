#include "ui/sidebar/views/tag_tree_view.h"

#include "config/s.h"
#include "ui/sidebar/note_list_view.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

using explorer::TagTree;
using explorer::TagTreeNode;

namespace {

QString noteTitle(const explorer::Entry& e) {
    const QString t = e->meta.title.trimmed();
    return t.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : t;
}

struct SortMode {
    const char* value;
    const char* en;
    const char* zh;
};
constexpr SortMode kSortModes[] = {
    {"name", "Sort by Name", "按名称排序"},
    {"usage", "Sort by Usage", "按使用频率排序"},
    {"created", "Sort by Created", "按创建时间排序"},
    {"custom", "Sort by Custom Order", "按自定义序号排序"},
};

}  // namespace

// ---- model ----

TagTreeModel::TagTreeModel(QObject* parent) : QStandardItemModel(parent) {}

QStringList TagTreeModel::mimeTypes() const { return {NoteListView::kNoteMime, kTagMime, kPathMime}; }

QMimeData* TagTreeModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& i : indexes) {
        const QModelIndex first = i.siblingAtColumn(0);
        auto* data = new QMimeData();
        if (first.data(KindRole).toInt() == noteRow) {
            data->setData(NoteListView::kNoteMime, first.data(NoteRole).toString().toUtf8());
            return data;
        }
        if (first.data(KindRole).toInt() == tagRow && !first.data(UntaggedRole).toBool()) {
            data->setData(graphMode_ ? kTagMime : kPathMime, first.data(IdRole).toString().toUtf8());
            return data;
        }
        delete data;
    }
    return nullptr;
}

bool TagTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
    const QModelIndex row = parent.siblingAtColumn(0);
    if (!data || !row.isValid() || row.data(KindRole).toInt() != tagRow) return false;
    const bool untagged = row.data(UntaggedRole).toBool();
    if (data->hasFormat(NoteListView::kNoteMime)) {
        // The "(Untagged)" row refuses notes while hovering: nothing there to give them.
        if (untagged) return false;
        const QString noteId = QString::fromUtf8(data->data(NoteListView::kNoteMime));
        if (!graphMode_) return acceptNoteOnPath ? acceptNoteOnPath(noteId, row.data(IdRole).toString()) : false;
        return acceptNote ? acceptNote(noteId, row.data(Qt::DisplayRole).toString(), untagged) : false;
    }
    if (data->hasFormat(kPathMime) && !graphMode_ && !untagged) {
        const QString dragged = QString::fromUtf8(data->data(kPathMime));
        return acceptPath ? acceptPath(dragged, row.data(IdRole).toString()) : false;
    }
    if (data->hasFormat(kTagMime) && graphMode_ && !untagged) {
        const QString dragged = QString::fromUtf8(data->data(kTagMime));
        return acceptTag ? acceptTag(dragged, row.data(IdRole).toString()) : false;
    }
    return false;
}

bool TagTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int rowNo, int column,
                                const QModelIndex& parent) {
    if (!canDropMimeData(data, action, rowNo, column, parent)) return false;
    const QModelIndex row = parent.siblingAtColumn(0);
    if (data->hasFormat(NoteListView::kNoteMime) && !graphMode_) {
        emit noteDroppedOnPath(QString::fromUtf8(data->data(NoteListView::kNoteMime)), row.data(IdRole).toString());
    } else if (data->hasFormat(kPathMime)) {
        emit pathDropped(QString::fromUtf8(data->data(kPathMime)), row.data(IdRole).toString());
    } else if (data->hasFormat(NoteListView::kNoteMime)) {
        emit noteDropped(QString::fromUtf8(data->data(NoteListView::kNoteMime)), row.data(Qt::DisplayRole).toString());
    } else {
        emit tagDropped(QString::fromUtf8(data->data(kTagMime)), row.data(IdRole).toString(), above_, nest_);
    }
    // Nothing moves in the model: the list is read again once the change is stored.
    return false;
}

// ---- root zone ----

RootDropZone::RootDropZone(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setMargin(6);
    retranslate();
}

void RootDropZone::retranslate() {
    setText(hover_ ? localized(QStringLiteral("Drop to set as root tag"), QStringLiteral("放开设为顶级标签"))
                   : localized(QStringLiteral("Drag to reorder · Ctrl+drag to set membership"),
                               QStringLiteral("拖拽调整顺序 · Ctrl+拖拽设置所属")));
    setAccessibleName(localized(QStringLiteral("Root tag drop zone"), QStringLiteral("顶级标签放置区")));
}

void RootDropZone::setHover(bool on) {
    hover_ = on;
    setEnabled(true);
    setForegroundRole(on ? QPalette::Highlight : QPalette::PlaceholderText);
    setBackgroundRole(on ? QPalette::AlternateBase : QPalette::Window);
    setAutoFillBackground(on);
    retranslate();
}

void RootDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(TagTreeModel::kTagMime)) return event->ignore();
    setHover(true);
    event->acceptProposedAction();
}

void RootDropZone::dragLeaveEvent(QDragLeaveEvent*) { setHover(false); }

void RootDropZone::dropEvent(QDropEvent* event) {
    setHover(false);
    if (!event->mimeData()->hasFormat(TagTreeModel::kTagMime)) return event->ignore();
    event->acceptProposedAction();
    emit tagDropped(QString::fromUtf8(event->mimeData()->data(TagTreeModel::kTagMime)));
}

// ---- tree ----

TagTreeWidget::TagTreeWidget(TagTreeModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setModel(model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(true);
    setDefaultDropAction(Qt::CopyAction);
    setAutoScroll(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAllColumnsShowFocus(true);
}

void TagTreeWidget::hint(const QPoint& pos, Qt::KeyboardModifiers mods) {
    const QModelIndex at = indexAt(pos);
    const QRect r = visualRect(at);
    model_->setDropHint(at.isValid() && pos.y() < r.center().y(), mods & (Qt::ControlModifier | Qt::MetaModifier));
}

void TagTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    hint(event->position().toPoint(), event->modifiers());
    QTreeView::dragMoveEvent(event);
}

void TagTreeWidget::dropEvent(QDropEvent* event) {
    hint(event->position().toPoint(), event->modifiers());
    QTreeView::dropEvent(event);
}

void TagTreeWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
        if (currentIndex().isValid()) emit customContextMenuRequested(visualRect(currentIndex()).center());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TagTreeWidget::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    QModelIndexList from = rows.isEmpty() && currentIndex().isValid() ? QModelIndexList{currentIndex()} : rows;
    QMimeData* data = model_->mimeData(from);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // A copy: the rows stay; what changes is stored and the tree is read again.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// ---- view ----

TagTreeView::TagTreeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagTreeView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(4, 4, 8, 0);
    bar->addStretch(1);
    sort_ = new QToolButton(this);
    sort_->setPopupMode(QToolButton::InstantPopup);
    sort_->setAutoRaise(true);
    auto* sortMenu = new QMenu(sort_);
    for (const SortMode& m : kSortModes) {
        QAction* a = sortMenu->addAction(QString());
        a->setObjectName(QStringLiteral("tagSort_") + QLatin1String(m.value));
        a->setCheckable(true);
        const QString value = QLatin1String(m.value);
        connect(a, &QAction::triggered, this, [this, value] { emit sortModeChosen(value); });
    }
    sort_->setMenu(sortMenu);
    level_ = new QToolButton(this);
    level_->setPopupMode(QToolButton::InstantPopup);
    level_->setAutoRaise(true);
    auto* levelMenu = new QMenu(level_);
    connect(levelMenu, &QMenu::aboutToShow, this, [this, levelMenu] {
        levelMenu->clear();
        bool first = true;
        for (const explorer::LevelMenuItem& item : explorer::levelMenu(tree_.maxDepth)) {
            QAction* a = levelMenu->addAction(item.label);
            a->setObjectName(QStringLiteral("level_%1").arg(item.value));
            const int value = item.value;
            connect(a, &QAction::triggered, this, [this, value] { chooseLevel(value); });
            if (first) levelMenu->addSeparator();
            first = false;
        }
    });
    level_->setMenu(levelMenu);
    bar->addWidget(sort_);
    bar->addWidget(level_);
    col->addLayout(bar);
    rootZone_ = new RootDropZone(this);
    col->addWidget(rootZone_);

    model_ = new TagTreeModel(this);
    view_ = new TagTreeWidget(model_, this);
    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
    col->addWidget(stack_, 1);

    auto remember = [this](const QModelIndex& index, bool open) {
        if (rebuilding_ || !expanded_) return;
        const QString key = index.siblingAtColumn(0).data(TagTreeModel::KeyRole).toString();
        if (key.isEmpty()) return;
        (*expanded_)[key] = open;
        emit expansionChanged();
    };
    connect(view_, &QTreeView::expanded, this, [remember](const QModelIndex& i) { remember(i, true); });
    connect(view_, &QTreeView::collapsed, this, [remember](const QModelIndex& i) { remember(i, false); });
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const QModelIndex first = index.siblingAtColumn(0);
        if (first.data(TagTreeModel::KindRole).toInt() == TagTreeModel::noteRow)
            emit noteActivated(first.data(TagTreeModel::NoteRole).toString());
        else if (model_->hasChildren(first))
            view_->setExpanded(first, !view_->isExpanded(first));
    });
    connect(view_, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        const QModelIndex at = view_->indexAt(pos);
        if (!at.isValid()) {
            emit emptyAreaMenuRequested(view_->viewport()->mapToGlobal(pos));
            return;
        }
        const QModelIndex first = at.siblingAtColumn(0);
        const QPoint global = view_->viewport()->mapToGlobal(view_->visualRect(first).center());
        if (first.data(TagTreeModel::KindRole).toInt() == TagTreeModel::noteRow)
            emit noteMenuRequested(global, first.data(TagTreeModel::NoteRole).toString());
        else
            emit tagMenuRequested(global, first.data(TagTreeModel::KeyRole).toString());
    });
    retranslate();
}

void TagTreeView::retranslate() {
    sort_->setText(localized(QStringLiteral("Sort"), QStringLiteral("排序")));
    sort_->setToolTip(localized(QStringLiteral("Tag sort order"), QStringLiteral("标签排序方式")));
    sort_->setAccessibleName(sort_->toolTip());
    for (const SortMode& m : kSortModes) {
        if (QAction* a = sort_->menu()->findChild<QAction*>(QStringLiteral("tagSort_") + QLatin1String(m.value))) {
            a->setText(localized(QString::fromUtf8(m.en), QString::fromUtf8(m.zh)));
            a->setChecked(sortMode_ == QLatin1String(m.value));
        }
    }
    level_->setText(localized(QStringLiteral("Levels"), QStringLiteral("层级")));
    level_->setToolTip(localized(QStringLiteral("Expand Level"), QStringLiteral("展开层级")));
    level_->setAccessibleName(level_->toolTip());
    view_->setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    empty_->setText(localized(QStringLiteral("No tagged notes"), QStringLiteral("暂无标签笔记")));
    rootZone_->retranslate();
}

void TagTreeView::setTree(TagTree tree, bool graphMode, std::map<QString, bool>* expanded, const QString& sortMode) {
    tree_ = std::move(tree);
    graphMode_ = graphMode;
    expanded_ = expanded;
    sortMode_ = sortMode;
    model_->setGraphMode(graphMode);
    rootZone_->setVisible(graphMode && !tree_.empty);
    sort_->setVisible(!tree_.empty);
    level_->setVisible(!tree_.empty);
    stack_->setCurrentWidget(tree_.empty ? static_cast<QWidget*>(empty_) : view_);
    retranslate();
    rebuildModel();
}

namespace {

void addNode(QStandardItem* parent, const TagTreeNode& node, bool graphMode) {
    auto* name = new QStandardItem(node.name);
    name->setData(TagTreeModel::tagRow, TagTreeModel::KindRole);
    name->setData(node.key, TagTreeModel::KeyRole);
    name->setData(graphMode ? node.tagId : node.key.mid(8), TagTreeModel::IdRole);
    name->setData(node.untagged, TagTreeModel::UntaggedRole);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (!node.untagged) flags |= Qt::ItemIsDragEnabled;
    name->setFlags(flags);
    const QString badge = node.badge(graphMode);
    QString spoken = node.name;
    if (node.extraParents > 0) spoken += QStringLiteral(" +%1").arg(node.extraParents);
    if (!badge.isEmpty())
        spoken += QStringLiteral(", ") + localizedCount(badge == QLatin1String("1") ? 1 : 2, QStringLiteral("%1 note"),
                                                        QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记"))
                                             .arg(badge);
    name->setData(spoken, Qt::AccessibleTextRole);
    name->setToolTip(spoken);
    QString side = badge;
    if (node.extraParents > 0) side = QStringLiteral("+%1  ").arg(node.extraParents) + side;
    auto* count = new QStandardItem(side);
    count->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setData(spoken, Qt::AccessibleTextRole);
    for (const explorer::Entry& n : node.notes) {
        auto* row = new QStandardItem(noteTitle(n));
        row->setData(TagTreeModel::noteRow, TagTreeModel::KindRole);
        row->setData(n->id(), TagTreeModel::NoteRole);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        row->setData(noteTitle(n), Qt::AccessibleTextRole);
        auto* empty = new QStandardItem();
        empty->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        empty->setData(noteTitle(n), Qt::AccessibleTextRole);  // a screen reader stops on each cell
        name->appendRow({row, empty});
    }
    for (const TagTreeNode& c : node.children) addNode(name, c, graphMode);
    parent->appendRow({name, count});
}

}  // namespace

void TagTreeView::rebuildModel() {
    rebuilding_ = true;
    model_->clear();
    model_->setColumnCount(2);
    for (const TagTreeNode& root : tree_.roots) addNode(model_->invisibleRootItem(), root, graphMode_);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    if (expanded_)
        for (const auto& [key, depth] : tree_.keys) expanded_->try_emplace(key, false);  // new nodes start closed
    restoreExpansion(QModelIndex());
    rebuilding_ = false;
}

void TagTreeView::restoreExpansion(const QModelIndex& parent) {
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (i.data(TagTreeModel::KindRole).toInt() != TagTreeModel::tagRow) continue;
        const auto it = expanded_ ? expanded_->find(i.data(TagTreeModel::KeyRole).toString()) : decltype(expanded_->end()){};
        const bool open = expanded_ && it != expanded_->end() && it->second;
        view_->setExpanded(i, open);
        restoreExpansion(i);
    }
}

QModelIndex TagTreeView::indexOfKey(const QString& key) const {
    const QModelIndexList found =
        model_->match(model_->index(0, 0), TagTreeModel::KeyRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void TagTreeView::chooseLevel(int value) {
    if (!expanded_) return;
    explorer::applyLevel(*expanded_, tree_.keys, value);
    rebuilding_ = true;
    restoreExpansion(QModelIndex());
    rebuilding_ = false;
    emit expansionChanged();
}

}  // namespace skerrow::sidebar
