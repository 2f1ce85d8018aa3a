#include "ui/sidebar/note_list_view.h"

#include "config/s.h"
#include "services/explorer/selection_model.h"
#include "ui/sidebar/note_row_text.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "widgets/common/theme_roles.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace skerrow::sidebar {

NoteListView::NoteListView(explorer::SelectionModel& selection, QWidget* parent)
    : QListView(parent), selection_(selection) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(400);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
}

void NoteListView::setRowDelegate(RowDelegateBase* delegate) {
    delegate_ = delegate;
    setItemDelegate(delegate);
}

SidebarListModel* NoteListView::rowModel() const { return qobject_cast<SidebarListModel*>(model()); }

explorer::Entry NoteListView::noteAt(int row) const {
    SidebarListModel* m = rowModel();
    if (!m || row < 0 || row >= m->rowCount()) return nullptr;
    return m->item(row).note;
}

bool NoteListView::wideWindow() const { return window()->width() >= 600; }

bool NoteListView::swipeEnabled() const {
    return window()->width() < kNarrowLayoutWidth && !selection_.isMultiSelectMode();
}

void NoteListView::setSwipe(const NoteId& id, int offset) {
    if (!context_) return;
    context_->swipeNote = offset ? id : NoteId();
    context_->swipeOffset = offset;
    viewport()->update();
}

void NoteListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    pressRow_ = index.isValid() ? index.row() : -1;
    pressPos_ = event->position().toPoint();
    pressGlobal_ = event->globalPosition().toPoint();
    moved_ = false;
    longPressed_ = false;
    if (swiping_) setSwipe({}, 0);
    swiping_ = false;
    lastEntered_ = {};
    if (index.isValid()) setCurrentIndex(index);
    setFocus(Qt::MouseFocusReason);
    const explorer::Entry note = noteAt(pressRow_);
    if (event->button() == Qt::RightButton) {
        if (note) emit menuRequested(pressGlobal_, note);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !note) {
        event->accept();
        return;
    }
    selection_.pointerDown(note->noteId());
    lastEntered_ = note->noteId();
    startLongPress();
    event->accept();
}

void NoteListView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || pressRow_ < 0) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const explorer::Entry pressed = noteAt(pressRow_);
    const QPoint delta = event->position().toPoint() - pressPos_;
    if (!moved_ && delta.manhattanLength() >= QApplication::startDragDistance()) {
        moved_ = true;
        stopLongPress();
        // Sideways in the narrow layout is a swipe; any other movement drags as on wide windows.
        if (pressed && swipeEnabled() && std::abs(delta.x()) > std::abs(delta.y())) swiping_ = true;
        if (!swiping_ && pressed && !selection_.isMultiSelectMode() && wideWindow()) {
            // The drag runs its own loop; nothing of this press is read after it.
            pressRow_ = -1;
            startNoteDrag(pressed);
            return;
        }
    }
    if (swiping_) {
        const int width = visualRect(model()->index(pressRow_, 0)).width();
        setSwipe(pressed ? pressed->noteId() : NoteId(), std::clamp(delta.x(), -width, width));
        event->accept();
        return;
    }
    if (moved_ && selection_.isMultiSelectMode()) {
        const explorer::Entry over = noteAt(indexAt(event->position().toPoint()).row());
        if (over && over->noteId() != lastEntered_) {
            lastEntered_ = over->noteId();
            selection_.pointerEnter(over->noteId());
        }
    }
    event->accept();
}

void NoteListView::mouseReleaseEvent(QMouseEvent* event) {
    stopLongPress();
    const int row = pressRow_;
    pressRow_ = -1;
    const bool wasDragSelecting = selection_.dragSelecting();
    selection_.pointerUp();
    if (std::exchange(swiping_, false)) {
        const int offset = context_ ? context_->swipeOffset : 0;
        const explorer::Entry note = noteAt(row);
        const int width = row >= 0 ? visualRect(model()->index(row, 0)).width() : 0;
        // The row slides back whatever the swipe does; the list shows the result once rebuilt.
        setSwipe({}, 0);
        if (note && event->button() == Qt::LeftButton && width > 0 && std::abs(offset) >= kSwipeThreshold * width)
            emit swiped(note, (offset > 0) == (layoutDirection() == Qt::LeftToRight));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || row < 0 || longPressed_ || wasDragSelecting) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() != row) {
        event->accept();
        return;
    }
    const explorer::Entry note = noteAt(row);
    if (!note) {
        if (delegate_) {
            const RowGeometry g = delegate_->geometry(visualRect(index), index);
            const ListItem& it = rowModel()->item(row);
            if (it.kind == ItemKind::pinnedHeader && !g.foldButton.contains(event->position().toPoint())) {
                event->accept();
                return;
            }
        }
        emit headerActivated(row);
        event->accept();
        return;
    }
    if (delegate_) {
        const RowGeometry g = delegate_->geometry(visualRect(index), index);
        const QPoint p = event->position().toPoint();
        if (!g.checkbox.isEmpty() && g.checkbox.adjusted(-4, -4, 4, 4).contains(p)) {
            selection_.toggleNoteSelection(note->noteId());
            event->accept();
            return;
        }
        if (!g.conflict.isEmpty() && g.conflict.adjusted(-4, -4, 4, 4).contains(p)) {
            emit conflictClicked(note);
            event->accept();
            return;
        }
    }
    // Only the Control and Shift keys count.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool open = selection_.click(note->noteId(), mods & Qt::ControlModifier, mods & Qt::ShiftModifier,
                                       displayed_ ? displayed_() : explorer::EntryList{});
    if (open) emit openRequested(note);
    event->accept();
}

void NoteListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two clicks.
    mousePressEvent(event);
}

NoteListView::~NoteListView() { stopLongPress(); }

// The press timer runs on the clock facility, so tests advance it instead of waiting.
void NoteListView::startLongPress() {
    stopLongPress();
    const QPointer<NoteListView> self(this);
    longPress_ = Clock::current().schedule(kLongPressMs, [self] {
        if (!self) return;
        self->longPress_ = 0;
        self->longPressFired();
    });
}

void NoteListView::stopLongPress() {
    if (longPress_) Clock::current().cancel(std::exchange(longPress_, 0));
}

void NoteListView::longPressFired() {
    const explorer::Entry note = noteAt(pressRow_);
    if (!note) return;
    longPressed_ = true;
    if (selection_.longPress(note->noteId(), wideWindow())) emit menuRequested(pressGlobal_, note);
}

void NoteListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    const explorer::Entry note = index.isValid() ? noteAt(index.row()) : nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state() == EditingState) break;
        if (note) {
            if (selection_.click(note->noteId(), false, false, {})) emit openRequested(note);
        } else if (index.isValid()) {
            emit headerActivated(index.row());
        }
        event->accept();
        return;
    case Qt::Key_Space:
        if (note && selection_.isMultiSelectMode()) {
            selection_.toggleNoteSelection(note->noteId());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (note && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier) {
            extendSelection(note, event->key() == Qt::Key_Down ? 1 : -1);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
        if (note) emit menuRequested(viewport()->mapToGlobal(visualRect(index).center()), note);
        event->accept();
        return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            if (note) emit menuRequested(viewport()->mapToGlobal(visualRect(index).center()), note);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void NoteListView::extendSelection(const explorer::Entry& from, int step) {
    SidebarListModel* m = rowModel();
    if (!m) return;
    // The next note row that way; headers and the pinned card's rows between are passed over.
    int row = currentIndex().row() + step;
    while (row >= 0 && row < m->rowCount() && !noteAt(row)) row += step;
    const explorer::Entry target = noteAt(row);
    if (!target) return;
    const explorer::EntryList displayed = displayed_ ? displayed_() : explorer::EntryList{};
    const std::optional<NoteId>& anchor = selection_.anchor();
    const bool extending = selection_.isMultiSelectMode() && anchor && selection_.isSelected(*anchor);
    if (!extending || !selection_.selectSpan(*anchor, target->noteId(), displayed))
        selection_.selectSpan(from->noteId(), target->noteId(), displayed);
    const QModelIndex index = m->index(row);
    setCurrentIndex(index);
    scrollTo(index);
}

void NoteListView::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse opens the menu on press; this is the keyboard's way.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->accept();
        return;
    }
    const QModelIndex index = currentIndex();
    if (const explorer::Entry note = index.isValid() ? noteAt(index.row()) : nullptr)
        emit menuRequested(viewport()->mapToGlobal(visualRect(index).center()), note);
    event->accept();
}

bool NoteListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Only the rename command opens the field.
    if (trigger != AllEditTriggers) return false;
    return QListView::edit(index, trigger, event);
}

void NoteListView::startNoteDrag(const explorer::Entry& note) {
    auto* mime = new QMimeData;
    mime->setData(kNoteMime, note->noteId().toString().toUtf8());
    mime->setText(shownTitle(note->meta.title));
    const UiColors c = UiColors::of(*this);
    QPixmap card(QSize(260, 52) * devicePixelRatio());
    card.setDevicePixelRatio(devicePixelRatio());
    card.fill(Qt::transparent);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(faded(c.primary, 0.5), 1));
        p.setBrush(c.base);
        p.drawRoundedRect(QRectF(0.5, 0.5, 259, 51), 8, 8);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(c.onSurface);
        p.drawText(QRect(12, 6, 236, 20), Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(shownTitle(note->meta.title), Qt::ElideRight, 236));
        QFont s = font();
        s.setPixelSize(10);
        p.setFont(s);
        p.setPen(c.primary);
        p.drawText(QRect(12, 28, 236, 16), Qt::AlignVCenter,
                   localized(QStringLiteral("Moving note..."), QStringLiteral("移动笔记...")));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(20, 20));
    // The row stays in place, faded, while it is dragged.
    const QPointer<NoteListView> self(this);
    const std::shared_ptr<RowContext> context = context_;
    if (context) context->draggingNote = note->noteId();
    viewport()->update();
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    if (context) context->draggingNote = {};
    if (self) viewport()->update();
}

}  // namespace skerrow::sidebar
