#include "core/diagram/backends/mmdr_backend.h"

#include "core/diagram/backends/cli_process.h"
#include "core/diagram/render_options.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace skerrow::diagram {

namespace {

const QString kTag = QStringLiteral("DiagramMmdr");

QString firstLine(const QString& text) { return text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed(); }

QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

DiagramRenderResult failed(const QString& message) {
    return DiagramRenderResult::failure(QStringLiteral("mmdr"), {DiagramDiagnostic::error(message)});
}

// A new private folder for one render (0700), or the reason there is none.
std::unique_ptr<QTemporaryDir> renderFolder(const QString& root, QString& error) {
    QDir().mkpath(root);
    auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("skerrow_diagram_XXXXXX")));
    if (!dir->isValid()) {
        error = QStringLiteral("Could not create a temporary folder for the diagram: ") + dir->errorString();
        return nullptr;
    }
    return dir;
}

bool writeFile(const QString& path, const QByteArray& data, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size() || !f.flush()) {
        error = QStringLiteral("Could not write the diagram input: ") + f.errorString();
        return false;
    }
    return true;
}

QString mb(qint64 bytes) {
    if (bytes < 1024 * 1024) return QString::number(bytes) + QStringLiteral(" bytes");
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
}

}  // namespace

MmdrBackend::Environment MmdrBackend::Environment::system() {
    Environment e;
    for (const QString& dir : qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        e.searchPath << dir;
    e.npmPrefix = qEnvironmentVariable("NPM_CONFIG_PREFIX");
    if (e.npmPrefix.isEmpty()) e.npmPrefix = qEnvironmentVariable("npm_config_prefix");
    if (e.npmPrefix.isEmpty()) {
        QFile rc(QDir::home().filePath(QStringLiteral(".npmrc")));
        if (rc.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(rc.read(64 * 1024)).split(QLatin1Char('\n'))) {
                const QString t = line.trimmed();
                if (t.startsWith(QLatin1String("prefix")) && t.contains(QLatin1Char('='))) {
                    QString value = t.section(QLatin1Char('='), 1).trimmed();
                    if (value.startsWith(QLatin1String("~/"))) value = QDir::home().filePath(value.mid(2));
                    e.npmPrefix = value;
                }
            }
        }
    }
    e.programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    e.configDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("diagram"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    e.tempRoot = !runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable() ? runtime
                                                                                                   : QDir::tempPath();
#if defined(Q_OS_WIN)
    e.browserPaths = {QStringLiteral("C:/Program Files (x86)/Microsoft/Edge/Application/msedge.exe"),
                      QStringLiteral("C:/Program Files/Microsoft/Edge/Application/msedge.exe"),
                      QStringLiteral("C:/Program Files/Google/Chrome/Application/chrome.exe"),
                      QStringLiteral("C:/Program Files (x86)/Google/Chrome/Application/chrome.exe")};
#endif
    return e;
}

MmdrBackend::MmdrBackend() : MmdrBackend(Environment::system()) {}

MmdrBackend::MmdrBackend(Environment environment, Limits limits) : env_(std::move(environment)), limits_(limits) {}

QString MmdrBackend::findOnPath(const QString& name) const {
    QStringList absolute;
    for (const QString& dir : env_.searchPath)
        if (QDir::isAbsolutePath(dir)) absolute << dir;
    if (absolute.isEmpty()) return {};
    const QString found = QStandardPaths::findExecutable(name, absolute);
    return QDir::isAbsolutePath(found) ? found : QString();
}

QCoro::Task<bool> MmdrBackend::isAvailable() {
    if (available_) co_return bool(*available_);
    // Callers asking while detection runs share its answer.
    if (detecting_) {
        Completion<bool> pending = *detecting_;
        co_return co_await pending;
    }
    Completion<bool> done;
    detecting_ = done;
    bool found = false;
    try {
        found = co_await detect();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("Detection failed: ") + errorText(e));
    }
    available_ = found;
    detecting_.reset();
    log::info(kTag, found ? QStringLiteral("Using ") + executable_ : QStringLiteral("No command-line renderer found"));
    done.complete(found);
    co_return found;
}

QCoro::Task<bool> MmdrBackend::tryDetect(QString executable) {
    if (executable.isEmpty()) co_return false;
    CliRun run{executable, {QStringLiteral("--version")}, {}, limits_.probeMs, 64 * 1024, 16 * 1024};
    const CliOutcome outcome = co_await runCli(run);
    if (outcome.timedOut) log::info(kTag, executable + QStringLiteral(" --version timed out"));
    if (!outcome.started || outcome.timedOut || outcome.crashed || outcome.exitCode != 0) co_return false;
    executable_ = executable;
    co_return true;
}

