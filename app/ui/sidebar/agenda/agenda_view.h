#pragma once

// The sidebar's agenda: upcoming reminders in time groups and the Completed tab, with the
// header (tabs, search, Edit, New Reminder, Clear all), the search field and type chips, the row
// cards with their actions, multi-select with its batch bar, and the edit mode. Rebuilt from
// its input at every refresh of the page; only the view settings live on. Every action is the
// host's (hooks). Rows are reached by keyboard: each card takes the focus, Enter opens its note,
// the Menu key or Shift+F10 opens its menu, Shift+Space starts multi-select, Space toggles a
// row, Escape leaves multi-select.

#include "services/explorer/agenda_edit_session.h"
#include "services/explorer/agenda_rows.h"
#include "utils/app_api.h"
#include "widgets/agenda/agenda_quick_editor.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {
class VaultSession;
}

namespace skerrow::sidebar {

class AgendaRowCard;

class SKERROW_APP_API AgendaView : public QWidget {
    Q_OBJECT
public:
    using Row = explorer::CalReminderItem;
    using Rows = QList<Row>;
    struct Hooks {
        std::function<QCoro::Task<void>(Row)> dismiss;
        std::function<QCoro::Task<void>(Row, qint64)> snoozeFromMenu;
        std::function<QCoro::Task<bool>(Row, qint64)> snoozeTo;
        std::function<QCoro::Task<void>(Row)> skipOnce;
        std::function<QCoro::Task<void>(Row)> reschedule;
        std::function<QCoro::Task<void>(Row)> editNote;
        std::function<QCoro::Task<void>(QString)> editStandalone;
        std::function<QCoro::Task<void>(Row)> deleteRow;
        std::function<QCoro::Task<void>(QString)> restore;
        std::function<QCoro::Task<void>()> newReminder;
        std::function<QCoro::Task<bool>()> clearCompleted;
        std::function<QCoro::Task<void>(Rows)> batchDismiss;
        std::function<QCoro::Task<void>(Rows, qint64)> batchSnooze;
        std::function<QCoro::Task<bool>(Rows)> batchDelete;
        std::function<QCoro::Task<void>(std::shared_ptr<explorer::AgendaEditSession>)> saveEdits;
        // The edit rows of the agenda's rows (the stored repeat rules read).
        std::function<QList<explorer::EditRow>(const Rows&)> editRows;
        // Opens the note when it is listed; false otherwise.
        std::function<bool(QString)> openNote;
        // The edit mode widens the sidebar; the width comes back when it ends.
        std::function<void()> enterEditWidth;
        std::function<void()> exitEditWidth;
    };
    struct Input {
        Rows rows;  // all merged rows, in time order
        QList<explorer::AgendaCompletedRow> completed;
        bool storeReady = false;
        bool hasStoredCompleted = false;  // a completed or dismissed reminder in the store
        QHash<QString, QString> noteTitles;  // the listed notes' titles by id
        qint64 nowMs = 0;
    };

    explicit AgendaView(QWidget* parent = nullptr);
    ~AgendaView() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void setInput(Input input);
    void retranslate() { rebuild(); }

    // ---- what users do ----
    void showCompleted(bool completed);
    void setSearchShown(bool shown);
    void setSearchText(const QString& text);
    void setFilter(explorer::AgendaFilter filter);
    void showAllInGroups() { groupLimit_ += 20; rebuild(); }
    void showMoreCompleted() { completedLimit_ += 20; rebuild(); }
    void startMultiSelect(const QString& key);
    void toggleSelected(const QString& key);
    void endMultiSelect();
    void selectAllShown();
    void setExpanded(const QString& key);
    void enterEditMode();
    void exitEditMode();
    // Opens the row's menu at a global position and runs the chosen entry.
    void showRowMenu(const Row& row, QPoint globalPos);
    void showSnoozeMenu(const Row& row, QPoint globalPos);
    // A menu entry's value run for the row ("edit", "open_note", "done", "snooze_1h", ...).
    void runMenuChoice(const Row& row, const QString& value);
    // The entries of a row's menu: value and text, "-" for a divider.
    static QList<QPair<QString, QString>> menuEntries(const Row& row);
    // A tap: open the note when listed, then edit.
    void activate(const Row& row);
    // Hands the keyboard to the first row, or the header when there is none. The view may not be
    // showing yet (the sidebar shows it at its next refresh): then it takes the focus when shown.
    void focusFirst();

    // ---- state ----
    bool showingCompleted() const { return completed_; }
    bool multiSelect() const { return multi_; }
    const QSet<QString>& selectedKeys() const { return selected_; }
    bool editMode() const { return editMode_; }
    bool searchShown() const { return searchShown_; }
    int groupLimit() const { return groupLimit_; }
    const Rows& shownRows() const { return filtered_; }
    AgendaQuickEditor* editor() const { return editor_; }
    // The view's place in the focus chain (a widget that takes no focus cannot hold one): its
    // controls follow it, made anew at every redraw.
    QWidget* focusAnchor() const;
    // The card of a row key (null when not shown).
    AgendaRowCard* card(const QString& key) const;
    // Whether the layout is the narrow one (page narrower than 635).
    bool compactRows() const;

signals:
    void message(QString text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class AgendaRowCard;
    bool applyPendingFocus();
    void rebuild();
    void buildHeader(QVBoxLayout* into);
    void buildSearch(QVBoxLayout* into);
    void buildBatchBar(QVBoxLayout* into);
    void buildUpcoming(QVBoxLayout* into);
    void buildCompleted(QVBoxLayout* into);
    void buildEditMode(QVBoxLayout* into);
    void addGroup(QVBoxLayout* into, const QString& title, const Rows& rows, bool error);
    Rows selectedShown() const;
    void focusNext(const QString& key, int step);
    template <typename F>
    void launch(F&& task) {
        auto t = task();
        Q_UNUSED(t);
    }

    Hooks hooks_;
    Input input_;
    Rows filtered_;
    bool completed_ = false;
    int completedLimit_ = 10;
    int groupLimit_ = 20;
    bool editMode_ = false;
    QString expanded_;
    bool searchShown_ = false;
    QString search_;
    explorer::AgendaFilter filter_ = explorer::AgendaFilter::all;
    bool multi_ = false;
    bool focusPending_ = false;
    QSet<QString> selected_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<AgendaQuickEditor> editor_;
    QPointer<QLineEdit> searchField_;
    QHash<QString, QPointer<AgendaRowCard>> cards_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The view's input from the open vault: the note entries' reminders and due dates, the store's
// reminders while it is ready, the recent history (the Completed tab), read once at nowMs.
SKERROW_APP_API AgendaView::Input agendaInputFor(const std::shared_ptr<VaultSession>& session, const explorer::EntryList& notes,
                                                 qint64 nowMs);

}  // namespace skerrow::sidebar
