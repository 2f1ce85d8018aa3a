#pragma once

// The list view of the note list: rows painted by a delegate, and the gestures of
// the rows. A click opens the note or, with Ctrl, Shift or in multi-selection,
// changes the selection; a held and moved press drags the note (or, in
// multi-selection, selects the rows passed over); a press held still enters
// multi-selection or opens the menu; the secondary button, the Menu key and
// Shift+F10 open the note menu; Enter opens; Shift+Up and Shift+Down extend the
// selection. In the narrow layout a row swiped sideways asks to pin (towards the
// end) or trash (towards the start) its note.

#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include "utils/clock.h"

#include <QListView>
#include <functional>
#include <memory>

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {

class RowDelegateBase;
class SidebarListModel;
struct RowContext;

class SKERROW_APP_API NoteListView : public QListView {
    Q_OBJECT
public:
    // The MIME type a dragged note row carries: its note id in UTF-8.
    static inline const QString kNoteMime = QStringLiteral("application/x-skerrow-note-id");
    static constexpr int kLongPressMs = 500;
    // Below this window width the layout is the narrow one, whose rows swipe.
    static constexpr int kNarrowLayoutWidth = 635;
    // A swipe moved this share of the row's width completes.
    static constexpr double kSwipeThreshold = 0.4;

    NoteListView(explorer::SelectionModel& selection, QWidget* parent = nullptr);
    ~NoteListView() override;
    void setRowDelegate(RowDelegateBase* delegate);
    // The rows' shared state, where a swipe or drag marks its row for the painters.
    void setRowContext(std::shared_ptr<RowContext> context) { context_ = std::move(context); }
    // Rows swipe in the narrow layout while multi-selection is off.
    bool swipeEnabled() const;
    // The displayed list (range selection reads it at each click).
    void setDisplayedNotes(std::function<explorer::EntryList()> displayed) { displayed_ = std::move(displayed); }
    SidebarListModel* rowModel() const;
    explorer::Entry noteAt(int row) const;
    // Opens the inline rename field on the row (the only way it opens).
    bool editRow(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }

signals:
    void openRequested(explorer::Entry note);
    void menuRequested(QPoint globalPos, explorer::Entry note);
    void headerActivated(int row);
    void conflictClicked(explorer::Entry note);
    // A swipe completed on the note's row; the row itself slides back.
    void swiped(explorer::Entry note, bool towardsEnd);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void startNoteDrag(const explorer::Entry& note);
    // Shift+Up/Down: the current row moves to the next note that way and the selection spans
    // from the anchor (the note the span started on) to it.
    void extendSelection(const explorer::Entry& from, int step);
    bool wideWindow() const;
    void setSwipe(const NoteId& id, int offset);

    explorer::SelectionModel& selection_;
    RowDelegateBase* delegate_ = nullptr;
    std::function<explorer::EntryList()> displayed_;
    void startLongPress();
    void stopLongPress();
    void longPressFired();
    Clock::TimerId longPress_ = 0;
    QPoint pressPos_;
    QPoint pressGlobal_;
    int pressRow_ = -1;
    bool moved_ = false;
    bool longPressed_ = false;
    bool swiping_ = false;
    std::shared_ptr<RowContext> context_;
    NoteId lastEntered_;
};

}  // namespace skerrow::sidebar