QCoro::Task<QString> MmdrBackend::npmBinFolder() {
    QString prefix = env_.npmPrefix;
    if (prefix.isEmpty() && env_.askNpm) {
        const QString npm = findOnPath(QStringLiteral("npm"));
        if (!npm.isEmpty()) {
            CliRun run{npm, {QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("prefix")}, {}, limits_.probeMs,
                       64 * 1024, 16 * 1024};
            const CliOutcome outcome = co_await runCli(run);
            if (outcome.started && !outcome.timedOut && outcome.exitCode == 0)
                prefix = firstLine(QString::fromUtf8(outcome.out));
        }
    }
    if (prefix.isEmpty() || !QDir::isAbsolutePath(prefix)) co_return QString();
#if defined(Q_OS_WIN)
    co_return prefix;
#else
    co_return QDir(prefix).filePath(QStringLiteral("bin"));
#endif
}

QCoro::Task<bool> MmdrBackend::detect() {
    if (co_await tryDetect(findOnPath(QStringLiteral("mmdc")))) {
        mmdc_ = true;
        co_await ensurePuppeteerConfig();
        co_return true;
    }
    QStringList npmCandidates;
#if defined(Q_OS_WIN)
    const QString appData = qEnvironmentVariable("APPDATA"), localAppData = qEnvironmentVariable("LOCALAPPDATA");
    if (!appData.isEmpty())
        npmCandidates << QDir(appData).filePath(QStringLiteral("npm/mmdc.cmd")) << QDir(appData).filePath(QStringLiteral("npm/mmdc"));
    if (!localAppData.isEmpty()) npmCandidates << QDir(localAppData).filePath(QStringLiteral("npm/mmdc.cmd"));
#endif
    const QString npmBin = co_await npmBinFolder();
    if (!npmBin.isEmpty()) npmCandidates << QDir(npmBin).filePath(QStringLiteral("mmdc"));
    for (const QString& candidate : npmCandidates) {
        if (!QDir::isAbsolutePath(candidate) || !QFileInfo(candidate).isFile()) continue;
        if (co_await tryDetect(candidate)) {
            mmdc_ = true;
            co_await ensurePuppeteerConfig();
            co_return true;
        }
    }
    if (co_await tryDetect(findOnPath(QStringLiteral("mmdr")))) {
        mmdc_ = false;
        co_return true;
    }
    if (!env_.programDir.isEmpty() && QDir::isAbsolutePath(env_.programDir)) {
#if defined(Q_OS_WIN)
        const QString folder = QStringLiteral("assets/bin/windows/"), suffix = QStringLiteral(".exe");
#else
        const QString folder = QStringLiteral("assets/bin/linux/"), suffix;
#endif
        const QDir dir(env_.programDir);
        for (const auto& [isMmdc, file] : {std::pair{true, QStringLiteral("mmdc")}, std::pair{false, QStringLiteral("mmdr")}}) {
            const QString path = dir.filePath(folder + file + suffix);
            if (QFileInfo(path).isFile() && QFileInfo(path).isExecutable()) {
                executable_ = path;
                mmdc_ = isMmdc;
                if (mmdc_) co_await ensurePuppeteerConfig();
                co_return true;
            }
        }
    }
    co_return false;
}

QCoro::Task<void> MmdrBackend::ensurePuppeteerConfig() {
    if (!puppeteerConfig_.isEmpty() || env_.configDir.isEmpty()) co_return;
    QString browser;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        browser = findOnPath(QString::fromLatin1(name));
        if (!browser.isEmpty()) break;
    }
    if (browser.isEmpty())
        for (const QString& path : env_.browserPaths)
            if (QFileInfo(path).isFile()) {
                browser = path;
                break;
            }
    if (browser.isEmpty()) co_return;
    json::Object config;
    config["executablePath"] = json::str(QString(browser).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QByteArray content = json::writeUtf8(config);
    const QString path = QDir(env_.configDir).filePath(QStringLiteral("puppeteer-config.json"));
    try {
        QFile existing(path);
        const bool same = existing.open(QIODevice::ReadOnly) && existing.read(content.size() + 1) == content;
        existing.close();
        if (!same) {
            QDir().mkpath(env_.configDir);
            co_await fileio::writeAtomic(path, content);
        }
        puppeteerConfig_ = path;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("Puppeteer configuration not written: ") + errorText(e));
    }
}

