#pragma once

// The dialog a whiteboard asks through its host for a note to reference: the vault's notes,
// filtered by title as the user types (ignoring case, anywhere in the title), one row each
// ("Untitled" for an empty title). The answer is the note's id and the title as shown.
// Keys: typing filters, Up and Down move through the rows from the search field, Enter takes
// the current row (the first one while none is chosen), Escape closes with no answer.

#include "utils/app_api.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace skerrow {

struct NotePickerEntry {
    QString id;
    QString title;
};

class SKERROW_APP_API CanvasNotePickerDialog : public QDialog {
    Q_OBJECT

public:
    explicit CanvasNotePickerDialog(QList<NotePickerEntry> notes, QWidget* parent = nullptr);

    // The notes shown for the query: all for an empty one, else those whose title contains it.
    static QList<NotePickerEntry> filtered(const QList<NotePickerEntry>& notes, const QString& query);
    static QString shownTitle(const NotePickerEntry& e);

    void setQuery(const QString& query);
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    // The chosen (id, title), none until a row was taken.
    const std::optional<QPair<QString, QString>>& choice() const { return choice_; }

    // Shows the dialog modally over parent; none without notes (no dialog) or when closed.
    static std::optional<QPair<QString, QString>> pick(QWidget* parent, const QList<NotePickerEntry>& notes);
    // The same without a nested event loop: the dialog opens window-modal and the answer comes
    // when it closes (none as well when parent goes first).
    static QCoro::Task<std::optional<QPair<QString, QString>>> ask(QWidget* parent, QList<NotePickerEntry> notes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void take(QListWidgetItem* item);

    QList<NotePickerEntry> notes_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    std::optional<QPair<QString, QString>> choice_;
};

}  // namespace skerrow
