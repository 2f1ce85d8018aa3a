#pragma once

// Renders through a Mermaid command-line program found on this machine: "mmdc" (drives a
// browser, writes PNG) or "mmdr" (writes SVG to its output). Programs are looked up only by
// absolute paths: the absolute entries of the search path, the npm global prefix's bin folder
// and the program's own asset folder; never the working folder. Detection runs once, in the
// background ("--version" probes limited to 5 s); each render runs in a private temporary
// folder of its own, with a time limit, and answers its failures as diagnostics.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/diagram/diagram_render_backend.h"
#include "utils/completion.h"

namespace skerrow::diagram {

class MmdrBackend final : public DiagramRenderBackend {
public:
    // Where the backend looks; system() reads the process environment.
    struct Environment {
        QStringList searchPath;  // the search path's entries, in order (relative ones are ignored)
        QString npmPrefix;       // the npm global prefix, when known without running npm
        bool askNpm = true;      // else run "npm config get prefix" to learn it
        QString programDir;      // the running program's folder
        QString configDir;       // where the Puppeteer configuration file goes
        QString tempRoot;        // where the per-render folders go
        QStringList browserPaths;  // fixed browser locations tried after the search path (Windows)
        static Environment system();
    };
    struct Limits {
        qint64 probeMs = 5'000;
        qint64 mmdrMs = 5'000;
        qint64 mmdcMs = 15'000;
        qint64 maxSvgBytes = 16LL * 1024 * 1024;
        qint64 maxPngBytes = 64LL * 1024 * 1024;
    };

    MmdrBackend();
    explicit MmdrBackend(Environment environment, Limits limits);
    explicit MmdrBackend(Environment environment) : MmdrBackend(std::move(environment), Limits{}) {}

    QString name() const override { return QStringLiteral("mmdr"); }
    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<DiagramRenderResult> render(QString code, std::optional<json::Object> options) override;

    // After detection: the program found (absolute) and whether it is "mmdc".
    const QString& executable() const { return executable_; }
    bool isMmdc() const { return mmdc_; }
    const QString& puppeteerConfigPath() const { return puppeteerConfig_; }

    struct Size {
        double width = 0;
        double height = 0;
    };
    static std::optional<Size> parseSvgSize(const QString& svg);
    static std::optional<Size> parsePngSize(const QByteArray& png);
    // The argument that follows "-b": a colour text of a safe form, else "#ffffff".
    static QString safeBackground(const QString& text);

private:
    QCoro::Task<bool> detect();
    QCoro::Task<bool> tryDetect(QString executable);
    QCoro::Task<QString> npmBinFolder();
    QCoro::Task<void> ensurePuppeteerConfig();
    QCoro::Task<DiagramRenderResult> renderMmdc(QString code, std::optional<json::Object> options);
    QCoro::Task<DiagramRenderResult> renderMmdr(QString code);
    QString findOnPath(const QString& name) const;

    Environment env_;
    Limits limits_;
    std::optional<bool> available_;
    std::optional<Completion<bool>> detecting_;
    QString executable_;
    bool mmdc_ = false;
    QString puppeteerConfig_;
};

}  // namespace skerrow::diagram
