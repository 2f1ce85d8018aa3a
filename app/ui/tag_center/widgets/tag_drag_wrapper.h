#pragma once

// Tag rows as drag sources and drop targets. handleTagDrop gives a dropped tag its new parents
// (the plan and write live in core/tags/tag_drop) and shows the outcome in the caller's message
// bar. TagDragWrapper makes the rows of an item view draggable after a 150 ms press and accepts
// drops of other tags on them; TagRootDropZone takes a drop to make the tag a root.

#include "core/tags/tag_drop.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractItemView;
class QDrag;
class QLabel;
class QMimeData;
class QModelIndex;
class QWidget;

namespace skerrow {

class TagServiceV2;
class VaultSession;

// The payload of a tag drag: the dragged tag's id, under the sidebar's tag MIME type.
struct SKERROW_APP_API TagDragData {
    static const QString kMime;
    QString tagId;
    QMimeData* toMime() const;
    static std::optional<TagDragData> fromMime(const QMimeData* mime);
};

struct TagDropCallbacks {
    std::function<void()> onRefresh;
    // The transient bar at the bottom of the window; error tints it. Absent: the status signal.
    std::function<void(QString text, bool error)> showMessage;
};

// Plans and stores the drop, refreshes, and shows its message while the context is still shown.
SKERROW_APP_API QCoro::Task<TagDropOutcome> handleTagDrop(QWidget* context, std::weak_ptr<VaultSession> session,
                                                          QString draggedId, std::optional<QString> targetId,
                                                          TagDropCallbacks callbacks, bool appendMode = false);
// The same on a service the caller holds open.
SKERROW_APP_API QCoro::Task<TagDropOutcome> handleTagDrop(QWidget* context, TagServiceV2& service, QString draggedId,
                                                          std::optional<QString> targetId, TagDropCallbacks callbacks,
                                                          bool appendMode = false);

// Ctrl or Meta (Cmd) in the modifiers.
SKERROW_APP_API bool ctrlOrCmd(Qt::KeyboardModifiers modifiers);

class SKERROW_APP_API TagDragWrapper : public QObject {
    Q_OBJECT
public:
    static constexpr int kPressMs = 150;
    using IdAt = std::function<QString(const QModelIndex&)>;
    using DropAction = std::function<void(QString draggedId, QString targetId, bool appendMode)>;

    TagDragWrapper(QAbstractItemView* view, const TagServiceV2& service, IdAt idAt, DropAction onDrop);
    ~TagDragWrapper() override;

    // Runs the drag; the default is QDrag::exec (tests replace it).
    std::function<void(QDrag*)> execDrag;

    // The chip of a tag at 105 % and 90 % opacity on a rounded transparent surface.
    static QPixmap dragPixmap(const TagServiceV2& service, const QString& tagId, qreal dpr);

    // The row of an accepted drag under the pointer, else empty.
    QString hoveredId() const { return hovered_; }
    // The tag whose row is being dragged, else empty.
    QString draggingId() const { return dragging_; }
    bool appendFlag(const QString& rowId) const { return appendFlags_.value(rowId, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();
    void setHovered(const QString& id);
    QString rowIdAt(QPoint pos) const;

    QPointer<QAbstractItemView> view_;
    // Compared as a plain object: events still reach the filter while the view is torn down,
    // when it is no longer a view.
    QPointer<QObject> viewport_;
    const TagServiceV2& service_;
    IdAt idAt_;
    DropAction onDrop_;
    Timer press_;
    QString pressId_;
    QPoint pressPos_;
    QString dragging_;
    QString hovered_;
    QString overRow_;      // the row the current drag last entered
    bool overAccepted_ = false;
    QHash<QString, bool> appendFlags_;
    QWidget* overlay_ = nullptr;
    friend class TagDragOverlay;
};

class SKERROW_APP_API TagRootDropZone : public QFrame {
    Q_OBJECT
public:
    explicit TagRootDropZone(std::function<void(QString tagId)> onDrop, QWidget* parent = nullptr);
    bool hovering() const { return hovering_; }
    QString text() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHovering(bool on);
    std::function<void(QString)> onDrop_;
    QLabel* label_ = nullptr;
    bool hovering_ = false;
};

}  // namespace skerrow
