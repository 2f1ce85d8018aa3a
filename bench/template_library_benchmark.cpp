// template_library_benchmark: the template library's scan of a folder of many templates.
//
//   template_library_benchmark [--files N] [--repeat R]
//
// Writes N templates (default 500) with front matter into a temporary folder laid out by
// locale (en/<category>/, a tenth of them under en/snippets/), then R times (default 5):
// scans them directly (the worker's own work: listing, reading, parsing, sorting), and reloads
// the library in the background while a 1 ms probe timer runs on the UI thread. Reports, on
// standard output, the median and the largest of each: the direct scan's time, the background
// reload's time from the call to the new lists, and the longest the probe waited meanwhile
// (the UI thread's longest gap). Exit 2 on bad arguments.

#include "core/template_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: template_library_benchmark [--files N] [--repeat R]\n"
    "  --files N      templates written (default 500, 1 to 5000)\n"
    "  --repeat R     scans timed (default 5, 1 to 100)\n";

int fail(const QString& message) {
    std::fprintf(stderr, "template_library_benchmark: %s\n", qPrintable(message));
    return 2;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

bool writeTemplates(const QDir& root, int files) {
    const char* const categories[] = {"work", "study", "research", "life"};
    for (int i = 0; i < files; ++i) {
        const bool snippet = i % 10 == 9;
        const QString folder = snippet ? QStringLiteral("en/snippets")
                                       : QStringLiteral("en/%1").arg(QString::fromLatin1(categories[i % 4]));
        QDir().mkpath(root.filePath(folder));
        QFile f(root.filePath(QStringLiteral("%1/template-%2.md").arg(folder).arg(i)));
        if (!f.open(QIODevice::WriteOnly)) return false;
        QByteArray text =
            "---\ntitle: \"Template " + QByteArray::number(i) + "\"\nemoji: 🧩\ncategory: " + categories[i % 4] +
            "\nsubtitle: A generated template\nsummary: Sections to fill in.\ntags: [alpha, \"beta\", gamma]\n"
            "keywords:\n  - one\n  - two\nkind: meeting\n---\n# Template " +
            QByteArray::number(i) + "\n\n";
        for (int s = 0; s < 20; ++s) text += "## Section " + QByteArray::number(s) + "\n\n- item\n- [ ] task\n\n";
        if (f.write(text) != text.size()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int files = 500, repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a != QLatin1String("--files") && a != QLatin1String("--repeat"))
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
        if (i + 1 >= argc) return fail(QStringLiteral("%1 needs a value (see --help)").arg(a));
        bool ok = false;
        const int value = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        if (a == QLatin1String("--files")) {
            if (!ok || value < 1 || value > 5000) return fail(QStringLiteral("--files takes 1 to 5000"));
            files = value;
        } else {
            if (!ok || value < 1 || value > 100) return fail(QStringLiteral("--repeat takes 1 to 100"));
            repeat = value;
        }
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid() || !writeTemplates(QDir(tmp.path()), files))
        return fail(QStringLiteral("cannot write the templates"));

    TemplateLibrary library;
    if (!library.loadFromFolder(tmp.path())) return fail(QStringLiteral("cannot read the folder"));
    const qsizetype found = library.fullTemplates().size() + library.snippetTemplates().size();
    if (found != files) return fail(QStringLiteral("found %1 of %2 templates").arg(found).arg(files));

    Figures direct, background, gap;
    for (int r = 0; r < repeat; ++r) {
        QElapsedTimer t;
        t.start();
        const TemplateLibrary::ScanResult result = TemplateLibrary::scan({tmp.path(), QString(), QStringLiteral("en")});
        direct.add(t.nsecsElapsed() / 1e6);
        if (result.full.size() + result.snippets.size() != files)
            return fail(QStringLiteral("a direct scan missed templates"));

        // The probe: the longest wait between two of its ticks is the UI thread's longest gap.
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        probe.start();
        sinceTick.start();
        t.restart();
        bool done = false;
        auto reload = [&]() -> QCoro::Task<void> {
            co_await library.reloadInBackground();
            done = true;
        };
        auto running = reload();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        background.add(t.nsecsElapsed() / 1e6);
        probe.stop();
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        gap.add(longest);
    }
    std::printf("templates: %d (%lld full, %lld snippets)\n", files, qlonglong(library.fullTemplates().size()),
                qlonglong(library.snippetTemplates().size()));
    std::printf("direct scan on the worker's code (ms): median %.1f, max %.1f\n", direct.median(), direct.max());
    std::printf("background reload, call to new lists (ms): median %.1f, max %.1f\n", background.median(),
                background.max());
    std::printf("longest UI-thread gap during the reload (ms): median %.1f, max %.1f\n", gap.median(), gap.max());
    return 0;
}
