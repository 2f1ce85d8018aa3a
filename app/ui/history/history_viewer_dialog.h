#pragma once

// The modal dialog in which the user browses one note's history snapshots by date, compares a
// snapshot with the note's current content line by line, marks snapshots important, deletes
// them and restores one. The dialog never writes the note: restoring hands the snapshot's
// content to the caller's restore callback (the editor pane, which saves it as usual).
//
// It is a panel shown over a window in a ModalOverlay (openOver): at most 960 x 680, 32 from
// the window's edges, filling a window narrower than 600 logical pixels. A narrow dialog shows
// the list and the preview in turn (the preview while a snapshot is selected); otherwise both
// side by side.

#include "core/history/diff_utils.h"
#include "core/history/history_models.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QScrollArea;
class QHBoxLayout;

namespace skerrow {

class Timer;
class ModalOverlay;
class HistoryDiffView;
class VaultSession;

class SKERROW_APP_API HistoryViewerDialog : public QFrame {
    Q_OBJECT
public:
    // Receives the content of the snapshot to restore; its failure keeps the dialog open.
    using RestoreCallback = std::function<QCoro::Task<void>(json::Object content)>;

    struct Confirmation {
        QString title;
        QString text;
        QString confirmLabel;
        bool destructive = false;  // the confirm button in the error colour, else emphasised
    };
    // Asks the user; true only for an explicit yes.
    using AskConfirmation = std::function<QCoro::Task<bool>(Confirmation question)>;

    // The note's current document is read through its vault's session; once that has closed the
    // dialog shows "Vault not unlocked".
    HistoryViewerDialog(std::weak_ptr<VaultSession> session, QString vaultRoot, QString noteId, QString noteTitle,
                        RestoreCallback onRestore, QWidget* parent = nullptr);
    ~HistoryViewerDialog() override;

    // The dialog over host's window; it goes away with its overlay.
    static ModalOverlay* openOver(QWidget* host, std::weak_ptr<VaultSession> session, QString vaultRoot, QString noteId,
                                  QString noteTitle, RestoreCallback onRestore);

    // How the dialog ended: still open, closed, or closed after a restore.
    enum class Outcome { open, closed, restored };
    Outcome outcome() const { return outcome_; }
    QSize sizeHint() const override { return {960, 680}; }

    // The confirmation step, replaceable so that tests answer without a window.
    AskConfirmation askConfirmation;

    // ---- what the dialog shows (tests and accessibility) ----
    enum class Body { loading, error, empty, content };
    enum class Preview { prompt, loading, diff, unavailable };
    Body body() const;
    Preview preview() const;
    bool isNarrow() const;
    bool listShown() const;
    bool previewShown() const;
    bool bottomBarShown() const;
    QToolButton* backButton() const { return back_; }
    QToolButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    QLabel* errorLabel() const { return errorText_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* importantButton() const { return important_; }
    QPushButton* restoreButton() const { return restore_; }
    QLabel* snackLabel() const { return snack_; }
    // The list's rows in order: date headers and snapshot items (their object names tell which).
    QList<QWidget*> listRows() const;
    QList<QWidget*> snapshotItems() const;
    const std::optional<SnapshotMeta>& selectedSnapshot() const { return selected_; }
    const std::optional<HistoryMeta>& history() const { return history_; }
    // The diff on show: its lines and the header's label.
    const std::vector<DiffLineData>& diffLines() const;
    DiffStats diffStats() const;
    QLabel* diffHeaderLabel() const { return diffHeader_; }
    QLabel* addedChip() const { return addedChip_; }
    QLabel* removedChip() const { return removedChip_; }

    // ---- texts ----
    static QString formatDateKey(const QDateTime& timestamp, const QDateTime& now);
    static QString triggerLabel(const QString& trigger);
    static QString formatDateTime(const QDateTime& timestamp);
    static QString sizeText(qint64 bytes);

signals:
    void finished(Outcome outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct DiffResult {
        std::vector<DiffLineData> lines;
        DiffStats stats;
    };

    void buildWidgets();
    QWidget* buildHeader();
    QWidget* buildMainContent();
    QWidget* buildEmptyState();
    QWidget* buildErrorState();
    QWidget* buildBottomBar();
    // Brings every widget in line with the state.
    void render();
    void rebuildList();
    void updateTitle();
    void finish(Outcome outcome);
    void placeBottomButtons();
    void showSnack(const QString& text);

    QCoro::Task<void> loadHistory();
    QCoro::Task<std::optional<json::Object>> loadCurrentNoteContent();
    QCoro::Task<void> selectSnapshot(SnapshotMeta snapshot);
    void clearSelection();
    QCoro::Task<void> toggleImportant();
    QCoro::Task<void> deleteSnapshot();
    QCoro::Task<void> restoreSnapshot();

    const std::weak_ptr<VaultSession> session_;
    const QString vaultRoot_;
    const QString noteId_;
    const QString noteTitle_;
    RestoreCallback onRestore_;

    // State.
    std::optional<HistoryMeta> history_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<SnapshotMeta> selected_;
    std::optional<json::Object> selectedContent_;
    bool previewLoading_ = false;
    std::optional<json::Object> currentContent_;
    std::shared_ptr<const DiffResult> diff_;
    quint64 selection_ = 0;  // counts selections, so that late results of an older one are dropped
    quint64 load_ = 0;       // the same for whole loads (Retry)
    Outcome outcome_ = Outcome::open;

    // Widgets.
    QToolButton* back_ = nullptr;
    QLabel* historyIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* close_ = nullptr;
    QStackedWidget* bodyStack_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QWidget* contentPage_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QScrollArea* listArea_ = nullptr;
    QWidget* listHolder_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* divider_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    QWidget* promptPage_ = nullptr;
    QWidget* previewLoadingPage_ = nullptr;
    QWidget* diffPage_ = nullptr;
    QWidget* unavailablePage_ = nullptr;
    QLabel* diffHeader_ = nullptr;
    QLabel* addedChip_ = nullptr;
    QLabel* removedChip_ = nullptr;
    HistoryDiffView* diffLines_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QHBoxLayout* buttonRow_ = nullptr;
    QHBoxLayout* wrapRow_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* important_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* snack_ = nullptr;
    std::unique_ptr<Timer> snackTimer_;
};

}  // namespace skerrow
