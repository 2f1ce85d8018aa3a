#pragma once

// The agenda's edit mode: every listed reminder as one editable line (completed mark, colour
// stripe, title, time, repeat, delete) and a last line that adds one. It edits the session it
// was made with and stores nothing; its host saves the session. Ctrl+S saves and Ctrl+N adds a
// row while the focus is inside it, ahead of the window's own shortcuts. The time and repeat
// cells are the time and repeat chips.

#include "services/explorer/agenda_edit_session.h"
#include "utils/app_api.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API AgendaQuickEditor : public QWidget {
    Q_OBJECT
public:
    using Session = std::shared_ptr<explorer::AgendaEditSession>;
    // From this row width on a row stands on one line; narrower, its chips take a second line.
    static constexpr int kOneLineWidth = 420;
    AgendaQuickEditor(Session session, std::function<QCoro::Task<void>(Session)> onSave, std::function<void()> onCancel,
                      std::function<void()> onChanged, QWidget* parent = nullptr);
    ~AgendaQuickEditor() override;

    const Session& session() const { return session_; }
    int dirtyCount() const { return session_->dirtyCount(); }
    bool isSaving() const { return saving_; }

    // Ignored while a save runs; a failure of the host's save is passed on, the rows kept.
    QCoro::Task<void> handleSave();
    // Asks "Discard changes?" first when something changed.
    QCoro::Task<void> handleCancel();
    void addNewRow();
    // The title field of a row (none for read-only titles).
    QLineEdit* titleField(const QString& rowId) const { return titles_.value(rowId); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* lineFor(const explorer::EditRow& row);
    void focusTitle(const QString& rowId);
    void notifyParent();

    Session session_;
    std::function<QCoro::Task<void>(Session)> onSave_;
    std::function<void()> onCancel_;
    std::function<void()> onChanged_;
    bool saving_ = false;
    QWidget* list_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
    QHash<QString, QPointer<QLineEdit>> titles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
