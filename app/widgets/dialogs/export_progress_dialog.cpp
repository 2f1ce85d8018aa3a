#include "widgets/dialogs/export_progress_dialog.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Export");

// The run's frame holds the run, so the run outlives the dialog until its next event.
QCoro::Task<void> driveRun(std::shared_ptr<ExportRun> run, QPointer<QObject> listener) {
    if (!listener) co_return;
    QCoro::Task<void> running = run->start(listener.data());
    co_await std::move(running);
}

QLabel* wrapped(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

ExportProgressDialog::ExportProgressDialog(ExportContext context, QString outputPath, QWidget* parent)
    : QFrame(parent), context_(std::move(context)), outputPath_(std::move(outputPath)), shownPath_(outputPath_) {
    setObjectName(QStringLiteral("exportProgressDialog"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setMaximumWidth(400);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    icon_ = new QLabel(this);
    title_ = new QLabel(this);
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title_->setFont(big);
    head->addWidget(icon_);
    head->addWidget(title_, 1);
    column->addLayout(head);
    column->addSpacing(12);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    auto* countRow = new QHBoxLayout;
    count_ = new QLabel(this);
    QFont semi = count_->font();
    semi.setWeight(QFont::DemiBold);
    count_->setFont(semi);
    percent_ = new QLabel(this);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countRow->addWidget(count_);
    countRow->addStretch(1);
    countRow->addWidget(percent_);
    column->addLayout(countRow);
    noteLine_ = new QLabel(this);
    noteLine_->setTextFormat(Qt::PlainText);
    column->addWidget(noteLine_);
    detail_ = wrapped(this);
    detail_->setObjectName(QStringLiteral("exportProgressDetail"));
    column->addWidget(detail_);
    rows_ = wrapped(this);
    column->addWidget(rows_);
    path_ = wrapped(this);
    path_->setObjectName(QStringLiteral("exportSavedPath"));
    column->addWidget(path_);
    failedToggle_ = new QToolButton(this);
    failedToggle_->setCheckable(true);
    failedToggle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(failedToggle_);
    failedList_ = new QListWidget(this);
    failedList_->setVisible(false);
    failedList_->setMaximumHeight(160);
    column->addWidget(failedList_);
    connect(failedToggle_, &QToolButton::toggled, failedList_, &QWidget::setVisible);
    column->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = dialog_parts::button(QString(), false, this);
    openFolder_ = dialog_parts::button(QString(), false, this);
    done_ = dialog_parts::button(QString(), true, this);
    actions->addWidget(cancel_);
    actions->addWidget(openFolder_);
    actions->addWidget(done_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &ExportProgressDialog::cancel);
    connect(openFolder_, &QPushButton::clicked, this, &ExportProgressDialog::openFolder);
    connect(done_, &QPushButton::clicked, this, &ExportProgressDialog::done);
    opener_ = [](const QString& folder) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            log::info(kTag, QStringLiteral("[Export] the file manager did not open"));
    };
    refresh();
}

void ExportProgressDialog::start(std::unique_ptr<ExportRun> run) {
    if (!run) return;
    std::shared_ptr<ExportRun> shared(std::move(run));
    connect(shared.get(), &ExportRun::preparing, this, [this] { setPhase(Phase::preparing); });
    connect(shared.get(), &ExportRun::processing, this, &ExportProgressDialog::onProcessing);
    connect(shared.get(), &ExportRun::completed, this, &ExportProgressDialog::onCompleted);
    connect(shared.get(), &ExportRun::failed, this, &ExportProgressDialog::onFailed);
    connect(shared.get(), &ExportRun::cancelled, this, &ExportProgressDialog::onCancelled);
    auto t = driveRun(std::move(shared), QPointer<QObject>(this));
    Q_UNUSED(t);
}

QCoro::Task<std::optional<ExportResult>> ExportProgressDialog::open(QWidget* host, const ExportService& service,
                                                                    ExportContext context, QString outputPath,
                                                                    FolderOpener opener) {
    auto* dialog = new ExportProgressDialog(context, outputPath);
    if (opener) dialog->setFolderOpener(std::move(opener));
    auto answer = std::make_shared<std::optional<ExportResult>>();
    connect(dialog, &ExportProgressDialog::finished, dialog, [dialog, answer] { *answer = dialog->answer(); });
    dialog->start(service.createRun(std::move(context)));
    QCoro::Task<void> shown = DialogService::showPanel(host, dialog, false, false);
    co_await std::move(shown);
    co_return std::optional<ExportResult>(*answer);
}

QString ExportProgressDialog::titleText() const {
    switch (phase_) {
        case Phase::preparing:
            return localized(QStringLiteral("Preparing..."), QStringLiteral("准备中..."));
        case Phase::processing:
            return localized(QStringLiteral("Processing..."), QStringLiteral("处理中..."));
        case Phase::saving:
            return localized(QStringLiteral("Saving..."), QStringLiteral("正在保存..."));
        case Phase::completed:
            return result_ && result_->hasFailures()
                       ? localized(QStringLiteral("Export Completed (with issues)"), QStringLiteral("导出完成（有问题）"))
                       : localized(QStringLiteral("Export Completed"), QStringLiteral("导出完成"));
        case Phase::error:
            return localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败："));
        case Phase::cancelled:
            return localized(QStringLiteral("Export Cancelled"), QStringLiteral("导出已取消"));
    }
    return {};
}

std::optional<ExportResult> ExportProgressDialog::answer() const {
    if (phase_ != Phase::completed) return std::nullopt;
    return result_;
}

void ExportProgressDialog::cancel() {
    if (phase_ != Phase::preparing && phase_ != Phase::processing) return;
    cancelling_ = true;
    context_.cancelToken().cancel();
    refresh();
}

QString ExportProgressDialog::folderToOpen(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return info.absoluteFilePath();
    return info.absolutePath();
}

void ExportProgressDialog::openFolder() {
    if (phase_ != Phase::completed || !opener_) return;
    try {
        opener_(folderToOpen(shownPath_));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("[Export] the folder did not open"), e);
    }
}

void ExportProgressDialog::done() {
    if (phase_ == Phase::preparing || phase_ == Phase::processing || phase_ == Phase::saving) return;
    emit finished();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

void ExportProgressDialog::onProcessing(int current, int total, const QString& title, const QString& message) {
    current_ = current;
    total_ = total;
    noteTitle_ = title;
    message_ = message;
    setPhase(Phase::processing);
}

void ExportProgressDialog::onCompleted(const ExportResult& result) {
    // Cancel pressed while the writer was finishing: nothing is written.
    if (cancelling_) {
        setPhase(Phase::cancelled);
        return;
    }
    result_ = result;
    setPhase(Phase::saving);
    auto t = save(result);
    Q_UNUSED(t);
}

QCoro::Task<void> ExportProgressDialog::save(ExportResult result) {
    const QPointer<ExportProgressDialog> self(this);
    const ExportFormat format = context_.format();
    const ExportOptions options = context_.options();
    const QString path = outputPath_;
    std::optional<ExportSaveOutcome> outcome;
    QString failure;
    try {
        QCoro::Task<ExportSaveOutcome> saving = saveExportResult(std::move(result), format, options, path);
        outcome = co_await std::move(saving);
    } catch (const std::exception& e) {
        failure = userMessage(e);
    }
    if (!self) co_return;
    if (!outcome) {
        log::error(kTag, QStringLiteral("[Export] save failed: ") + failure);
        errorMessage_ = localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + failure;
        setPhase(Phase::error);
        co_return;
    }
    shownPath_ = outcome->shownPath;
    setPhase(Phase::completed);
}

void ExportProgressDialog::onFailed(const QString& message) {
    errorMessage_ = message;
    setPhase(Phase::error);
}

void ExportProgressDialog::onCancelled() { setPhase(Phase::cancelled); }

void ExportProgressDialog::setPhase(Phase phase) {
    const bool changed = phase != phase_;
    phase_ = phase;
    refresh();
    if (changed) emit phaseChanged(phase);
}

void ExportProgressDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QFrame::changeEvent(event);
}

void ExportProgressDialog::refresh() {
    const bool running = phase_ == Phase::preparing || phase_ == Phase::processing;
    const bool busy = running || phase_ == Phase::saving;
    QString iconName = QStringLiteral("hourglass_empty");
    QColor iconColour = dialog_parts::kBrand;
    switch (phase_) {
        case Phase::preparing:
            break;
        case Phase::processing:
        case Phase::saving:
            iconName = QStringLiteral("sync");
            break;
        case Phase::completed:
            iconName = QStringLiteral("check_circle");
            iconColour = QColor(0x2E, 0x7D, 0x32);
            break;
        case Phase::error:
            iconName = QStringLiteral("error");
            iconColour = QColor(0xC6, 0x28, 0x28);
            break;
        case Phase::cancelled:
            iconName = QStringLiteral("cancel");
            iconColour = QColor(0xEF, 0x6C, 0x00);
            break;
    }
    icon_->setPixmap(iconFontIcon(iconName, iconColour, 24).pixmap(24, 24));
    title_->setText(titleText());
    setAccessibleName(titleText());

    bar_->setVisible(busy);
    if (phase_ == Phase::processing) {
        bar_->setRange(0, 1000);
        bar_->setValue(total_ < 1 ? 0 : int(1000.0 * current_ / total_));
    } else {
        bar_->setRange(0, 0);  // indeterminate
    }
    const bool counting = phase_ == Phase::processing;
    count_->setVisible(counting);
    percent_->setVisible(counting);
    count_->setText(QStringLiteral("%1 / %2").arg(current_).arg(total_));
    percent_->setText(QStringLiteral("%1%").arg(total_ < 1 ? 0 : int(100.0 * current_ / total_)));
    noteLine_->setVisible(counting && !noteTitle_.isEmpty());
    noteLine_->setText(noteLine_->fontMetrics().elidedText(noteTitle_, Qt::ElideRight, 340));

    QString detail;
    if (phase_ == Phase::preparing) detail = localized(QStringLiteral("Initializing export..."), QStringLiteral("正在初始化导出..."));
    else if (phase_ == Phase::processing) detail = message_;
    else if (phase_ == Phase::saving) detail = QDir::toNativeSeparators(outputPath_);
    else if (phase_ == Phase::error) detail = errorMessage_;
    else if (phase_ == Phase::cancelled)
        detail = localized(QStringLiteral("Export was cancelled by user."), QStringLiteral("导出已被用户取消。"));
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    detail_->setStyleSheet(phase_ == Phase::error ? QStringLiteral("color:#C62828;") : QString());

    const bool completed = phase_ == Phase::completed && result_;
    QStringList rows;
    if (completed) {
        const int ok = result_->successCount();
        rows << (ok == 1 ? localized(QStringLiteral("1 note exported successfully"), QStringLiteral("1 篇笔记导出成功"))
                         : localized(QStringLiteral("%1 notes exported successfully"), QStringLiteral("%1 篇笔记导出成功")).arg(ok));
        if (result_->hasWarnings())
            rows << (result_->warningCount() == 1
                         ? localized(QStringLiteral("1 note with warnings"), QStringLiteral("1 篇笔记有警告"))
                         : localized(QStringLiteral("%1 notes with warnings"), QStringLiteral("%1 篇笔记有警告"))
                               .arg(result_->warningCount()));
        if (result_->hasFailures())
            rows << (result_->failureCount() == 1
                         ? localized(QStringLiteral("1 note failed"), QStringLiteral("1 篇笔记失败"))
                         : localized(QStringLiteral("%1 notes failed"), QStringLiteral("%1 篇笔记失败")).arg(result_->failureCount()));
    }
    rows_->setText(rows.join(u'\n'));
    rows_->setVisible(completed);
    path_->setText(QDir::toNativeSeparators(shownPath_));
    path_->setVisible(completed && result_->successCount() > 0);
    const bool failures = completed && result_->hasFailures();
    failedToggle_->setVisible(failures);
    failedToggle_->setText(localized(QStringLiteral("View Failed Items"), QStringLiteral("查看失败项")));
    if (!failures) failedList_->setVisible(false);
    failedList_->clear();
    if (failures)
        for (const ExportFailure& f : result_->failures) failedList_->addItem(f.noteTitle + QStringLiteral("\n") + f.message);

    cancel_->setVisible(running);
    cancel_->setEnabled(running && !cancelling_);
    cancel_->setText(cancelling_ ? localized(QStringLiteral("Cancelling..."), QStringLiteral("正在取消..."))
                                 : localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    openFolder_->setVisible(completed && result_->successCount() > 0);
    openFolder_->setText(localized(QStringLiteral("Open Folder"), QStringLiteral("打开文件夹")));
    openFolder_->setIcon(iconFontIcon(QStringLiteral("folder_open"), palette().color(QPalette::ButtonText), 18));
    done_->setVisible(!busy);
    done_->setText(localized(QStringLiteral("Done"), QStringLiteral("完成")));
    if (!busy && !done_->hasFocus() && isVisible()) done_->setFocus(Qt::OtherFocusReason);
    if (running && !cancel_->hasFocus() && isVisible() && cancel_->isEnabled()) cancel_->setFocus(Qt::OtherFocusReason);
}

}  // namespace skerrow