QCoro::Task<DiagramRenderResult> MmdrBackend::render(QString code, std::optional<json::Object> options) {
    if (executable_.isEmpty()) co_return failed(QStringLiteral("CLI binary not found"));
    if (mmdc_) co_return co_await renderMmdc(std::move(code), std::move(options));
    co_return co_await renderMmdr(std::move(code));
}

QCoro::Task<DiagramRenderResult> MmdrBackend::renderMmdr(QString code) {
    QString error;
    std::unique_ptr<QTemporaryDir> dir = renderFolder(env_.tempRoot, error);
    if (!dir) co_return failed(error);
    const QString input = dir->filePath(QStringLiteral("input.mmd"));
    if (!writeFile(input, code.toUtf8(), error)) co_return failed(error);
    CliRun run{executable_,
               {QStringLiteral("--input"), input, QStringLiteral("--output"), QStringLiteral("-"), QStringLiteral("--format"),
                QStringLiteral("svg")},
               dir->path(),
               limits_.mmdrMs,
               limits_.maxSvgBytes,
               64 * 1024};
    const CliOutcome outcome = co_await runCli(run);
    if (!outcome.started) co_return failed(QStringLiteral("Failed to run mmdr: ") + outcome.startError);
    if (outcome.timedOut)
        co_return failed(QStringLiteral("Diagram render timed out (%1s)").arg(limits_.mmdrMs / 1000));
    if (outcome.outputTooLarge) co_return failed(QStringLiteral("mmdr output exceeds ") + mb(limits_.maxSvgBytes));
    const QString out = QString::fromUtf8(outcome.out);
    if (!outcome.crashed && outcome.exitCode == 0 && !out.trimmed().isEmpty()) {
        DiagramRenderResult result;
        result.svg = out;
        if (const auto size = parseSvgSize(out)) {
            result.width = size->width;
            result.height = size->height;
        }
        result.backend = name();
        co_return result;
    }
    const QString err = QString::fromUtf8(outcome.err);
    if (!err.trimmed().isEmpty()) co_return failed(firstLine(err));
    co_return failed(QStringLiteral("mmdr exited with code %1").arg(outcome.exitCode));
}

