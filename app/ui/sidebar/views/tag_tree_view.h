#pragma once

// The tag tree body of the note list: a tree view over a model of tag rows (name and count
// badge) with the notes of each open tag under it, a sort button and the level menu above it,
// and in tag-graph mode the zone that makes a dropped tag a root. Notes dragged from the list
// drop on tag rows; tag rows drag onto each other (above or below: reorder, with Ctrl: nest).
// No widget per row; what a drop asks for is told by signals.

#include "services/explorer/tag_tree_builder.h"
#include "utils/app_api.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <map>

class QStackedWidget;
class QToolButton;

namespace skerrow::sidebar {

class SKERROW_APP_API TagTreeModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, IdRole, UntaggedRole, NoteRole };
    enum Kind { tagRow = 1, noteRow = 2 };
    static inline const QString kTagMime = QStringLiteral("application/x-skerrow-tag-id");
    static inline const QString kPathMime = QStringLiteral("application/x-skerrow-tag-path");

    explicit TagTreeModel(QObject* parent = nullptr);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Where the pointer is over the row a drop aims at: above its middle, and Ctrl held.
    void setDropHint(bool above, bool nest) {
        above_ = above;
        nest_ = nest;
    }
    void setGraphMode(bool on) { graphMode_ = on; }
    bool graphMode() const { return graphMode_; }

    // What may drop where (the tag graph decides for tags).
    std::function<bool(const QString& noteId, const QString& tagName, bool untaggedRow)> acceptNote;
    std::function<bool(const QString& draggedId, const QString& rowId)> acceptTag;
    // Tag-path mode: a note takes the row's whole path; a path moves under the row.
    std::function<bool(const QString& noteId, const QString& rowKey)> acceptNoteOnPath;
    std::function<bool(const QString& draggedKey, const QString& rowKey)> acceptPath;

signals:
    void noteDropped(QString noteId, QString tagName);
    void tagDropped(QString draggedId, QString rowId, bool above, bool nest);
    void noteDroppedOnPath(QString noteId, QString rowKey);
    void pathDropped(QString draggedKey, QString rowKey);

private:
    bool above_ = false;
    bool nest_ = false;
    bool graphMode_ = true;
};

// The zone above the graph's rows that a tag is dropped on to become a root.
class SKERROW_APP_API RootDropZone : public QLabel {
    Q_OBJECT
public:
    explicit RootDropZone(QWidget* parent = nullptr);
    void retranslate();

signals:
    void tagDropped(QString tagId);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHover(bool on);
    bool hover_ = false;
};

class SKERROW_APP_API TagTreeWidget : public QTreeView {
    Q_OBJECT
public:
    explicit TagTreeWidget(TagTreeModel* model, QWidget* parent = nullptr);

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void hint(const QPoint& pos, Qt::KeyboardModifiers mods);
    TagTreeModel* model_;
};

class SKERROW_APP_API TagTreeView : public QWidget {
    Q_OBJECT
public:
    explicit TagTreeView(QWidget* parent = nullptr);

    // Shows the tree; expanded holds each node's open state (nodes not in it start closed and
    // are added closed). The sort mode marks its menu row (graph mode).
    void setTree(explorer::TagTree tree, bool graphMode, std::map<QString, bool>* expanded, const QString& sortMode);
    void retranslate();

    TagTreeModel* model() const { return model_; }
    TagTreeWidget* tree() const { return view_; }
    QToolButton* sortButton() const { return sort_; }
    QToolButton* levelButton() const { return level_; }
    RootDropZone* rootZone() const { return rootZone_; }
    QLabel* emptyLabel() const { return empty_; }
    const explorer::TagTree& current() const { return tree_; }
    // The model index of the node with that key (invalid when not shown).
    QModelIndex indexOfKey(const QString& key) const;
    void chooseLevel(int value);

signals:
    void noteActivated(QString noteId);
    void noteMenuRequested(QPoint globalPos, QString noteId);
    void tagMenuRequested(QPoint globalPos, QString key);
    // A secondary press where no row is.
    void emptyAreaMenuRequested(QPoint globalPos);
    void sortModeChosen(QString mode);
    void expansionChanged();

private:
    void rebuildModel();
    void restoreExpansion(const QModelIndex& parent);

    explorer::TagTree tree_;
    bool graphMode_ = true;
    std::map<QString, bool>* expanded_ = nullptr;
    QString sortMode_;
    bool rebuilding_ = false;
    TagTreeModel* model_;
    TagTreeWidget* view_;
    QToolButton* sort_;
    QToolButton* level_;
    RootDropZone* rootZone_;
    QLabel* empty_;
    QStackedWidget* stack_;
};

}  // namespace skerrow::sidebar
