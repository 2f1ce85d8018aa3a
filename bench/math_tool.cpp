// math_tool: a formula typeset as the exporters get it, as PNG, or the typesetter's SVG.

#include "core/math/math_render_service.h"
#include "export/typography/math_image_renderer.h"
#include "utils/wait_for.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: math_tool [--text] [--size N] [--ink HEX] [--paper HEX] LATEX OUT.png\n"
    "       math_tool --svg [--text] LATEX OUT.svg\n"
    "\n"
    "Typesets LATEX in display style (--text: inline style) and writes the picture the exporters\n"
    "get: PNG at a pixel ratio of 2 on the paper colour (default #FFFFFF) in the ink (default\n"
    "#333333) at N logical pixels to the em (default 16), 4 pixels of room on every side. A formula\n"
    "that does not parse gives a picture of its error message (the message also goes to stderr).\n"
    "--svg writes the typesetter's own SVG (its colour is currentColor), sizes in 1/1000 em.\n"
    "Prints the logical width and height. Exit codes: 0 done, 1 could not typeset or write,\n"
    "2 bad arguments or (with --svg) a formula that does not parse.\n";

int finish(int code) {
    MathRenderService::releaseShared();
    return code;
}

int fail(int code, const QString& message) {
    std::fprintf(stderr, "math_tool: %s\n", qPrintable(message));
    return finish(code);
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool svg = false, text = false;
    double size = 16;
    QColor ink(0x33, 0x33, 0x33), paper(Qt::white);
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("--svg")) {
            svg = true;
        } else if (a == QLatin1String("--text")) {
            text = true;
        } else if (a == QLatin1String("--size")) {
            bool ok = false;
            const auto v = value();
            size = v ? v->toDouble(&ok) : 0;
            if (!ok || size <= 0 || size > 1000) return fail(2, QStringLiteral("--size takes a number of pixels, 1 to 1000"));
        } else if (a == QLatin1String("--ink") || a == QLatin1String("--paper")) {
            const auto v = value();
            const QColor c = v ? QColor::fromString(*v) : QColor();
            if (!c.isValid()) return fail(2, QStringLiteral("%1 takes a colour such as #336699").arg(a));
            (a == QLatin1String("--ink") ? ink : paper) = c;
        } else if (a.startsWith(QLatin1String("--"))) {
            return fail(2, QStringLiteral("unknown option %1 (see --help)").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) return fail(2, QStringLiteral("give a formula and an output file (see --help)"));
    const QString latex = positional[0], out = positional[1];
    if (latex.trimmed().isEmpty()) return fail(2, QStringLiteral("the formula is empty"));
    try {
        if (svg) {
            const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(latex.trimmed(), !text));
            if (!t->ok()) return fail(2, QStringLiteral("the formula does not parse: %1").arg(t->error()));
            if (!write(out, t->svg())) return fail(1, QStringLiteral("cannot write %1").arg(out));
            std::printf("%.3f em x %.3f em, depth %.3f em\n", t->widthEm(), t->heightEm(), t->depthEm());
            return finish(0);
        }
        const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(latex.trimmed(), !text));
        if (!t->ok()) std::fprintf(stderr, "math_tool: the formula does not parse: %s\n", qPrintable(t->error()));
        typography::MathImageRenderer renderer;
        const auto picture = waitForTask(renderer.renderLatex(latex, paper, ink, size,
                                                              text ? typography::MathStyle::text : typography::MathStyle::display));
        if (!picture) return fail(1, QStringLiteral("the picture could not be made"));
        if (!write(out, picture->pngBytes)) return fail(1, QStringLiteral("cannot write %1").arg(out));
        std::printf("%.1f x %.1f\n", picture->width, picture->height);
        return finish(0);
    } catch (const std::exception& e) {
        return fail(1, QString::fromUtf8(e.what()));
    }
}