QCoro::Task<DiagramRenderResult> MmdrBackend::renderMmdc(QString code, std::optional<json::Object> options) {
    QString error;
    std::unique_ptr<QTemporaryDir> dir = renderFolder(env_.tempRoot, error);
    if (!dir) co_return failed(error);
    const DiagramRenderSettings settings = DiagramRenderSettings::read(options);
    const MermaidRenderConfig config = settings.config();
    QString css = config.themeCSS;
    if (isSankeySource(code)) {
        css += QLatin1Char('\n');
        for (int i = 0; i < 12; ++i) {
            const QString colour = config.themeVariable(QStringLiteral("cScale%1").arg(i));
            if (colour.isEmpty()) continue;
            css += QStringLiteral(".nodes .node:nth-child(%1) rect { fill: %2 !important; }\n").arg(i + 1).arg(colour);
            css += QStringLiteral("g.node:nth-child(%1) rect { fill: %2 !important; }\n").arg(i + 1).arg(colour);
        }
        QString size = config.themeVariable(QStringLiteral("fontSize"));
        if (size.isEmpty()) size = QStringLiteral("14px");
        css += QStringLiteral(".node text { font-size: %1 !important; }\n").arg(size);
        css += QStringLiteral("g.node text { font-size: %1 !important; }\n").arg(size);
    }
    json::Object init;
    init["theme"] = "base";
    init["themeVariables"] = config.themeVariables;
    if (!css.isEmpty()) init["themeCSS"] = json::str(css);
    for (const auto& member : config.subConfig) init[member.key()] = member.value();
    const QString input = dir->filePath(QStringLiteral("input.mmd"));
    const QString configFile = dir->filePath(QStringLiteral("mermaid-config.json"));
    const QString output = dir->filePath(QStringLiteral("output.png"));
    json::Object mermaidConfig;
    mermaidConfig["theme"] = "base";
    mermaidConfig["themeVariables"] = config.themeVariables;
    const QByteArray text = QByteArrayLiteral("%%{init: ") + json::writeUtf8(init) + QByteArrayLiteral("}%%\n") + code.toUtf8();
    if (!writeFile(input, text, error) || !writeFile(configFile, json::writeUtf8(mermaidConfig), error))
        co_return failed(error);
    QString background = config.effectiveBackground.value_or(QString());
    if (background.isEmpty()) background = config.themeVariable(QStringLiteral("background"));
    if (background.isEmpty()) background = settings.paperText;
    QStringList args{QStringLiteral("-i"),      input,           QStringLiteral("-o"), output,
                     QStringLiteral("-e"),      QStringLiteral("png"), QStringLiteral("--scale"), QStringLiteral("2"),
                     QStringLiteral("--quiet"), QStringLiteral("-b"),  safeBackground(background), QStringLiteral("-c"),
                     configFile};
    if (settings.renderWidth) args << QStringLiteral("--width") << QString::number(*settings.renderWidth);
    if (!puppeteerConfig_.isEmpty()) args << QStringLiteral("--puppeteerConfigFile") << puppeteerConfig_;
    CliRun run{executable_, args, dir->path(), limits_.mmdcMs, 1024 * 1024, 64 * 1024};
    const CliOutcome outcome = co_await runCli(run);
    if (!outcome.started) co_return failed(QStringLiteral("Failed to run mmdc: ") + outcome.startError);
    if (outcome.timedOut)
        co_return failed(QStringLiteral("Diagram render timed out (%1s)").arg(limits_.mmdcMs / 1000));
    if (!outcome.crashed && outcome.exitCode == 0 && QFileInfo(output).isFile() && QFileInfo(output).size() > 0) {
        if (QFileInfo(output).size() > limits_.maxPngBytes)
            co_return failed(QStringLiteral("mmdc output exceeds ") + mb(limits_.maxPngBytes));
        QFile f(output);
        if (!f.open(QIODevice::ReadOnly)) co_return failed(QStringLiteral("mmdc error: ") + f.errorString());
        const QByteArray png = f.readAll();
        DiagramRenderResult result;
        if (const auto size = parsePngSize(png)) {
            if (size->width * size->height * 4 > double(kMaxDecodedPictureBytes))
                co_return failed(QStringLiteral("Diagram picture too large (%1 × %2 pixels)")
                                     .arg(qint64(size->width))
                                     .arg(qint64(size->height)));
            result.width = size->width / 2;
            result.height = size->height / 2;
        }
        result.png = png;
        result.scale = 2.0;
        result.backend = name();
        co_return result;
    }
    const QString err = QString::fromUtf8(outcome.err), out = QString::fromUtf8(outcome.out);
    if (!err.trimmed().isEmpty()) co_return failed(firstLine(err));
    if (!out.trimmed().isEmpty()) co_return failed(firstLine(out));
    co_return failed(QStringLiteral("mmdc exited with code %1").arg(outcome.exitCode));
}

std::optional<MmdrBackend::Size> MmdrBackend::parseSvgSize(const QString& svg) {
    static const QRegularExpression viewBox(QStringLiteral("viewBox=\"([^\"]+)\""));
    static const QRegularExpression width(QStringLiteral("width=\"([\\d.]+)\""));
    static const QRegularExpression height(QStringLiteral("height=\"([\\d.]+)\""));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    if (const auto m = viewBox.match(svg); m.hasMatch()) {
        const QStringList parts = m.captured(1).trimmed().split(spaces, Qt::SkipEmptyParts);
        bool okW = false, okH = false;
        if (parts.size() >= 4) {
            const double w = parts[2].toDouble(&okW), h = parts[3].toDouble(&okH);
            if (okW && okH) return Size{w, h};
        }
    }
    const auto w = width.match(svg), h = height.match(svg);
    if (w.hasMatch() && h.hasMatch()) {
        bool okW = false, okH = false;
        const double wv = w.captured(1).toDouble(&okW), hv = h.captured(1).toDouble(&okH);
        if (okW && okH) return Size{wv, hv};
    }
    return std::nullopt;
}

std::optional<MmdrBackend::Size> MmdrBackend::parsePngSize(const QByteArray& png) {
    if (png.size() < 24 || quint8(png[0]) != 137 || png[1] != 'P' || png[2] != 'N' || png[3] != 'G') return std::nullopt;
    const quint32 w = qFromBigEndian<quint32>(png.constData() + 16);
    const quint32 h = qFromBigEndian<quint32>(png.constData() + 20);
    if (w == 0 || h == 0) return std::nullopt;
    return Size{double(w), double(h)};
}

QString MmdrBackend::safeBackground(const QString& text) {
    static const QRegularExpression safe(QStringLiteral("^(#[0-9A-Fa-f]{3,8}|[A-Za-z]{1,32}|rgba?\\([0-9., ]{1,40}\\))$"));
    return safe.match(text).hasMatch() ? text : QStringLiteral("#ffffff");
}

}  // namespace skerrow::diagram
