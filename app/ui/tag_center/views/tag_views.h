#pragma once

// The tag centre's four views of the tags: a tree with the review of inferred parents, a list
// table, cards and a cloud. Each is given the page's inputs, reads the tag service afresh on
// every rebuild and changes tags through it; the page's keys act on the current row, the Menu
// key opens the row's tag menu.

#include "core/tags/tag_centre_views.h"
#include "utils/app_api.h"
#include "utils/ordered_map.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractItemView;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QTreeView;
class QModelIndex;

namespace skerrow {

class TagDragWrapper;
class TagRootDropZone;
class TagServiceV2;
class VaultSession;

namespace tag_centre {

struct TagViewInputs {
    QString searchQuery;
    std::optional<QString> selectedTagId;
    std::function<void(QString)> onTagSelected;
    std::function<void(QString)> onEditStyle;
    std::function<void(QStringList)> onMergeTags;
    OrderedMap<qint64> noteCounts;
    std::function<void()> onRefresh;
    std::function<void(QString)> onFilterNotes;
    QStringList selectedTagIds;  // the page's multi-selection, in selection order
    std::function<void(QString, bool)> onToggleSelection;
    std::function<void()> onCreateTag;
    // A short message at the bottom of the page; error tints it.
    std::function<void(QString, bool)> onMessage;
};

// What every view shares: its inputs, the service, the current row's tag and its menu.
class SKERROW_APP_API TagViewBase : public QWidget {
    Q_OBJECT
public:
    TagViewBase(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);

    void setInputs(TagViewInputs inputs) { in_ = std::move(inputs); }
    const TagViewInputs& inputs() const { return in_; }
    // Reads the tags again and shows them; keeps the current row where it can.
    virtual void rebuild() = 0;
    // Highlights the page's selected tag without rebuilding.
    virtual void showSelected(const std::optional<QString>& tagId) = 0;
    // The widget that takes the focus when the view is shown.
    virtual QWidget* focusTarget() = 0;

    // The tag menu of a row, with Filter Notes by Tag; its choice carried out.
    void openMenu(const QString& tagId, QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The current row's tag, for the Menu key.
    virtual std::optional<QString> currentTag() const = 0;
    QPoint menuPosition() const;
    // A choice of View Inference Details: the tree turns review on, the others ignore it.
    virtual void onInferenceDetails() {}
    // A tag dropped on a row (target) or on the root zone (none), through handleTagDrop.
    void dropTag(const QString& draggedId, const std::optional<QString>& targetId, bool appendMode);
    // Makes the view's rows draggable tag rows.
    TagDragWrapper* makeDraggable(QAbstractItemView* view);

    TagServiceV2& service_;
    std::weak_ptr<VaultSession> session_;
    TagViewInputs in_;
    bool rebuilding_ = false;
};

class SKERROW_APP_API TagTreeView : public TagViewBase {
    Q_OBJECT
public:
    TagTreeView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    void rebuild() override;
    void showSelected(const std::optional<QString>& tagId) override;
    QWidget* focusTarget() override;

