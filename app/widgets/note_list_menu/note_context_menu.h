#pragma once

// The note list's pop-up menus: one for a note, one for the multi-selection, each
// ending in "More..." (a modal list navigable by keys). A chosen entry's id goes to
// the dispatcher, which calls one callback; unknown ids do nothing.

#include "utils/app_api.h"
#include "widgets/note_list_menu/menu_callbacks.h"
#include "widgets/note_list_menu/menu_items.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QMenu;

namespace skerrow {

class SKERROW_APP_API NoteContextMenu {
public:
    // Completes when the chosen action has completed, or at once when dismissed.
    static QCoro::Task<void> showSingleSelect(QWidget* context, NoteRef note, QPoint position,
                                              const NoteMenuCallbacks& callbacks, bool showOpenInNewWindow);
    // True when "Cancel Selection" was chosen (the caller ends the multi-selection).
    static QCoro::Task<bool> showMultiSelect(QWidget* context, QPoint position, NoteRefs notes,
                                             const NoteMenuCallbacks& callbacks);
    // Exactly one of note and notes is given.
    static QCoro::Task<void> handleAction(QString id, NoteRef note, std::optional<NoteRefs> notes,
                                          const NoteMenuCallbacks& callbacks);
    // The more-actions dialog over context's window; the chosen id, none when closed.
    static QCoro::Task<std::optional<QString>> showMoreMenu(QWidget* context, std::vector<MoreMenuItem> items);

    // Whether choosing the id would reach a callback of the record (the menus' own ids always do).
    static bool handles(const QString& id, const NoteMenuCallbacks& callbacks);
    // Entries no callback takes are shown disabled rather than doing nothing.
    static void markAvailable(std::vector<NoteMenuEntry>& entries, const NoteMenuCallbacks& callbacks);
    static void markAvailable(std::vector<MoreMenuItem>& items, const NoteMenuCallbacks& callbacks);
    // The pop-up of entries (tests read and trigger it); ids are the actions' data.
    static QMenu* buildMenu(QWidget* parent, const std::vector<NoteMenuEntry>& entries);
    // The menu or dialog open now, if any (tests).
    static QMenu* openMenu();
};

// The more-actions dialog's list: highlighted index, arrows wrap, Enter or Space chooses.
class SKERROW_APP_API MoreMenuDialog : public QWidget {
    Q_OBJECT
public:
    explicit MoreMenuDialog(std::vector<MoreMenuItem> items, QWidget* parent = nullptr);
    int selectedIndex() const { return selected_; }
    const std::vector<MoreMenuItem>& items() const { return items_; }
    // (from + step) modulo the count, non-negative; none for an empty list.
    static std::optional<int> findNextEnabled(int from, int step, int count);
    // The same, stepping on over disabled entries; none when every entry is disabled.
    static std::optional<int> findNextEnabled(int from, int step, const std::vector<bool>& enabled);

signals:
    void chosen(QString id);
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index);
    std::vector<bool> enabledRows() const;
    std::vector<MoreMenuItem> items_;
    std::vector<QWidget*> rows_;
    int selected_ = 0;
};

}  // namespace skerrow
