#include "ui/editor_pane/pane_printer.h"

#include "config/s.h"
#include "core/editor/blocks/document_side_tables.h"
#include "models/note_style_resolver.h"
#include "export/print/print_output.h"
#include "ui/editor_pane/pane_print.h"
#include "services/notes/ink_stroke_store.h"
#include "services/session/vault_session.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/print_preview_dialog.h"

#include <QDateTime>
#include <QImage>

namespace skerrow {

namespace {

QCoro::Task<std::optional<QByteArray>> loadForPrint(std::weak_ptr<bool> alive, PaneHost* host, QString id) {
    if (alive.expired() || !host) co_return std::nullopt;
    auto loading = host->loadAttachment(std::move(id));
    std::optional<QByteArray> bytes = co_await std::move(loading);
    co_return bytes;
}

QCoro::Task<std::pair<QList<InkStroke>, QList<InkEntity>>> loadInkFor(std::weak_ptr<VaultSession> weak, QString noteId,
                                                                      QString blobId) {
    const std::shared_ptr<VaultSession> s = weak.lock();
    if (!s) co_return {};
    const InkLoadResult result = co_await s->ink().load(noteId, blobId);
    if (const auto* loaded = std::get_if<InkLoadResultLoaded>(&result)) co_return std::pair{loaded->strokes, loaded->entities};
    if (const auto* failed = std::get_if<InkLoadResultError>(&result))
        log::error(QStringLiteral("PrintPreview"), QStringLiteral("ink blob fetch failed: ") + failed->error);
    co_return {};
}

}  // namespace

bool printShowsDecorations(const AppSettings& settings, NoteKind kind, const std::optional<NoteStyleOverride>& own) {
    std::optional<NoteStyleOverride> theme;
    if (const auto it = settings.kindThemes.find(kind); it != settings.kindThemes.end() && !it->second.isEmpty())
        theme = it->second;
    return resolveNoteStyle(settings.globalNoteStyle(), theme, own && !own->isEmpty() ? own : std::nullopt).showDecorations;
}

PanePrinter::PanePrinter(PaneState& state, std::function<std::optional<QString>()> markdown,
                         std::function<QWidget*()> window)
    : state_(state), markdown_(std::move(markdown)), window_(std::move(window)) {}

PanePrinter::~PanePrinter() { *alive_ = false; }

std::shared_ptr<PrintContent> PanePrinter::content() {
    const std::optional<QString> markdown = markdown_ ? markdown_() : std::nullopt;
    if (!markdown || !state_.note) return nullptr;
    const AppSettings s = state_.storedLook();  // the note's own look, not the screen's theme
    auto c = std::make_shared<PrintContent>();
    c->title = printTitleFor(state_.note->title());
    c->margins = PageMargins{s.pageMarginTopMm, s.pageMarginRightMm, s.pageMarginBottomMm, s.pageMarginLeftMm};
    c->orientation = s.pageOrientation;
    c->paperPreset = s.pagePaperPreset;
    const NoteMeta& m = state_.note->meta;
    rich::RichDocEditor* editor = state_.controller ? state_.controller->editor() : nullptr;
    if (state_.isWysiwyg() && editor) {
        c->rich = true;
        c->nodes = editor->document().nodes();
        if (c->nodes.empty()) return nullptr;
        for (const kit::NodePtr& n : c->nodes)
            if (const auto start = editor->sideTables().listStartNumber(n->id())) c->startNumbers.insert(n->id(), *start);
        print::PrintInputs& in = c->inputs;
        if (s.editorFontFamily && *s.editorFontFamily != QStringLiteral("系统默认")) in.fontFamily = *s.editorFontFamily;
        if (s.editorFontSize > 0) in.fontSize = s.editorFontSize;
        if (s.editorLineHeight > 0) in.lineHeight = s.editorLineHeight;
        in.color = QColor(0, 0, 0, 222);
        in.firstLineIndent = s.editorFirstLineIndent;
        print::PrintHeaderInfo& h = c->header;
        h.title = c->title;
        h.presetId = m.headerPresetId.value_or(QStringLiteral("defaultStyle"));
        h.subtitle = m.subtitle.value_or(QString()).trimmed();
        h.authorLine = m.authorLine.value_or(QString()).trimmed();
        h.abstractText = m.abstractText.value_or(QString()).trimmed();
        h.tags = state_.note->tags(state_.vault.tagNames());
        h.updated = QDateTime::fromMSecsSinceEpoch(m.updatedMs.value_or(Clock::current().nowMs())).date();
        h.coverId = m.coverImageId.value_or(QString());
        if (m.decorations) c->decorations = *m.decorations;
        c->showDecorations = printShowsDecorations(state_.settings(), m.kind, m.styleOverride);
        const std::weak_ptr<VaultSession> session = state_.vault.shared();
        const QString noteId = state_.note->id();
        if (!session.expired())
            c->loadInk = [session, noteId](QString blobId) { return loadInkFor(session, noteId, std::move(blobId)); };
        h.hasCover = !h.coverId.isEmpty() && (h.presetId == QLatin1String("magazine") || h.presetId == QLatin1String("newspaper"));
        return c;
    }
    PrintHeader header;
    header.title = c->title;
    c->source = std::shared_ptr<QTextDocument>(markdownPrintDocument(*markdown, s, header));
    return c;
}

QCoro::Task<bool> PanePrinter::prepare(std::shared_ptr<PrintContent> c) {
    const std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    PaneHost* host = state_.host;
    PrintResolver resolve = [alive, host](QString id) { return loadForPrint(alive, host, std::move(id)); };
    if (c->rich) {
        auto preparing = preparePrintContent(c, resolve);
        co_await std::move(preparing);
    } else if (c->source) {
        // The source's pictures are read before the layout, so none prints as a placeholder
        // that the note can show.
        PrintPictures pictures;
        for (const QString& id : printPictureIds(*c->source)) {
            std::optional<QByteArray> bytes;
            try {
                auto loading = resolve(id);
                bytes = co_await std::move(loading);
            } catch (const std::exception& e) {
                log::error(QStringLiteral("Print"), QStringLiteral("image resolve failed: ") + errorText(e));
            }
            if (alive.expired()) co_return false;
            QImage image;
            if (bytes && image.loadFromData(*bytes)) pictures.insert(id, image);
        }
        const QSizeF body = printSettingsOf(*c).contentSize();
        placePrintPictures(static_cast<PreviewDocument&>(*c->source), pictures, body.width() * kPrintSourceDpi / 72.0);
    }
    co_return !alive.expired() && state_.mounted && generation == state_.loadGeneration;
}

void PanePrinter::print() {
    auto t = run();
    Q_UNUSED(t);
}

QCoro::Task<void> PanePrinter::run() {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<PrintContent> c = content();
    if (!c) {
        state_.host->status(SignalType::error, localized(QStringLiteral("Print failed"), QStringLiteral("打印失败")));
        co_return;
    }
    // A walk or a script prints without the dialog into the file the environment names.
    // With SKERROW_PRINT_PREVIEW set too, the preview opens and its Print writes that file.
    const QString target = qEnvironmentVariable("SKERROW_PRINT_PDF");
    if (!target.isEmpty() && !qEnvironmentVariableIsSet("SKERROW_PRINT_PREVIEW")) {
        QString error;
        auto printing = printToPdf(target, &error);
        const bool ok = co_await std::move(printing);
        if (alive.expired()) co_return;
        if (ok) state_.host->snack(localized(QStringLiteral("Printed to %1"), QStringLiteral("已打印到 %1")).arg(target), 3000);
        else state_.host->status(SignalType::error, error);
        co_return;
    }
    if (preview_) co_return;  // one preview at a time
    PrintPreviewDialog::Config config;
    config.margins = c->margins;
    config.orientation = c->orientation;
    config.paperPreset = c->paperPreset;
    config.title = c->title;
    QWidget* host = window_ ? window_() : nullptr;
    config.print = [c, host, target](const PrintSettings& settings, const print::PrintPagination& pages) {
        if (target.isEmpty()) return printWithSystemDialog(host, c->title, settings, pages);
        return print::writePrintPdf(pages, settings, c->title, target, nullptr) ? PrintOutcome::printed : PrintOutcome::failed;
    };
    preview_ = PrintPreviewDialog::show(host, std::move(config));
    QPointer<PrintPreviewDialog> dialog = preview_;
    auto preparing = prepare(c);
    const bool ready = co_await std::move(preparing);
    if (!dialog) co_return;
    if (!ready) {
        dialog->close();
        co_return;
    }
    dialog->setPaginate([c](const PrintSettings& settings) { return paginatePrintContent(*c, settings); });
}

QCoro::Task<bool> PanePrinter::printToPdf(QString path, QString* error) {
    std::shared_ptr<PrintContent> c = content();
    bool ready = false;
    if (c) {
        auto preparing = prepare(c);
        ready = co_await std::move(preparing);
    }
    if (!ready) {
        if (error) *error = localized(QStringLiteral("Print failed"), QStringLiteral("打印失败"));
        co_return false;
    }
    const PrintSettings settings = printSettingsOf(*c);
    co_return print::writePrintPdf(paginatePrintContent(*c, settings), settings, c->title, path, error);
}

}  // namespace skerrow
