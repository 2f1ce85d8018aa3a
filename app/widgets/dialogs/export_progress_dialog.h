#pragma once

// The modal dialog of one export run: each note as it is read, then "Saving..." while the
// files are written, then the outcome (completed, with issues, failed, cancelled). Cancel
// stops the run at its next check; Done and "Open Folder" appear only once the files are on
// disk, so a failing save is shown as such rather than after "Export Completed".

#include "utils/app_api.h"

#include <QFrame>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "export/service/export_service.h"
#include "widgets/dialogs/export_saving.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QListWidget;

namespace skerrow {

class SKERROW_APP_API ExportProgressDialog : public QFrame {
    Q_OBJECT
public:
    enum class Phase { preparing, processing, saving, completed, error, cancelled };
    using FolderOpener = std::function<void(const QString& folder)>;

    ExportProgressDialog(ExportContext context, QString outputPath, QWidget* parent = nullptr);

    // Listens to the run and starts it; the dialog owns nothing of it once it is destroyed
    // (the run then ends at its next event).
    void start(std::unique_ptr<ExportRun> run);

    // Opens the dialog over host for a run of the service and completes when it closes: the
    // run's result after a completed save, else nothing.
    static QCoro::Task<std::optional<ExportResult>> open(QWidget* host, const ExportService& service,
                                                         ExportContext context, QString outputPath,
                                                         FolderOpener opener = {});

    Phase phase() const { return phase_; }
    QString titleText() const;
    const std::optional<ExportResult>& result() const { return result_; }
    // The path the completed view shows and "Open Folder" opens from.
    QString shownPath() const { return shownPath_; }
    QString errorMessage() const { return errorMessage_; }
    // The answer of Done: the result when completed, else nothing.
    std::optional<ExportResult> answer() const;

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QProgressBar* progressBar() const { return bar_; }

    void cancel();
    void openFolder();
    void done();
    // The file manager's opening; the system's by default.
    void setFolderOpener(FolderOpener opener) { opener_ = std::move(opener); }
    // The folder "Open Folder" shows for a path: the path when it is a folder, else its parent.
    static QString folderToOpen(const QString& path);

signals:
    void phaseChanged(skerrow::ExportProgressDialog::Phase phase);
    void finished();  // Done pressed

protected:
    void changeEvent(QEvent* event) override;

private:
    void onProcessing(int current, int total, const QString& title, const QString& message);
    void onCompleted(const ExportResult& result);
    void onFailed(const QString& message);
    void onCancelled();
    QCoro::Task<void> save(ExportResult result);
    void setPhase(Phase phase);
    void refresh();

    ExportContext context_;
    QString outputPath_;
    Phase phase_ = Phase::preparing;
    bool cancelling_ = false;
    int current_ = 0;
    int total_ = 0;
    QString noteTitle_;
    QString message_;
    QString errorMessage_;
    QString shownPath_;
    std::optional<ExportResult> result_;
    FolderOpener opener_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* noteLine_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* rows_ = nullptr;
    QLabel* path_ = nullptr;
    QToolButton* failedToggle_ = nullptr;
    QListWidget* failedList_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace skerrow
