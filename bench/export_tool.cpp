// export_tool: one note of a real vault exported through the export service.
//
//   export_tool --vault DIR --password-file FILE --note ID --format md|pdf|html|docx|qvn --out PATH
//               [--engine vector|visual] [--html-mode single|folder] [--dump-model]
//
// --engine picks the PDF writer (vector by default); --html-mode folder writes the page's large
// pictures into an "assets" folder beside PATH.
// With --dump-model the note's export document is written to PATH as JSON instead of a file of
// the format (the run still goes through the service). A format whose writer is not built yet
// fails with the service's "Unsupported format: " message and exit code 1. Bad input: a
// one-line message and exit code 2; a wrong vault password: exit code 3.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <cstdio>

#include "bench_password.h"
#include "config/s.h"
#include "export/models/export_document_json.h"
#include "services/session/vault_session.h"
#include "services/tabs/export_hooks.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: export_tool --vault DIR --password-file FILE --note ID --format md|pdf|html|docx|qvn --out PATH "
    "[--engine vector|visual] [--html-mode single|folder] [--dump-model]\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "export_tool: %s\n", message.toUtf8().constData());
    return code;
}

std::optional<ExportFormat> formatNamed(const QString& name) {
    if (name == QLatin1String("md")) return ExportFormat::markdownFolder;
    if (name == QLatin1String("pdf")) return ExportFormat::pdf;
    if (name == QLatin1String("html")) return ExportFormat::html;
    if (name == QLatin1String("docx")) return ExportFormat::doc;
    if (name == QLatin1String("qvn")) return ExportFormat::notesPackage;
    return std::nullopt;
}

// The writer of --dump-model: the document itself, as JSON.
class ModelDump : public TextExportRenderer {
public:
    explicit ModelDump(ExportFormat f) : format_(f) {}
    ExportFormat format() const override { return format_; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override {
        co_return QString::fromUtf8(QJsonDocument(exportDocumentToJson(doc)).toJson(QJsonDocument::Indented));
    }

private:
    ExportFormat format_;
};

}  // namespace

int main(int argc, char** argv) {
    // A tool of the command line: no display needed (the PDF writer paints offscreen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    QString vault, passwordFile, note, formatName, out, engine = QStringLiteral("vector"), htmlMode = QStringLiteral("single");
    bool dumpModel = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a == QLatin1String("--dump-model")) {
            dumpModel = true;
            continue;
        }
        if (i + 1 >= args.size()) return fail(2, QStringLiteral("%1 needs a value").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--vault"))
            vault = v;
        else if (a == QLatin1String("--password-file"))
            passwordFile = v;
        else if (a == QLatin1String("--note"))
            note = v;
        else if (a == QLatin1String("--format"))
            formatName = v;
        else if (a == QLatin1String("--out"))
            out = v;
        else if (a == QLatin1String("--engine"))
            engine = v;
        else if (a == QLatin1String("--html-mode"))
            htmlMode = v;
        else
            return fail(2, QStringLiteral("unknown option ") + a);
    }
    if (vault.isEmpty() || passwordFile.isEmpty() || note.isEmpty() || formatName.isEmpty() || out.isEmpty())
        return fail(2, QStringLiteral("missing option (see --help)"));
    const std::optional<ExportFormat> format = formatNamed(formatName);
    if (!format)
        return fail(2,
                    QStringLiteral("unknown format ") + formatName + QStringLiteral(" (md, pdf, html, docx or qvn)"));
    if (engine != QLatin1String("vector") && engine != QLatin1String("visual"))
        return fail(2, QStringLiteral("unknown engine ") + engine + QStringLiteral(" (vector or visual)"));
    if (htmlMode != QLatin1String("single") && htmlMode != QLatin1String("folder"))
        return fail(2, QStringLiteral("unknown HTML mode ") + htmlMode + QStringLiteral(" (single or folder)"));
    QString problem;
    const std::optional<QString> password = bench::readPasswordFile(passwordFile, problem);
    if (!password) return fail(2, problem);

    std::shared_ptr<VaultSession> session;
    try {
        VaultSession::Options open;
        open.vaultPath = vault;
        open.passwordPrompt = [pw = *password](QString text) { return bench::answerWith(pw, text); };
        open.derivedIndex = VaultSession::DerivedIndexStart::off;
        session = waitForTask(VaultSession::open(std::move(open)));
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::wrongPassword) return fail(3, QStringLiteral("wrong password"));
        return fail(2, QStringLiteral("cannot open the vault: ") + QString::fromUtf8(e.what()));
    }
    int code = 0;
    try {
        if (!session->store().findRecord(note)) {
            code = fail(2, QStringLiteral("no note ") + note);
        } else {
            ExportService service = tabs::makeExportService();
            if (dumpModel)
                service.registerRenderer(
                    *format, [f = *format](const ExportRunSettings&) { return std::make_unique<ModelDump>(f); });
            ExportContextBuilder builder = tabs::exportContextFor(session, {note}, *format);
            ExportOptions options = ExportOptions::defaults();
            if (htmlMode == QLatin1String("folder")) options.html.mode = HtmlOutputMode::folder;
            builder.options = options;
            const ExportContext ctx = builder.build();
            const ExportRunSettings settings{engine == QLatin1String("visual") ? PdfRendererType::visual : PdfRendererType::semantic};
            const ExportResult result = waitForTask(service.exportSingle(ctx, note, settings));
            if (result.artifacts.isEmpty()) {
                code = fail(1, result.failures.isEmpty() ? QStringLiteral("nothing was exported")
                                                         : result.failures.constFirst().message);
            } else {
                const ExportArtifact& a = result.artifacts.constFirst();
                waitForTask(fileio::writeAtomic(out, a.bytes ? *a.bytes : a.text.value_or(QString()).toUtf8()));
                // The page's pictures beside it; a path that would leave the folder is refused.
                const QDir beside = QFileInfo(out).absoluteDir();
                for (const ExportAsset& asset : a.assets) {
                    const QString path = QDir::cleanPath(beside.filePath(asset.path));
                    if (!path.startsWith(beside.absolutePath() + QLatin1Char('/'))) continue;
                    QDir().mkpath(QFileInfo(path).absolutePath());
                    waitForTask(fileio::writeAtomic(path, asset.bytes));
                }
                for (const ExportWarning& w : result.warnings)
                    std::fprintf(stderr, "export_tool: warning: %s was exported from its Markdown\n",
                                 w.noteTitle.toUtf8().constData());
            }
        }
    } catch (const std::exception& e) {
        code = fail(1, QString::fromUtf8(e.what()));
    }
    waitForTask(session->close());
    return code;
}
