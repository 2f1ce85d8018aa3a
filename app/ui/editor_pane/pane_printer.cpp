#include "ui/editor_pane/pane_printer.h"

#include "config/s.h"
#include "core/tags/tag_names.h"
#include "ui/editor_pane/pane_print.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QImage>

namespace skerrow {

struct PrintJob {
    std::shared_ptr<PreviewDocument> document;
    PrintSetup setup;
};

PanePrinter::PanePrinter(PaneState& state, std::function<std::optional<QString>()> markdown,
                         std::function<QWidget*()> window)
    : state_(state), markdown_(std::move(markdown)), window_(std::move(window)) {}

PanePrinter::~PanePrinter() { *alive_ = false; }

QCoro::Task<std::shared_ptr<PrintJob>> PanePrinter::prepare() {
    const std::optional<QString> markdown = markdown_ ? markdown_() : std::nullopt;
    if (!markdown || !state_.note) co_return std::shared_ptr<PrintJob>();
    const AppSettings s = state_.storedLook();  // the note's own colours, not the screen's theme
    const bool rich = state_.isWysiwyg();
    auto job = std::make_shared<PrintJob>();
    job->setup = printSetupFrom(s, state_.note->title());
    PrintHeader header;
    header.title = job->setup.title;
    if (rich) {
        const NoteMeta& m = state_.note->meta;
        header.subtitle = m.subtitle.value_or(QString());
        header.authorLine = m.authorLine.value_or(QString());
        header.abstractText = m.abstractText.value_or(QString());
        header.tags = state_.note->tags(tagServiceNames());
        header.updatedAt = QDateTime::fromMSecsSinceEpoch(m.updatedMs.value_or(Clock::current().nowMs()));
    }
    // The rich mode prints in the editor's family; the source mode in the default one.
    job->document = markdownPrintDocument(*markdown, s, header, rich ? s.editorFontFamily.value_or(QString()) : QString());

    // The pictures are read before the layout, so the printout never shows a placeholder for a
    // picture the note can show.
    PrintPictures pictures;
    const std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    for (const QString& id : printPictureIds(*job->document)) {
        std::optional<QByteArray> bytes;
        try {
            auto loading = state_.host->loadAttachment(id);
            bytes = co_await std::move(loading);
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Print"), QStringLiteral("image resolve failed: ") + errorText(e));
        }
        if (alive.expired() || !state_.mounted || generation != state_.loadGeneration) co_return std::shared_ptr<PrintJob>();
        QImage image;
        if (bytes && image.loadFromData(*bytes)) pictures.insert(id, image);
        else if (bytes) log::error(QStringLiteral("Print"), QStringLiteral("image resolve failed: not a picture: ") + id);
    }
    placePrintPictures(*job->document, pictures, printTextWidth(job->setup));
    co_return job;
}

void PanePrinter::print() {
    auto t = run();
    Q_UNUSED(t);
}

QCoro::Task<void> PanePrinter::run() {
    const std::weak_ptr<bool> alive = alive_;
    auto preparing = prepare();
    std::shared_ptr<PrintJob> job = co_await std::move(preparing);
    if (alive.expired() || !state_.mounted) co_return;
    if (!job) {
        state_.host->status(SignalType::error, localized(QStringLiteral("Print failed"), QStringLiteral("打印失败")));
        co_return;
    }
    // A walk or a script prints without the dialog into the file the environment names.
    const QString target = qEnvironmentVariable("SKERROW_PRINT_PDF");
    if (!target.isEmpty()) {
        QString error;
        if (printDocumentToPdf(*job->document, job->setup, target, &error))
            state_.host->snack(localized(QStringLiteral("Printed to %1"), QStringLiteral("已打印到 %1")).arg(target), 3000);
        else
            state_.host->status(SignalType::error, error);
        co_return;
    }
    if (!showPrintPreview(window_ ? window_() : nullptr, job->document, job->setup))
        state_.host->status(SignalType::error, localized(QStringLiteral("Print failed"), QStringLiteral("打印失败")));
}

QCoro::Task<bool> PanePrinter::printToPdf(QString path, QString* error) {
    auto preparing = prepare();
    std::shared_ptr<PrintJob> job = co_await std::move(preparing);
    if (!job) {
        if (error) *error = localized(QStringLiteral("Print failed"), QStringLiteral("打印失败"));
        co_return false;
    }
    co_return printDocumentToPdf(*job->document, job->setup, path, error);
}

}  // namespace skerrow
