#pragma once

// "Sync Conflicts": the open vault's unresolved conflicts, each with its note's title, its path,
// when it arose and both files' dates and sizes, and three ways to settle it: keep the local
// version, compare the two, use the cloud version (after a question). It reads and changes the
// records only through the vault's conflict store. Up and Down move between conflicts, Left and
// Right between a conflict's buttons; Enter runs the focused button (Compare on a conflict
// itself); Esc closes.

#include "core/sync/conflict_store.h"
#include "ui/sync/conflict_versions.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace skerrow {

class VaultSession;

class SKERROW_APP_API ConflictManagerDialog : public QFrame {
    Q_OBJECT
public:
    using TitleForNoteId = std::function<QString(const QString& noteId)>;

    // titleForNoteId: the title of a known note, else the id; empty: the id itself.
    ConflictManagerDialog(std::shared_ptr<ConflictStore> store, std::weak_ptr<VaultSession> session,
                          std::function<void()> onResolved, TitleForNoteId titleForNoteId, QWidget* parent = nullptr);
    ~ConflictManagerDialog() override;

    // Shows it over host's window and completes when it closes.
    static QCoro::Task<void> open(QWidget* host, std::shared_ptr<ConflictStore> store,
                                  std::weak_ptr<VaultSession> session, std::function<void()> onResolved,
                                  TitleForNoteId titleForNoteId);

    enum class Body { loading, error, empty, list };
    Body body() const;
    bool isFinished() const { return finished_; }
    const QList<ConflictRecord>& conflicts() const { return conflicts_; }
    // The items in order; each holds buttons named "keepLocal", "compare" and "useCloud".
    QList<QFrame*> items() const { return items_; }
    QPushButton* button(int item, const char* name) const;
    QLabel* snack() const { return snack_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* retryButton() const { return retry_; }
    QSize sizeHint() const override;

signals:
    void finished();
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct StatPair {
        std::optional<ConflictFileFacts> local, cloud;
    };
    void build();
    void render();
    QFrame* buildItem(const ConflictRecord& record, int index);
    void finish();
    bool handleKey(QObject* watched, QKeyEvent* event);
    void focusItem(int index);
    int itemOf(QObject* watched) const;
    QCoro::Task<void> loadConflicts();
    QCoro::Task<void> keepLocal(ConflictRecord record);
    QCoro::Task<void> useCloud(ConflictRecord record);
    QCoro::Task<void> openCompare(ConflictRecord record);

    const std::shared_ptr<ConflictStore> store_;
    const std::weak_ptr<VaultSession> session_;
    std::function<void()> onResolved_;
    TitleForNoteId titleForNoteId_;
    QList<ConflictRecord> conflicts_;
    QHash<QString, StatPair> stats_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool finished_ = false;

    QStackedWidget* stack_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* listHolder_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QList<QFrame*> items_;
    QLabel* snack_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace skerrow
