// The command-line backend against fake "mmdc" and "mmdr" scripts on a temporary search path:
// detection order, argument lists, exit codes and error lines, time limits on the test clock,
// sizes, background and width rules, folders that cannot be made, and a program planted in
// the working folder that must never start. One test runs a real "mmdc" when there is one.

#include "core/diagram/backends/mmdr_backend.h"
#include "core/diagram/backends/cli_process.h"
#include "core/diagram/backends/placeholder_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "utils/clock.h"
#include "utils/wait_for.h"

namespace skerrow::diagram {
namespace {

// Records its arguments (one a line) and its input, then acts as FAKE_MODE says.
const char* kFakeScript = R"(#!/bin/sh
PATH=/usr/bin:/bin
name=$(basename "$0")
if [ "$1" = "--version" ]; then
  echo "$0" >> "$FAKE_DIR/probes"
  [ -n "$FAKE_PROBE_SLEEP" ] && exec sleep 30
  exit "${FAKE_VERSION_EXIT:-0}"
fi
touch "$FAKE_DIR/started"
printf '%s\n' "$@" > "$FAKE_DIR/args"
prev=""; out=""; in=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  [ "$prev" = "-i" ] && in="$a"
  [ "$prev" = "--input" ] && in="$a"
  prev="$a"
done
cp "$in" "$FAKE_DIR/input"
case "$FAKE_MODE" in
  png) cp "$FAKE_PNG" "$out" ;;
  svg) printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640.5 300"></svg>' ;;
  blanksvg) printf '   \n' ;;
  bigsvg) head -c 5000 /dev/zero | tr '\0' 'x' ;;
  fail) echo "Parse error on line 2" >&2; echo "second line" >&2; exit 1 ;;
  outline) echo "Rendering stopped here"; exit 0 ;;
  silent) exit 3 ;;
  sleep) exec sleep 30 ;;
esac
exit 0
)";

QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MmdrBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        savedPath = qgetenv("PATH");
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("state"));
        qputenv("FAKE_DIR", state().toUtf8());
        qunsetenv("FAKE_MODE");
        qunsetenv("FAKE_VERSION_EXIT");
        qunsetenv("FAKE_PROBE_SLEEP");
        setPath({bin()});
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        for (const char* v : {"FAKE_DIR", "FAKE_MODE", "FAKE_PNG", "FAKE_VERSION_EXIT", "FAKE_PROBE_SLEEP"}) qunsetenv(v);
    }
    QString path(const QString& rel) const { return QDir(root.path()).filePath(rel); }
    QString bin() const { return path(QStringLiteral("bin")); }
    QString state() const { return path(QStringLiteral("state")); }
    void setPath(const QStringList& dirs) { qputenv("PATH", dirs.join(QLatin1Char(':')).toUtf8()); }
    QString plant(const QString& dir, const QString& name) {
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeScript);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        return file;
    }
    MmdrBackend::Environment env() const {
        MmdrBackend::Environment e = MmdrBackend::Environment::system();
        e.npmPrefix.clear();
        e.askNpm = false;
        e.programDir = path(QStringLiteral("app"));
        e.configDir = path(QStringLiteral("cache"));
        e.tempRoot = path(QStringLiteral("tmp"));
        e.browserPaths.clear();
        return e;
    }
    QStringList args() const {
        QFile f(QDir(state()).filePath(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString input() const {
        QFile f(QDir(state()).filePath(QStringLiteral("input")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int probes() const {
        QFile f(QDir(state()).filePath(QStringLiteral("probes")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    static QStringList messages(const DiagramRenderResult& r) {
        QStringList out;
        for (const auto& d : r.diagnostics) out << d.toString();
        return out;
    }
    DiagramRenderResult render(MmdrBackend& b, const char* optionsJson = nullptr, const QString& code = QStringLiteral("graph TD; A-->B")) {
        std::optional<json::Object> options;
        if (optionsJson) options = json::parseObject(QString::fromLatin1(optionsJson));
        return waitForTask(b.render(code, options));
    }
    void waitForStart() {
        const QString marker = QDir(state()).filePath(QStringLiteral("started"));
        for (int i = 0; i < 20000 && !QFile::exists(marker); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(QFile::exists(marker));
    }

    QTemporaryDir root;
    QByteArray savedPath;
};

TEST_F(MmdrBackendTest, DetectionOrder) {
    struct Case {
        const char* name;
        QStringList onPath;      // fakes on the search path
        QStringList inNpmBin;    // fakes in the npm prefix's bin folder
        QStringList bundled;     // fakes in the program's asset folder
        const char* versionExit;
        bool available;
        const char* chosen;      // file name of the program chosen (relative to the root)
        bool mmdc;
    };
    const std::vector<Case> cases = {
        {"mmdc on the path first", {"mmdc", "mmdr"}, {"mmdc"}, {}, "0", true, "p/mmdc", true},
        {"npm's mmdc before mmdr", {"mmdr"}, {"mmdc"}, {}, "0", true, "n/bin/mmdc", true},
        {"mmdr on the path", {"mmdr"}, {}, {"mmdc"}, "0", true, "p/mmdr", false},
        {"probes that fail fall to the bundled ones", {"mmdc", "mmdr"}, {}, {"mmdr"}, "1", true,
         "app/assets/bin/linux/mmdr", false},
        {"bundled mmdc before bundled mmdr", {}, {}, {"mmdc", "mmdr"}, "0", true, "app/assets/bin/linux/mmdc", true},
        {"nothing", {}, {}, {}, "0", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString p = QDir(dir.path()).filePath(QStringLiteral("p"));
        QDir().mkpath(p);
        for (const QString& n : c.onPath) plant(p, n);
        for (const QString& n : c.inNpmBin) plant(QDir(dir.path()).filePath(QStringLiteral("n/bin")), n);
        for (const QString& n : c.bundled) plant(QDir(dir.path()).filePath(QStringLiteral("app/assets/bin/linux")), n);
        setPath({p});
        qputenv("FAKE_VERSION_EXIT", c.versionExit);
        MmdrBackend::Environment e = env();
        e.npmPrefix = QDir(dir.path()).filePath(QStringLiteral("n"));
        e.programDir = QDir(dir.path()).filePath(QStringLiteral("app"));
        MmdrBackend backend(e);
        EXPECT_EQ(waitForTask(backend.isAvailable()), c.available);
        EXPECT_EQ(backend.executable(), c.available ? QDir(dir.path()).filePath(QString::fromLatin1(c.chosen)) : QString());
        EXPECT_EQ(backend.isMmdc(), c.mmdc);
        if (!c.available) {
            EXPECT_EQ(messages(render(backend)), QStringList{QStringLiteral("[DiagramDiagnosticLevel.error] CLI binary not found")});
        }
    }
}

TEST_F(MmdrBackendTest, ProgramInTheWorkingFolderNeverStarts) {
    const QString work = path(QStringLiteral("work"));
    plant(work, QStringLiteral("mmdc"));
    plant(work, QStringLiteral("mmdr"));
    plant(QDir(work).filePath(QStringLiteral("assets/bin/linux")), QStringLiteral("mmdc"));
    plant(QDir(work).filePath(QStringLiteral("rel")), QStringLiteral("mmdr"));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    // Relative entries and an empty one: each would name the working folder.
    qputenv("PATH", QByteArray(".:rel::"));
    MmdrBackend::Environment e = env();
    e.programDir = QStringLiteral(".");
    MmdrBackend backend(e);
    const bool available = waitForTask(backend.isAvailable());
    QDir::setCurrent(saved);
    EXPECT_FALSE(available);
    EXPECT_EQ(probes(), 0);
    EXPECT_FALSE(QFile::exists(QDir(state()).filePath(QStringLiteral("started"))));
}

TEST_F(MmdrBackendTest, MmdcArgumentsSizesAndInit) {
    plant(bin(), QStringLiteral("mmdc"));
    plant(bin(), QStringLiteral("chromium"));
    QFile png(path(QStringLiteral("fixture.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngOf(1200, 800));
    png.close();
    qputenv("FAKE_PNG", png.fileName().toUtf8());
    qputenv("FAKE_MODE", "png");
    MmdrBackend backend(env());
    ASSERT_TRUE(waitForTask(backend.isAvailable()));
    ASSERT_TRUE(backend.isMmdc());
    const DiagramRenderResult r = render(backend, R"({"paperColor":"#FAFAFA","theme":"modern","renderWidth":799.6})");
    ASSERT_TRUE(r.png) << messages(r).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 400);
    EXPECT_EQ(r.scale, 2.0);
    EXPECT_FALSE(r.svg);
    EXPECT_EQ(r.backend, QStringLiteral("mmdr"));
    const QStringList a = args();
    ASSERT_EQ(a.size(), 17) << a.join(QLatin1Char(' ')).toStdString();
    const QString folder = QFileInfo(a[1]).path();
    EXPECT_TRUE(folder.startsWith(path(QStringLiteral("tmp/skerrow_diagram_"))));
    EXPECT_EQ(a, (QStringList{QStringLiteral("-i"), folder + QStringLiteral("/input.mmd"), QStringLiteral("-o"),
                              folder + QStringLiteral("/output.png"), QStringLiteral("-e"), QStringLiteral("png"),
                              QStringLiteral("--scale"), QStringLiteral("2"), QStringLiteral("--quiet"), QStringLiteral("-b"),
                              QStringLiteral("#fafafa"), QStringLiteral("-c"), folder + QStringLiteral("/mermaid-config.json"),
                              QStringLiteral("--width"), QStringLiteral("799"), QStringLiteral("--puppeteerConfigFile"),
                              path(QStringLiteral("cache/puppeteer-config.json"))}));
    EXPECT_FALSE(QFileInfo::exists(folder));  // the render's folder is gone
    const QString in = input();
    EXPECT_TRUE(in.startsWith(QStringLiteral("%%{init: {\"theme\":\"base\",\"themeVariables\":{\"background\":\"#fafafa\"")));
    EXPECT_TRUE(in.contains(QStringLiteral("\"flowchart\":{\"curve\":\"basis\"")));
    EXPECT_TRUE(in.endsWith(QStringLiteral("}%%\ngraph TD; A-->B")));
    QFile config(path(QStringLiteral("cache/puppeteer-config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), QByteArray("{\"executablePath\":\"") + QDir(bin()).filePath(QStringLiteral("chromium")).toUtf8() + "\"}");
    config.close();
    // A second backend of the process finds the file as it should be and leaves it alone.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1'000'000'000);
    {
        QFile touch(config.fileName());
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(old, QFileDevice::FileModificationTime));
    }
    MmdrBackend again(env());
    ASSERT_TRUE(waitForTask(again.isAvailable()));
    EXPECT_EQ(again.puppeteerConfigPath(), config.fileName());
    EXPECT_EQ(QFileInfo(config.fileName()).lastModified(), old);
}

TEST_F(MmdrBackendTest, BackgroundAndWidthRules) {
    plant(bin(), QStringLiteral("mmdc"));  // no browser: no Puppeteer file
    QFile png(path(QStringLiteral("fixture.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngOf(8, 6));
    png.close();
    qputenv("FAKE_PNG", png.fileName().toUtf8());
    qputenv("FAKE_MODE", "png");
    MmdrBackend backend(env());
    ASSERT_TRUE(waitForTask(backend.isAvailable()));
    struct Case {
        const char* options;
        const char* background;
        const char* width;  // nullptr: no --width
    };
    const Case cases[] = {
        {nullptr, "#ffffff", nullptr},
        {R"({"theme":"blueprint","paperColor":"#ffffff"})", "#0d1b2a", nullptr},
        {R"({"paperColor":"#123456","renderWidth":0})", "#123456", nullptr},
        {R"({"paperColor":"; rm -rf /","renderWidth":-1})", "#ffffff", nullptr},
        {R"({"renderWidth":1e9})", "#ffffff", "4000"},
        {R"({"renderWidth":12})", "#ffffff", "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options ? c.options : "none");
        ASSERT_TRUE(render(backend, c.options).png);
        const QStringList a = args();
        const qsizetype b = a.indexOf(QStringLiteral("-b"));
        ASSERT_GE(b, 0);
        EXPECT_EQ(a.value(b + 1), QString::fromLatin1(c.background));
        const qsizetype w = a.indexOf(QStringLiteral("--width"));
        EXPECT_EQ(w >= 0 ? a.value(w + 1) : QString(), c.width ? QString::fromLatin1(c.width) : QString());
        EXPECT_FALSE(a.contains(QStringLiteral("--puppeteerConfigFile")));
    }
    EXPECT_EQ(MmdrBackend::safeBackground(QStringLiteral("rgba(90,160,220,0.35)")), QStringLiteral("rgba(90,160,220,0.35)"));
    EXPECT_EQ(MmdrBackend::safeBackground(QStringLiteral("transparent")), QStringLiteral("transparent"));
    EXPECT_EQ(MmdrBackend::safeBackground(QStringLiteral("#fff\n--evil")), QStringLiteral("#ffffff"));
}

TEST_F(MmdrBackendTest, ExitCodesAndErrorLines) {
    struct Case {
        const char* program;
        const char* mode;
        const char* expected;
    };
    const Case cases[] = {
        {"mmdc", "fail", "Parse error on line 2"},
        {"mmdc", "silent", "mmdc exited with code 3"},
        {"mmdc", "outline", "Rendering stopped here"},  // exit 0 without output.png
        {"mmdc", "none", "mmdc exited with code 0"},
        {"mmdr", "fail", "Parse error on line 2"},
        {"mmdr", "silent", "mmdr exited with code 3"},
        {"mmdr", "blanksvg", "mmdr exited with code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.mode);
        QTemporaryDir dir;
        plant(dir.path(), QString::fromLatin1(c.program));
        setPath({dir.path()});
        qputenv("FAKE_MODE", c.mode);
        MmdrBackend backend(env());
        ASSERT_TRUE(waitForTask(backend.isAvailable()));
        const DiagramRenderResult r = render(backend);
        EXPECT_FALSE(r.hasImage());
        EXPECT_EQ(r.backend, QStringLiteral("mmdr"));
        EXPECT_EQ(messages(r), QStringList{QStringLiteral("[DiagramDiagnosticLevel.error] ") + QString::fromLatin1(c.expected)});
    }
}

TEST_F(MmdrBackendTest, MmdrAnswersSvgWithItsSize) {
    plant(bin(), QStringLiteral("mmdr"));
    qputenv("FAKE_MODE", "svg");
    MmdrBackend backend(env());
    ASSERT_TRUE(waitForTask(backend.isAvailable()));
    const DiagramRenderResult r = render(backend, R"({"theme":"custom"})", QStringLiteral("graph LR; X"));
    ASSERT_TRUE(r.svg);
    EXPECT_FALSE(r.png);
    EXPECT_EQ(r.width, 640.5);
    EXPECT_EQ(r.height, 300);
    EXPECT_EQ(input(), QStringLiteral("graph LR; X"));  // the source as it is, no init directive
    const QStringList a = args();
    EXPECT_EQ(a.mid(0, 1), QStringList{QStringLiteral("--input")});
    EXPECT_EQ(a.mid(2), (QStringList{QStringLiteral("--output"), QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("svg")}));
}

TEST_F(MmdrBackendTest, RunsPastTheirLimitAreKilled) {
    for (const char* program : {"mmdc", "mmdr"}) {
        SCOPED_TRACE(program);
        ScopedManualClock clock;
        QTemporaryDir dir;
        plant(dir.path(), QString::fromLatin1(program));
        setPath({dir.path()});
        QFile::remove(QDir(state()).filePath(QStringLiteral("started")));
        qputenv("FAKE_MODE", "sleep");
        MmdrBackend backend(env());
        ASSERT_TRUE(waitForTask(backend.isAvailable()));
        auto rendering = backend.render(QStringLiteral("graph TD"), std::nullopt);
        waitForStart();
        const bool mmdc = QByteArray(program) == "mmdc";
        clock->advance(mmdc ? 14'999 : 4'999);
        QCoreApplication::processEvents();
        EXPECT_FALSE(rendering.isReady());
        clock->advance(1);
        const DiagramRenderResult r = waitForTask(std::move(rendering));
        EXPECT_EQ(messages(r), QStringList{mmdc ? QStringLiteral("[DiagramDiagnosticLevel.error] Diagram render timed out (15s)")
                                                : QStringLiteral("[DiagramDiagnosticLevel.error] Diagram render timed out (5s)")});
        EXPECT_EQ(runningCliCount(), 0);
    }
}

TEST_F(MmdrBackendTest, VersionProbeHasItsLimitAndNeverBlocks) {
    ScopedManualClock clock;
    plant(bin(), QStringLiteral("mmdc"));
    qputenv("FAKE_PROBE_SLEEP", "1");
    MmdrBackend backend(env());
    auto probing = backend.isAvailable();
    EXPECT_FALSE(probing.isReady());  // the caller goes on while the probe runs
    for (int i = 0; i < 20000 && probes() == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(probes(), 1);
    clock->advance(5'000);
    EXPECT_FALSE(waitForTask(std::move(probing)));
    EXPECT_EQ(runningCliCount(), 0);
}

TEST_F(MmdrBackendTest, OversizedAnswersAreRefused) {
    plant(bin(), QStringLiteral("mmdr"));
    qputenv("FAKE_MODE", "bigsvg");
    MmdrBackend::Limits limits;
    limits.maxSvgBytes = 1000;
    MmdrBackend backend(env(), limits);
    ASSERT_TRUE(waitForTask(backend.isAvailable()));
    EXPECT_EQ(messages(render(backend)), QStringList{QStringLiteral("[DiagramDiagnosticLevel.error] mmdr output exceeds 1000 bytes")});

    // A PNG whose header claims more pixels than may be decoded.
    QByteArray huge = pngOf(4, 4);
    qToBigEndian<quint32>(100'000, huge.data() + 16);
    qToBigEndian<quint32>(100'000, huge.data() + 20);
    QFile png(path(QStringLiteral("huge.png")));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(huge);
    png.close();
    QTemporaryDir dir;
    plant(dir.path(), QStringLiteral("mmdc"));
    setPath({dir.path()});
    qputenv("FAKE_PNG", png.fileName().toUtf8());
    qputenv("FAKE_MODE", "png");
    MmdrBackend mmdc(env());
    ASSERT_TRUE(waitForTask(mmdc.isAvailable()));
    EXPECT_EQ(messages(render(mmdc)),
              QStringList{QStringLiteral("[DiagramDiagnosticLevel.error] Diagram picture too large (100000 × 100000 pixels)")});
}

TEST_F(MmdrBackendTest, FolderAndInputFailuresAreDiagnosticsNotErrors) {
    plant(bin(), QStringLiteral("mmdr"));
    qputenv("FAKE_MODE", "svg");
    // A folder that cannot be made: its parent is a file.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MmdrBackend::Environment e = env();
    e.tempRoot = path(QStringLiteral("blocker/sub"));
    MmdrBackend noFolder(e);
    ASSERT_TRUE(waitForTask(noFolder.isAvailable()));
    const QStringList a = messages(render(noFolder));
    ASSERT_EQ(a.size(), 1);
    EXPECT_TRUE(a[0].startsWith(QStringLiteral("[DiagramDiagnosticLevel.error] Could not create a temporary folder for the diagram")));
    // A folder made but no room for the input's name: the whole path passes the system's limit.
    QString deep = path(QStringLiteral("deep"));
    while (deep.size() < 4066 - 201) deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(4066 - deep.size() - 1, QLatin1Char('e'));
    ASSERT_EQ(deep.size(), 4066);
    ASSERT_TRUE(QDir().mkpath(deep));
    e.tempRoot = deep;
    MmdrBackend noInput(e);
    ASSERT_TRUE(waitForTask(noInput.isAvailable()));
    const QStringList b = messages(render(noInput));
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(b[0].startsWith(QStringLiteral("[DiagramDiagnosticLevel.error] Could not write the diagram input"))) << b[0].toStdString();
    EXPECT_FALSE(QFile::exists(QDir(state()).filePath(QStringLiteral("started"))));
}

TEST(DiagramSizes, SvgAndPngHeaders) {
    using S = MmdrBackend;
    auto svg = [](const char* t) { return S::parseSvgSize(QString::fromLatin1(t)); };
    ASSERT_TRUE(svg(R"(<svg viewBox=" 0 0 640.5  300 ">)"));
    EXPECT_EQ(svg(R"(<svg viewBox=" 0 0 640.5  300 ">)")->width, 640.5);
    const auto fallback = svg(R"(<svg viewBox="0 0 10" width="120" height="80.5">)");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width, 120);
    EXPECT_EQ(fallback->height, 80.5);
    EXPECT_FALSE(svg(R"(<svg width="100%">)"));
    EXPECT_FALSE(S::parsePngSize(pngOf(3, 2).left(23)));
    QByteArray zero = pngOf(3, 2);
    qToBigEndian<quint32>(0, zero.data() + 16);
    EXPECT_FALSE(S::parsePngSize(zero));
    ASSERT_TRUE(S::parsePngSize(pngOf(3, 2)));
    EXPECT_EQ(S::parsePngSize(pngOf(3, 2))->height, 2);
}

TEST(PlaceholderBackend, AlwaysThereNeverAPicture) {
    PlaceholderBackend p;
    EXPECT_TRUE(waitForTask(p.isAvailable()));
    const DiagramRenderResult r = waitForTask(p.render(QStringLiteral("graph TD"), std::nullopt));
    EXPECT_FALSE(r.hasImage());
    EXPECT_EQ(r.backend, QStringLiteral("placeholder"));
    ASSERT_EQ(r.diagnostics.size(), 1);
    EXPECT_EQ(r.diagnostics[0].toString(),
              QStringLiteral("[DiagramDiagnosticLevel.info] No diagram renderer available. Showing source code preview."));
}

TEST(MmdrBackendReal, RendersWithTheInstalledMmdc) {
    if (QStandardPaths::findExecutable(QStringLiteral("mmdc")).isEmpty()) GTEST_SKIP() << "no mmdc on the search path";
    MmdrBackend backend;
    ASSERT_TRUE(waitForTask(backend.isAvailable()));
    const DiagramRenderResult r = waitForTask(backend.render(QStringLiteral("graph TD\n  A[Start] --> B[End]"), std::nullopt));
    ASSERT_TRUE(r.png) << (r.diagnostics.isEmpty() ? std::string() : r.diagnostics[0].message.toStdString());
    EXPECT_GT(r.width.value_or(0), 0);
    EXPECT_TRUE(QImage::fromData(*r.png).width() > 0);
}

}  // namespace
}  // namespace skerrow::diagram