    bool reviewMode() const { return review_; }
    void setReviewMode(bool on);
    QTreeView* tree() const { return tree_; }
    TagDragWrapper* dragWrapper() const { return drag_; }
    TagRootDropZone* rootZone() const { return rootZone_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* reviewButton() const { return reviewButton_; }
    QToolButton* confirmButton() const { return confirm_; }
    QToolButton* rejectButton() const { return reject_; }
    QToolButton* evidenceButton() const { return evidence_; }
    // "View all memberships" of the current row; enabled when its tag has two or more parents.
    QToolButton* membershipsButton() const { return memberships_; }
    // The inferred link under which the current row hangs, when review can act on it.
    std::optional<std::pair<QString, QString>> currentInferredLink() const;

    QCoro::Task<void> confirmCurrent();
    QCoro::Task<void> rejectCurrent();
    QCoro::Task<void> showEvidence();
    // The current tag's parents dialog: a line opens that parent, "Set as Primary" (review only)
    // moves the tag under it.
    QCoro::Task<void> showParents();
    QCoro::Task<void> setPrimaryParent(QString tagId, QString parentId);

protected:
    std::optional<QString> currentTag() const override;
    void onInferenceDetails() override { setReviewMode(true); }

private:
    void updateReviewControls();
    QTreeView* tree_ = nullptr;
    TagDragWrapper* drag_ = nullptr;
    TagRootDropZone* rootZone_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* banner_ = nullptr;
    QPushButton* reviewButton_ = nullptr;
    QWidget* reviewRow_ = nullptr;
    QToolButton* evidence_ = nullptr;
    QToolButton* confirm_ = nullptr;
    QToolButton* reject_ = nullptr;
    QToolButton* memberships_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addRoot_ = nullptr;
    QSet<QString> expanded_;
    bool review_ = false;
};

class SKERROW_APP_API TagListView : public TagViewBase {
    Q_OBJECT
public:
    TagListView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    void rebuild() override;
    void showSelected(const std::optional<QString>& tagId) override;
    QWidget* focusTarget() override;
    QTableView* table() const { return table_; }
    TagDragWrapper* dragWrapper() const { return drag_; }
    QLabel* emptyLabel() const { return empty_; }
    // The rows' tag ids in shown order.
    QStringList rowIds() const;
    void sortBy(TagSortOption option, bool ascending);
    // The tick of a row (the last column): adds the tag to the page's multi-selection or takes it out.
    void setTicked(const QString& tagId, bool on);
    static constexpr int kTickColumn = 3;

protected:
    std::optional<QString> currentTag() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* table_ = nullptr;
    TagDragWrapper* drag_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* create_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    TagSortOption sort_ = TagSortOption::name;
    bool ascending_ = true;
};

class SKERROW_APP_API TagCardView : public TagViewBase {
    Q_OBJECT
public:
    TagCardView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    void rebuild() override;
    void showSelected(const std::optional<QString>& tagId) override;
    QWidget* focusTarget() override;
    QListView* grid() const { return grid_; }
    QLabel* emptyLabel() const { return empty_; }
    QStringList cardIds() const;  // without the New Tag cell
    // The inline rename of a card; Enter and focus loss submit once, Escape cancels.
    void startRename(const QString& tagId);
    bool renaming() const { return renaming_.has_value(); }
    QCoro::Task<void> renameTag(QString oldId, QString newName);

protected:
    std::optional<QString> currentTag() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endRename(bool submit);
    QListView* grid_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::optional<QString> renaming_;
};

class SKERROW_APP_API TagCloudView : public TagViewBase {
    Q_OBJECT
public:
    TagCloudView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    void rebuild() override;
    void showSelected(const std::optional<QString>& tagId) override;
    QWidget* focusTarget() override;
    QListView* cloud() const { return cloud_; }
    QLabel* emptyLabel() const { return empty_; }
    QList<CloudEntry> entries() const { return entries_; }

protected:
    std::optional<QString> currentTag() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* cloud_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QList<CloudEntry> entries_;
};

// The evidence of one inferred link; true to confirm, false to never infer, none to cancel.
// The parents dialog's answer: open that parent, or make it the primary one.
struct ParentsDialogAnswer {
    QString parentId;
    bool setPrimary = false;
};
SKERROW_APP_API QCoro::Task<std::optional<ParentsDialogAnswer>> showTagParentsDialog(QWidget* context,
                                                                                     const TagServiceV2& service,
                                                                                     QString tagId, bool review);
SKERROW_APP_API QCoro::Task<std::optional<bool>> showInferenceEvidenceDialog(QWidget* context, const TagServiceV2& service,
                                                                            QString childId, InferredEdge edge);

}  // namespace tag_centre
}  // namespace skerrow
