// diagram_tool: a Mermaid file rendered through the diagram render service's backends, written
// as PNG or SVG, with the result (backend, sizes, diagnostics) printed as JSON.

#include "core/diagram/service/diagram_render_service.h"
#include "core/diagram/diagram_themes.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

using namespace skerrow;
using namespace skerrow::diagram;

namespace {

const char* kUsage =
    "usage: diagram_tool [--theme ID] [--paper HEX] [--ink HEX] [--accent HEX] [--width N]\n"
    "                    [--backend NAME] [--language L] IN.mmd OUT.png|OUT.svg\n"
    "\n"
    "Renders the diagram source in IN.mmd as a diagram block asks the render service: theme ID\n"
    "(modern, minimal, blueprint, pastel, custom; default modern), paper and ink colours (default\n"
    "#ffffff and #1a1a1a), for custom an accent colour, a render width of 400 to 4000 pixels.\n"
    "--backend tries only the backend of that name (the program's backends, in their order, by\n"
    "default). Writes the picture to OUT as PNG or SVG by its extension, and prints the result as\n"
    "JSON: backend, width, height, scale, png_bytes, svg_chars, output and diagnostics.\n"
    "Exit codes: 0 written, 1 no picture of that kind or not written, 2 bad input.\n";

int fail(int code, const QString& message) {
    std::fprintf(stderr, "diagram_tool: %s\n", qPrintable(message));
    return code;
}

bool hexColour(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^#?([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    return form.match(text).hasMatch();
}

}  // namespace

int main(int argc, char** argv) {
    // No window: the hidden renderers need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString theme = QStringLiteral("modern"), paper, ink, accent, backendName, language = QStringLiteral("mermaid");
    std::optional<int> width;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == QLatin1String("--theme") || a == QLatin1String("--paper") || a == QLatin1String("--ink") ||
                                a == QLatin1String("--accent") || a == QLatin1String("--width") ||
                                a == QLatin1String("--backend") || a == QLatin1String("--language");
        if (takesValue) {
            if (i + 1 >= args.size()) return fail(2, a + QStringLiteral(" needs a value (see --help)"));
            const QString v = args[++i];
            if (a == QLatin1String("--theme")) {
                if (!getDiagramThemeById(v)) return fail(2, QStringLiteral("unknown theme ") + v);
                theme = v;
            } else if (a == QLatin1String("--width")) {
                bool ok = false;
                const int w = v.toInt(&ok);
                if (!ok || w < 400 || w > 4000) return fail(2, QStringLiteral("--width takes 400 to 4000 pixels"));
                width = w;
            } else if (a == QLatin1String("--backend")) {
                backendName = v;
            } else if (a == QLatin1String("--language")) {
                language = v;
            } else {
                if (!hexColour(v)) return fail(2, a + QStringLiteral(" takes a colour such as #336699"));
                const QString hex = v.startsWith(QLatin1Char('#')) ? v : QLatin1Char('#') + v;
                (a == QLatin1String("--paper") ? paper : a == QLatin1String("--ink") ? ink : accent) = hex;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(2, QStringLiteral("unknown option %1 (see --help)").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) return fail(2, QStringLiteral("give the input file and the output file (see --help)"));
    const QString out = positional[1];
    const QString kind = QFileInfo(out).suffix().toLower();
    if (kind != QLatin1String("png") && kind != QLatin1String("svg"))
        return fail(2, QStringLiteral("the output's name ends in .png or .svg"));
    if (!accent.isEmpty() && theme != QLatin1String("custom")) return fail(2, QStringLiteral("--accent goes with --theme custom"));
    QFile in(positional[0]);
    if (!in.open(QIODevice::ReadOnly)) return fail(2, QStringLiteral("cannot read %1: %2").arg(positional[0], in.errorString()));
    const QString code = QString::fromUtf8(in.readAll());

    const std::optional<DiagramRenderService::Backends> backends = DiagramRenderService::productionBackendsNamed(backendName);
    if (!backends) {
        QStringList names;
        for (const auto& b : DiagramRenderService::productionBackends()) names << b->name();
        return fail(2, QStringLiteral("unknown backend %1 (there are: %2)").arg(backendName, names.join(QStringLiteral(", "))));
    }
    json::Object options;
    options["paperColor"] = paper.isEmpty() ? json::Value(nullptr) : json::Value(json::str(paper));
    options["inkColor"] = ink.isEmpty() ? json::Value(nullptr) : json::Value(json::str(ink));
    options["theme"] = json::str(theme);
    if (width) options["renderWidth"] = *width;
    if (!accent.isEmpty()) options["accentColor"] = json::str(accent);

    DiagramRenderService service(*backends);
    const DiagramRenderResult r = waitForTask(service.render(code, language, options));
    json::Object report;
    report["backend"] = json::str(r.backend);
    report["width"] = r.width ? json::Value(*r.width) : json::Value(nullptr);
    report["height"] = r.height ? json::Value(*r.height) : json::Value(nullptr);
    report["scale"] = r.scale ? json::Value(*r.scale) : json::Value(nullptr);
    report["png_bytes"] = r.png ? std::int64_t(r.png->size()) : std::int64_t(0);
    report["svg_chars"] = r.svg ? std::int64_t(r.svg->size()) : std::int64_t(0);
    json::Array diagnostics;
    for (const DiagramDiagnostic& d : r.diagnostics) {
        json::Object o;
        o["level"] = d.level == DiagramDiagnosticLevel::error ? "error" : "info";
        o["message"] = json::str(d.message);
        diagnostics.push_back(std::move(o));
    }
    report["diagnostics"] = std::move(diagnostics);
    const QByteArray bytes = kind == QLatin1String("png") ? r.png.value_or(QByteArray()) : r.svg.value_or(QString()).toUtf8();
    int code_ = 0;
    QString error;
    if (bytes.isEmpty()) {
        error = QStringLiteral("no %1 picture: %2").arg(kind.toUpper(),
                                                          r.diagnostics.isEmpty() ? QStringLiteral("nothing said")
                                                                                  : r.diagnostics.back().message);
        code_ = 1;
    } else {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            error = QStringLiteral("cannot write %1: %2").arg(out, f.errorString());
            code_ = 1;
        }
    }
    report["output"] = code_ == 0 ? json::Value(json::str(out)) : json::Value(nullptr);
    std::printf("%s\n", json::writeUtf8(report).constData());
    if (code_ != 0) fail(code_, error);
    service.shutDown();
    return code_;
}
