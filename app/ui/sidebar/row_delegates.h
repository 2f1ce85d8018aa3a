#pragma once

// The painters of the note list: title rows (one line) and note rows (badge, title,
// time or score, tags, snippet), with the headers, the pinned card and the inline
// rename field that both lists share. Nothing is a widget per row.

#include "ui/sidebar/row_context.h"
#include "utils/app_api.h"

#include <QStyledItemDelegate>
#include <memory>

class QLineEdit;

namespace skerrow::sidebar {

class SidebarListModel;
struct ListItem;

// The parts of a row the view hit-tests.
struct RowGeometry {
    QRect checkbox;   // multi-selection check box (empty when off)
    QRect title;      // where the rename field goes
    QRect conflict;   // the sync-conflict dot (empty without a conflict)
    QRect foldButton; // the pinned card's fold button
};

class SKERROW_APP_API RowDelegateBase : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowDelegateBase(std::shared_ptr<const RowContext> context, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    RowGeometry geometry(const QRect& rect, const QModelIndex& index) const;
    // Minimum heights: title row 34 (plus a 4 gap), note row 72 with a snippet, 48 with tags, else 40.
    int rowHeight(const SidebarListModel& model, int row) const;

signals:
    // Escape or a click outside the field: the typed text is dropped.
    void renameCancelled();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

    virtual void paintTitleRow(QPainter* p, const QRect& r, const ListItem& item, bool hovered) const;
    virtual void paintNoteRow(QPainter* p, const QRect& r, const SidebarListModel& model, int row,
                              bool hovered) const;
    void paintHeader(QPainter* p, const QRect& r, const ListItem& item) const;
    void paintPinnedFrame(QPainter* p, const QRect& r, const ListItem& item) const;
    void paintBackground(QPainter* p, const QRect& r, const NoteEntry& note, bool hovered) const;
    // What a swiped row uncovers: the pin (towards the end) or the trash (towards the start).
    void paintSwipeBackground(QPainter* p, const QRect& r, const NoteEntry& note, int offset,
                              Qt::LayoutDirection direction) const;
    void paintCheckbox(QPainter* p, const QRect& r, bool checked) const;
    void paintBadge(QPainter* p, const QPoint& centre, const NoteEntry& note) const;

    std::shared_ptr<const RowContext> context_;
};

class SKERROW_APP_API TitleRowDelegate : public RowDelegateBase {
    Q_OBJECT
public:
    using RowDelegateBase::RowDelegateBase;
};

class SKERROW_APP_API NoteRowDelegate : public RowDelegateBase {
    Q_OBJECT
public:
    using RowDelegateBase::RowDelegateBase;
};

// Kind icon glyph names; a task's status icon in the badge.
QString kindIconName(NoteKind kind);
// The badge's icon and status colour (none: paper-derived colours).
struct BadgeLook {
    QString icon;
    QColor iconColor;
    QColor background;
    bool pinnedMark = false, lockedMark = false, hiddenMark = false;
    std::optional<QColor> priorityDot;
};
SKERROW_APP_API BadgeLook badgeLook(const NoteEntry& note, const RowContext& context);
// The kind icon colour of a title row: paper-derived, on-surface at 0.55 when the paper does not parse.
SKERROW_APP_API QColor titleIconColor(const NoteEntry& note, const RowContext& context);

}  // namespace skerrow::sidebar
