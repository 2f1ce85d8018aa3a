// icon_tool: writes the application icon as PNG files in the freedesktop hicolor layout,
// OUT/<N>x<N>/apps/skerrownotes.png for each size N. Run by the build; the files are installed.

#include "widgets/help/welcome_dialog.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notices about the build machine's environment are no concern of the icon.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "icon_tool: %s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args[1] == QLatin1String("--help")) {
        std::fputs("usage: icon_tool OUT_DIR SIZE...\n", args.size() < 3 ? stderr : stdout);
        return args.size() < 3 ? 2 : 0;
    }
    for (int i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 16 || size > 1024) {
            std::fprintf(stderr, "icon_tool: bad size %s (16 to 1024)\n", qPrintable(args[i]));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        if (!QDir().mkpath(dir) ||
            !skerrow::FernLeafIcon::applicationIcon(size).save(dir + QStringLiteral("/skerrownotes.png"), "PNG")) {
            std::fprintf(stderr, "icon_tool: cannot write %s/skerrownotes.png\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
