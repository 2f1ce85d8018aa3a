// export_tool: one note of a real vault exported through the export service.
//
//   export_tool --vault DIR --password-file FILE --note ID --format md|pdf|html|docx|qvn --out PATH
//               [--engine vector|visual] [--html-mode single|folder] [--paper #RRGGBB] [--dump-model]
//
//   export_tool --view PAGE.html --png OUT.png
//
// --view loads a written page offscreen in the web engine with a profile that records and
// refuses every request but the page itself, prints each refused address ("request: URL") and
// their count ("requests: N"), and writes a picture of the page's first printed sheet (the
// page printed by the engine, then drawn by pdftoppm).
//
// --engine picks the PDF writer (vector by default); --html-mode folder writes the page's large
// pictures into an "assets" folder beside PATH; --paper exports in the editor's colours on that
// paper (the "as editor" colour mode, e.g. a dark paper).
// With --dump-model the note's export document is written to PATH as JSON instead of a file of
// the format (the run still goes through the service). A format whose writer is not built yet
// fails with the service's "Unsupported format: " message and exit code 1. Bad input: a
// one-line message and exit code 2; a wrong vault password: exit code 3.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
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
    "[--engine vector|visual] [--html-mode single|folder] [--paper #RRGGBB] [--dump-model]\n"
    "       export_tool --view PAGE.html --png OUT.png\n";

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

class Recorder final : public QWebEngineUrlRequestInterceptor {
public:
    explicit Recorder(QUrl page) : page_(std::move(page)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.requestUrl() == page_) return;
        requests << info.requestUrl().toString();
        info.block(true);
    }
    QStringList requests;

private:
    QUrl page_;
};

int viewPage(const QString& page, const QString& png) {
    if (!QFileInfo(page).isFile()) return fail(2, QStringLiteral("no page ") + page);
    const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
    QWebEngineProfile profile;  // off the record: nothing kept
    Recorder recorder(url);
    profile.setUrlRequestInterceptor(&recorder);
    QWebEnginePage web(&profile);
    QEventLoop loop;
    bool loaded = false;
    QObject::connect(&web, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    web.load(url);
    loop.exec();
    if (!loaded) return fail(1, QStringLiteral("the page did not load"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    bool printed = false;
    QObject::connect(&web, &QWebEnginePage::pdfPrintingFinished, &loop, [&](const QString&, bool ok) {
        printed = ok;
        loop.quit();
    });
    web.printToPdf(pdf);
    loop.exec();
    for (const QString& r : recorder.requests) std::printf("request: %s\n", r.toUtf8().constData());
    std::printf("requests: %lld\n", static_cast<long long>(recorder.requests.size()));
    if (!printed) return fail(1, QStringLiteral("the page could not be printed"));
    const QString base = png.endsWith(QLatin1String(".png")) ? png.chopped(4) : png;
    QProcess draw;
    draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                                            QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    if (!draw.waitForFinished(-1) || draw.exitCode() != 0 || !QFileInfo::exists(base + QStringLiteral(".png")))
        return fail(1, QStringLiteral("pdftoppm could not draw the page"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A tool of the command line: no display needed (the PDF writer paints offscreen).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine of --view runs without its sandbox, as the formula tests run it.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QGuiApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    QString view, viewPng;
    QString vault, passwordFile, note, formatName, out, engine = QStringLiteral("vector"), htmlMode = QStringLiteral("single");
    QString paper;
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
        else if (a == QLatin1String("--view"))
            view = v;
        else if (a == QLatin1String("--png"))
            viewPng = v;
        else if (a == QLatin1String("--engine"))
            engine = v;
        else if (a == QLatin1String("--html-mode"))
            htmlMode = v;
        else if (a == QLatin1String("--paper"))
            paper = v;
        else
            return fail(2, QStringLiteral("unknown option ") + a);
    }
    if (!view.isEmpty()) {
        if (viewPng.isEmpty()) return fail(2, QStringLiteral("--view needs --png OUT.png"));
        return viewPage(view, viewPng);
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
    static const QRegularExpression hexColour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!paper.isEmpty() && !hexColour.match(paper).hasMatch())
        return fail(2, QStringLiteral("--paper needs a colour #RRGGBB, not ") + paper);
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
            if (!paper.isEmpty()) {
                options.colorMode = ExportColorMode::asEditor;
                options.paperColorHex = paper;
            }
            builder.options = options;
            const ExportContext ctx = builder.build();
            const ExportRunSettings settings{engine == QLatin1String("visual") ? PdfRendererType::visual : PdfRendererType::semantic};
            const ExportResult result = waitForTask(service.exportSingle(ctx, note, settings));
            if (result.artifacts.isEmpty()) {
                code = fail(1, result.failures.isEmpty() ? QStringLiteral("nothing was exported")
                                                         : result.failures.constFirst().message);
            } else {
                const ExportArtifact& a = result.artifacts.constFirst();
                if (a.file) a.file->moveTo(out);
                else waitForTask(fileio::writeAtomic(out, a.content()));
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
