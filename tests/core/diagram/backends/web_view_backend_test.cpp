// The web view backend over the real rendering page: every template renders to a trimmed PNG
// and its SVG in each theme, sources from elsewhere run no script and reach nothing, and the
// pool, recycling, time limits, a dying page process and quitting answer every caller.
// SKERROW_DIAGRAM_SHOTS=<folder> saves the rendered pictures there.

#include "core/diagram/backends/web_view_backend.h"
#include "core/diagram/render_options.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>

#include "diagram_template_fixtures.h"
#include "platform/headless_web_page.h"
#include "utils/clock.h"
#include "utils/wait_for.h"

namespace skerrow::diagram {
namespace {

// A theme configuration in the shape the page reads: variables, CSS, settings per kind,
// attribute patches and the background.
std::optional<json::Object> testTheme(const QString& id, const QColor& paper, const QColor& ink,
                                      const std::optional<QColor>& accent) {
    static const QStringList known = {QStringLiteral("modern"), QStringLiteral("minimal"), QStringLiteral("blueprint"),
                                      QStringLiteral("pastel"), QStringLiteral("custom")};
    if (!known.contains(id)) return std::nullopt;
    const bool blueprint = id == QLatin1String("blueprint");
    const QString p = blueprint ? QStringLiteral("#0d1b2a") : paper.name();
    const QString i = blueprint ? QStringLiteral("#d8ecf8") : ink.name();
    const QString fill = blueprint ? QStringLiteral("#2868a0")
                         : id == QLatin1String("pastel") ? QStringLiteral("#fce4ec")
                         : id == QLatin1String("custom") ? accent.value_or(QColor(0x3B82F6)).lighter(160).name()
                         : id == QLatin1String("minimal") ? p
                         : ink.lightness() > 128          ? paper.lighter(170).name()
                                                          : paper.darker(112).name();
    json::Object vars;
    vars["background"] = json::str(p);
    for (const char* k : {"primaryColor", "mainBkg", "actorBkg", "cScale0", "cScale1"}) vars[k] = json::str(fill);
    for (const char* k : {"primaryTextColor", "textColor", "nodeTextColor", "titleColor", "lineColor", "nodeBorder"})
        vars[k] = json::str(i);
    vars["fontFamily"] = "system-ui, sans-serif";
    vars["fontSize"] = id == QLatin1String("minimal") ? "13px" : "14px";
    json::Object flowchart;
    flowchart["curve"] = id == QLatin1String("minimal") ? "linear" : "basis";
    flowchart["padding"] = 20;
    json::Object sub;
    sub["flowchart"] = std::move(flowchart);
    json::Object radius;
    radius["rx"] = "10";
    radius["ry"] = "10";
    json::Object patch;
    patch["s"] = ".node rect, .node circle, .node ellipse, .node polygon";
    patch["a"] = std::move(radius);
    json::Object cfg;
    cfg["themeVariables"] = std::move(vars);
    cfg["themeCSS"] = ".edgePath .path, .flowchart-link { stroke-width: 1.5 !important; }";
    cfg["subConfig"] = std::move(sub);
    cfg["domPatches"] = json::Array{std::move(patch)};
    cfg["effectiveBackground"] = json::str(p);
    return cfg;
}

json::Object options(const QString& theme, const QString& paper, const QString& ink) {
    json::Object o;
    o["paperColor"] = json::str(paper);
    o["inkColor"] = json::str(ink);
    o["theme"] = json::str(theme);
    return o;
}

QString errorOf(const DiagramRenderResult& r) { return r.diagnostics.isEmpty() ? QString() : r.diagnostics.first().message; }

QRgb commonestColour(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
}

QImage pictureOf(const DiagramRenderResult& r) { return r.png ? QImage::fromData(*r.png, "PNG") : QImage(); }

void saveShot(const QString& name, const DiagramRenderResult& r) {
    const QString folder = qEnvironmentVariable("SKERROW_DIAGRAM_SHOTS");
    if (folder.isEmpty() || !r.png) return;
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (f.open(QIODevice::WriteOnly)) f.write(*r.png);
}

struct Outcome {
    bool done = false;
    DiagramRenderResult result;
};

QCoro::Task<void> renderInto(WebViewBackend& backend, QString code, std::optional<json::Object> o, std::shared_ptr<Outcome> out) {
    out->result = co_await backend.render(std::move(code), std::move(o));
    out->done = true;
}

// The bound only catches a hang: a page process restarting on a busy machine takes its time.
void waitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 30000 && !ready(); ++i) waitForTask(sleepFor(10));
}

QVariant inPage(HeadlessWebPage* page, const QString& script) { return waitForTask(page->call(script, 60'000)); }

const QString kFlow = QStringLiteral("graph LR\n    A[Start] --> B[End]");

// One page start shared by the tests that only render.
class WebViewBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new WebViewBackend(&testTheme); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    DiagramRenderResult render(const QString& code, std::optional<json::Object> o = std::nullopt) {
        return waitForTask(shared->render(code, std::move(o)));
    }
    static WebViewBackend* shared;
};
WebViewBackend* WebViewBackendTest::shared = nullptr;

TEST_F(WebViewBackendTest, EveryTemplateRendersToATrimmedPictureAndItsSvgInEachTheme) {
    ASSERT_TRUE(waitForTask(shared->isAvailable()));
    const QString themes[] = {QStringLiteral("modern"), QStringLiteral("minimal"), QStringLiteral("blueprint"),
                              QStringLiteral("pastel"), QStringLiteral("custom")};
    // The packed renderer has no such diagram kinds; they answer its own message instead.
    const QStringList unknownKinds = {QStringLiteral("zenuml"), QStringLiteral("packet"), QStringLiteral("architecture")};
    int index = 0;
    for (const auto& t : testing::kTemplates) {
        const QString id = QString::fromLatin1(t.id);
        const bool dark = index % 2 == 1;
        const QString theme = themes[index++ % 5];
        json::Object o = options(theme, dark ? QStringLiteral("#1e1e1e") : QStringLiteral("#ffffff"),
                                 dark ? QStringLiteral("#e8e8e8") : QStringLiteral("#1a1a1a"));
        if (theme == QLatin1String("custom")) o["accentColor"] = "#EC4899";
        const DiagramRenderResult r = render(QString::fromUtf8(t.code), o);
        SCOPED_TRACE((id + QLatin1Char(' ') + theme + QStringLiteral(": ") + errorOf(r)).toStdString());
        EXPECT_EQ(r.backend, QStringLiteral("webview"));
        EXPECT_FALSE(r.cached);
        if (unknownKinds.contains(id)) {
            EXPECT_FALSE(r.hasImage());
            EXPECT_TRUE(r.hasErrors());
            EXPECT_TRUE(errorOf(r).contains(QStringLiteral("No diagram type detected")));
            continue;
        }
        ASSERT_TRUE(r.hasImage());
        EXPECT_TRUE(r.diagnostics.isEmpty());
        ASSERT_TRUE(r.svg && r.width && r.height && r.scale);
        EXPECT_TRUE(r.svg->startsWith(QStringLiteral("<svg")));
        const QString root = r.svg->left(r.svg->indexOf(QLatin1Char('>')));
        EXPECT_FALSE(root.contains(QStringLiteral("width=\"100%\"")));  // its own size, not the container's
        EXPECT_TRUE(root.contains(QStringLiteral("height=\"")));
        EXPECT_GT(*r.width, 20);
        EXPECT_GT(*r.height, 20);
        EXPECT_EQ(*r.scale, 2.0);
        const QImage png = pictureOf(r);
        ASSERT_FALSE(png.isNull());
        const QSize full = WebViewBackend::captureSize(*r.width, *r.height, 2, 1);
        // The page leaves a margin of background that the trim takes away.
        EXPECT_LT(png.width(), full.width());
        EXPECT_LT(png.height(), full.height());
        // Trimmed: something drawn within 3 pixels of every edge. The background is the picture's
        // commonest colour (a corner may be drawn on once trimmed).
        const QRgb bg = commonestColour(png);
        auto differs = [&](int x, int y) {
            const QRgb p = png.pixel(x, y);
            return std::abs(qRed(p) - qRed(bg)) > 8 || std::abs(qGreen(p) - qGreen(bg)) > 8 || std::abs(qBlue(p) - qBlue(bg)) > 8;
        };
        auto column = [&](int x) {
            for (int y = 0; y < png.height(); ++y)
                if (differs(x, y)) return true;
            return false;
        };
        auto row = [&](int y) {
            for (int x = 0; x < png.width(); ++x)
                if (differs(x, y)) return true;
            return false;
        };
        const int w = png.width(), h = png.height();
        EXPECT_TRUE(column(2) || column(1) || column(0));
        EXPECT_TRUE(row(2) || row(1) || row(0));
        EXPECT_TRUE(column(w - 3) || column(w - 2) || column(w - 1));
        EXPECT_TRUE(row(h - 3) || row(h - 2) || row(h - 1));
        // The page's background is the theme's: the blueprint's navy, else the paper.
        const QColor expected = theme == QLatin1String("blueprint") ? QColor(0x0d1b2a) : dark ? QColor(0x1e1e1e) : QColor(Qt::white);
        const QString corners[] = {png.pixelColor(0, 0).name(), png.pixelColor(png.width() - 1, 0).name(),
                                   png.pixelColor(0, png.height() - 1).name(),
                                   png.pixelColor(png.width() - 1, png.height() - 1).name()};
        EXPECT_TRUE(std::find(std::begin(corners), std::end(corners), expected.name()) != std::end(corners))
            << corners[0].toStdString() << " " << corners[3].toStdString();
        EXPECT_TRUE(root.contains(QStringLiteral("background-color: ") + expected.name()) ||
                    root.contains(QStringLiteral("background-color: rgb(%1, %2, %3)")
                                      .arg(expected.red())
                                      .arg(expected.green())
                                      .arg(expected.blue())));
        saveShot(QStringLiteral("%1_%2").arg(id, theme), r);
    }
}

TEST_F(WebViewBackendTest, SourcesFromElsewhereRunNoScriptAndReachNothing) {
    // A click callback, a javascript: link and an image label whose load fails.
    const QString source = QStringLiteral(
        "graph TD\n"
        "    A[\"<img src='http://127.0.0.1:9/x.png' onerror='window.skerrowScriptRan=true'>\"] --> B[Link]\n"
        "    B --> C[Call]\n"
        "    click B \"javascript:window.skerrowScriptRan=true\" \"tip\"\n"
        "    click C call skerrowMark()\n"
        "    click A skerrowMark");
    const DiagramRenderResult first = render(kFlow);  // the page is up
    ASSERT_TRUE(first.hasImage()) << errorOf(first).toStdString();
    HeadlessWebPage* page = shared->pageForTesting(0);
    ASSERT_NE(page, nullptr);
    inPage(page, QStringLiteral("window.skerrowScriptRan = false; window.skerrowMark = function () { "
                                "window.skerrowScriptRan = true; }; true"));
    const int refusedBefore = page->requestsRefused();
    const DiagramRenderResult r = render(source);
    ASSERT_TRUE(r.hasImage()) << errorOf(r).toStdString();
    EXPECT_FALSE(r.svg->contains(QStringLiteral("onerror")));
    EXPECT_FALSE(r.svg->contains(QStringLiteral("javascript:")));
    // The picture shown in the page and every element of it clicked.
    inPage(page, QStringLiteral("(function (b64) { var h = document.getElementById('host');"
                                " h.innerHTML = fromBase64(b64);"
                                " h.querySelectorAll('*').forEach(function (n) {"
                                "   n.dispatchEvent(new MouseEvent('click', {bubbles: true}));"
                                "   if (typeof n.click === 'function') n.click(); });"
                                " return true; })('%1')")
                     .arg(QString::fromLatin1(r.svg->toUtf8().toBase64())));
    waitForTask(sleepFor(300));
    EXPECT_FALSE(inPage(page, QStringLiteral("window.skerrowScriptRan")).toBool());
    EXPECT_EQ(page->requestsRefused(), refusedBefore);
    inPage(page, QStringLiteral("document.getElementById('host').innerHTML = ''; true"));
}

TEST_F(WebViewBackendTest, PageAnswersThatAreNoPictureBecomeTheirErrors) {
    const struct {
        const char* job;  // the JSON text the page answers, as a script string
        const char* error;
    } cases[] = {
        {"'{\"success\":true,\"width\":0,\"height\":5,\"svg\":\"<svg/>\"}'", "Rendered diagram has zero dimensions (0.0 x 5.0)"},
        {"'{\"success\":true,\"width\":12.5,\"height\":-1}'", "Rendered diagram has zero dimensions (12.5 x -1.0)"},
        {"'not json'", "WebView result parse error: "},
        {"'[1,2]'", "WebView result unexpected type: [1,2]"},
        {"'{\"success\":false}'", "Unknown render error"},
        {"'{\"success\":false,\"error\":\"Parse error on line 2\"}'", "Parse error on line 2"},
    };
    ASSERT_TRUE(render(kFlow).hasImage());
    HeadlessWebPage* page = shared->pageForTesting(0);
    for (const auto& c : cases) {
        inPage(page, QStringLiteral("window._startRender = function (id) { skerrowJobs[id] = %1; return true; }; true")
                         .arg(QString::fromLatin1(c.job)));
        const DiagramRenderResult r = render(kFlow);
        EXPECT_FALSE(r.hasImage()) << c.job;
        ASSERT_EQ(r.diagnostics.size(), 1) << c.job;
        EXPECT_EQ(r.diagnostics.first().level, DiagramDiagnosticLevel::error);
        EXPECT_TRUE(errorOf(r).startsWith(QString::fromUtf8(c.error))) << errorOf(r).toStdString();
    }
    page->recycle();  // the page's own functions again
    const DiagramRenderResult after = render(kFlow);
    EXPECT_TRUE(after.hasImage()) << errorOf(after).toStdString();
}

TEST_F(WebViewBackendTest, AMalformedSourceGivesTheRenderersMessage) {
    const DiagramRenderResult r = render(QStringLiteral("graph TD\n    A --> (("));
    EXPECT_FALSE(r.hasImage());
    ASSERT_EQ(r.diagnostics.size(), 1);
    EXPECT_TRUE(errorOf(r).contains(QStringLiteral("Parse error"))) << errorOf(r).toStdString();
    EXPECT_TRUE(render(kFlow).hasImage());  // the page goes on
}

TEST_F(WebViewBackendTest, TheRenderWidthSetsThePictureWidth) {
    json::Object o = options(QStringLiteral("modern"), QStringLiteral("#ffffff"), QStringLiteral("#1a1a1a"));
    o["renderWidth"] = 800;
    o["scale"] = 1;
    const DiagramRenderResult r = render(kFlow, o);
    ASSERT_TRUE(r.hasImage()) << errorOf(r).toStdString();
    EXPECT_EQ(*r.width, 800);
    EXPECT_TRUE(r.svg->contains(QStringLiteral("width=\"800\"")));
    EXPECT_LE(pictureOf(r).width(), 800);
    EXPECT_GT(pictureOf(r).width(), 400);  // drawn at that width, trimmed only of its margin
}

TEST(WebViewBackendPoolTest, OverlappingRendersShareTwoPagesAndAThirdWaits) {
    WebViewBackend backend(&testTheme);
    std::vector<std::shared_ptr<Outcome>> outs;
    for (int i = 0; i < 3; ++i) {
        outs.push_back(std::make_shared<Outcome>());
        renderInto(backend, kFlow + QStringLiteral("\n    %% ") + QString::number(i), std::nullopt, outs.back());
    }
    EXPECT_EQ(backend.poolSize(), 2);
    waitUntil([&] { return outs[0]->done && outs[1]->done && outs[2]->done; });
    for (const auto& o : outs) EXPECT_TRUE(o->result.hasImage()) << errorOf(o->result).toStdString();
    EXPECT_EQ(backend.poolSize(), 2);
    EXPECT_EQ(backend.rendersOf(0) + backend.rendersOf(1), 3);
    EXPECT_GE(backend.rendersOf(0), 1);
    EXPECT_GE(backend.rendersOf(1), 1);
}

TEST(WebViewBackendPoolTest, APageIsRecycledWhenItHasRenderedItsShare) {
    WebViewLimits limits;
    limits.pages = 1;
    limits.rendersPerPage = 2;
    WebViewBackend backend(&testTheme, limits);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(waitForTask(backend.render(kFlow, std::nullopt)).hasImage());
    EXPECT_EQ(backend.rendersOf(0), 2);
    EXPECT_EQ(backend.pageForTesting(0)->pagesStarted(), 1);
    ASSERT_TRUE(waitForTask(backend.render(kFlow, std::nullopt)).hasImage());
    EXPECT_EQ(backend.pageForTesting(0)->pagesStarted(), 2);
    EXPECT_EQ(backend.rendersOf(0), 1);
}

TEST(WebViewBackendLimitsTest, ARenderThatNeverAnswersEndsInItsTimeLimit) {
    // Only the renders that must time out run under the short limits: the others keep the full
    // ones, which a busy machine needs.
    WebViewLimits full;
    full.pages = 1;
    WebViewLimits tight = full;
    tight.renderMs = 2'000;
    tight.pollDeadlineMs = 1'000;
    WebViewBackend backend(&testTheme, full);
    ASSERT_TRUE(waitForTask(backend.render(kFlow, std::nullopt)).hasImage());
    HeadlessWebPage* page = backend.pageForTesting(0);

    // The job never finishes: polling gives up at its deadline.
    inPage(page, QStringLiteral("window._pollRender = function () { return null; }; true"));
    backend.setLimits(tight);
    DiagramRenderResult r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_EQ(errorOf(r), QStringLiteral("WebView render timed out after 15s (fire-and-poll)"));
    EXPECT_EQ(page->pagesStarted(), 1);

    // The page's thread is held: the render's own limit ends it and the page starts afresh.
    page->recycle();
    backend.setLimits(full);
    ASSERT_TRUE(waitForTask(backend.render(kFlow, std::nullopt)).hasImage());
    inPage(page, QStringLiteral("window._startRender = function () { while (true) {} }; true"));
    const int started = page->pagesStarted();
    backend.setLimits(tight);
    r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_EQ(errorOf(r), QStringLiteral("WebView render timed out after 15s"));
    EXPECT_FALSE(r.hasImage());
    backend.setLimits(full);
    r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_TRUE(r.hasImage()) << errorOf(r).toStdString();
    EXPECT_GT(page->pagesStarted(), started);
}

TEST(WebViewBackendLimitsTest, APageProcessKilledDuringOrBetweenRendersIsReplaced) {
    WebViewLimits limits;
    limits.pages = 1;
    WebViewBackend backend(&testTheme, limits);
    ASSERT_TRUE(waitForTask(backend.render(kFlow, std::nullopt)).hasImage());
    HeadlessWebPage* page = backend.pageForTesting(0);

    // Killed while the render is being polled.
    inPage(page, QStringLiteral("window._pollRender = function () { return null; }; true"));
    auto out = std::make_shared<Outcome>();
    renderInto(backend, kFlow, std::nullopt, out);
    waitForTask(sleepFor(400));
    ASSERT_FALSE(out->done);
    ASSERT_EQ(::kill(pid_t(page->renderProcessId()), SIGKILL), 0);
    waitUntil([&] { return out->done; });
    ASSERT_TRUE(out->done);
    EXPECT_EQ(errorOf(out->result), QStringLiteral("WebContent process terminated during render"));
    DiagramRenderResult r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_TRUE(r.hasImage()) << errorOf(r).toStdString();

    // Killed between renders: the next one starts a new page first.
    const int started = page->pagesStarted();
    ASSERT_EQ(::kill(pid_t(page->renderProcessId()), SIGKILL), 0);
    waitUntil([&] { return !page->isRunning(); });
    r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_TRUE(r.hasImage()) << errorOf(r).toStdString();
    EXPECT_GT(page->pagesStarted(), started);
}

TEST(WebViewBackendLimitsTest, TwoFailedStartsMakeTheBackendUnavailable) {
    WebViewLimits limits;
    limits.pages = 1;
    limits.pageStartMs = 1;  // no page gets ready this fast
    WebViewBackend backend(&testTheme, limits);
    const DiagramRenderResult r = waitForTask(backend.render(kFlow, std::nullopt));
    EXPECT_FALSE(r.hasImage());
    const QString error = errorOf(r);
    EXPECT_TRUE(error.startsWith(QStringLiteral("WebView init failed (2 attempts).\n--- Attempt 1 ---\n[1] Loading assets...")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("\n--- Attempt 2 ---\n")));
    // Known now without trying again.
    const int started = backend.pageForTesting(0)->pagesStarted();
    EXPECT_EQ(started, 2);
    EXPECT_FALSE(waitForTask(backend.isAvailable()));
    EXPECT_EQ(backend.pageForTesting(0)->pagesStarted(), started);
}

TEST(WebViewBackendLimitsTest, QuittingAnswersEveryRenderUnderWayAndWaiting) {
    WebViewLimits limits;
    limits.pages = 1;
    auto backend = std::make_unique<WebViewBackend>(&testTheme, limits);
    std::vector<std::shared_ptr<Outcome>> outs;
    for (int i = 0; i < 3; ++i) {
        outs.push_back(std::make_shared<Outcome>());
        renderInto(*backend, kFlow + QStringLiteral("\n    %% ") + QString::number(i), std::nullopt, outs.back());
    }
    waitForTask(sleepFor(200));
    backend->shutDown();
    waitUntil([&] { return outs[0]->done && outs[1]->done && outs[2]->done; });
    for (const auto& o : outs) {
        ASSERT_TRUE(o->done);
        EXPECT_FALSE(o->result.hasImage());
        EXPECT_EQ(errorOf(o->result), QStringLiteral("WebView render stopped: the program is closing"));
    }
    EXPECT_EQ(errorOf(waitForTask(backend->render(kFlow, std::nullopt))),
              QStringLiteral("WebView render stopped: the program is closing"));
    backend.reset();  // pages already gone; nothing left to end
}

QByteArray pngOf(const QImage& image) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

TEST(WebViewBackendTrimTest, TrimsToWhatDiffersFromTheCornerWithTwoPixelsToSpare) {
    const QColor paper(250, 250, 250);
    auto picture = [&](QSize size, QRect ink, QColor inkColour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(paper);
        if (!ink.isEmpty()) QPainter(&image).fillRect(ink, inkColour);
        return image;
    };
    const struct {
        const char* what;
        QImage image;
        QSize expected;  // the size after trimming
    } cases[] = {
        {"content in the middle", picture({100, 60}, QRect(40, 20, 10, 5), Qt::black), {14, 9}},
        {"content at the top-left corner", picture({100, 60}, QRect(0, 0, 10, 5), Qt::black), {12, 7}},
        {"every pixel within 8 of the corner", picture({100, 60}, QRect(10, 10, 50, 30), QColor(242, 250, 242)), {100, 60}},
        {"a difference of 9 is content", picture({100, 60}, QRect(10, 10, 5, 5), QColor(241, 250, 250)), {9, 9}},
        {"content 2 pixels from each border", picture({100, 60}, QRect(2, 2, 96, 56), Qt::black), {100, 60}},
        {"a box missing one column and one row", picture({100, 60}, QRect(3, 3, 96, 56), Qt::black), {100, 60}},
        {"a box missing two columns", picture({100, 60}, QRect(4, 2, 94, 56), Qt::black), {98, 60}},
        {"3 pixels wide", picture({3, 100}, QRect(1, 40, 1, 2), Qt::black), {3, 100}},
        {"only background", picture({50, 50}, QRect(), Qt::black), {50, 50}},
    };
    for (const auto& c : cases) {
        const QByteArray in = pngOf(c.image);
        const QByteArray out = WebViewBackend::trimUniformBackground(in);
        EXPECT_EQ(QImage::fromData(out, "PNG").size(), c.expected) << c.what;
        if (c.expected == c.image.size()) {
            EXPECT_EQ(out, in) << c.what << ": returned as it came";
        }
    }
    const QByteArray junk("not a picture");
    EXPECT_EQ(WebViewBackend::trimUniformBackground(junk), junk);
}

TEST(WebViewBackendSizeTest, TheCaptureIsThePageSizeTimesTheScaleBoundedThenTimesTheRatio) {
    const struct {
        double w, h, scale, ratio;
        QSize expected;
    } cases[] = {
        {2000, 300, 2, 1, {3072, 600}},   // bounded before the ratio
        {2000, 300, 2, 2, {6144, 1200}},
        {100.2, 50.1, 2, 1, {201, 101}},  // rounded up
        {100, 50, 1.5, 1.25, {188, 94}},
        {0.1, 0.1, 1, 0.5, {1, 1}},       // a ratio below 1 is not applied
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebViewBackend::captureSize(c.w, c.h, c.scale, c.ratio), c.expected) << c.w << "x" << c.h << " @" << c.ratio;
}

TEST(WebViewBackendConfigTest, WidthAndLayoutOptionsAreBoundedAndLaidOverTheTheme) {
    json::Object o;
    o["theme"] = "custom";
    o["renderWidth"] = 1e9;
    o["layoutFontSize"] = 99;
    o["layoutNodeSpacing"] = 3;
    o["layoutPadding"] = 30;
    const json::Object cfg = json::parseObject(WebViewBackend::configurationFor(kFlow, o, &testTheme));
    EXPECT_EQ(json::getDouble(cfg, "renderWidth"), 4000);
    EXPECT_EQ(json::getString(cfg.at("themeVariables").as_object(), "fontSize"), QStringLiteral("22px"));
    const json::Object& sub = cfg.at("subConfig").as_object();
    EXPECT_EQ(json::write(sub.at("flowchart")), QStringLiteral("{\"curve\":\"basis\",\"padding\":30,\"nodeSpacing\":15}"));
    EXPECT_EQ(json::write(sub.at("sequence")), QStringLiteral("{\"actorMargin\":15}"));
    EXPECT_EQ(json::write(sub.at("gantt")), QStringLiteral("{\"fontSize\":22,\"topPadding\":50}"));
    EXPECT_EQ(json::write(sub.at("er")), QStringLiteral("{\"fontSize\":22,\"entityPadding\":30}"));
    for (const char* kind : {"class", "state", "mindmap", "block"})
        EXPECT_EQ(json::write(sub.at(kind)), QStringLiteral("{\"padding\":30}")) << kind;
    EXPECT_FALSE(cfg.contains("sankeyColors"));

    // Absent, zero, negative and non-numbers leave the theme as it is.
    json::Object none;
    none["renderWidth"] = -5;
    none["layoutFontSize"] = "14";
    const json::Object plain = json::parseObject(WebViewBackend::configurationFor(kFlow, none, &testTheme));
    EXPECT_FALSE(plain.contains("renderWidth"));
    EXPECT_EQ(json::write(plain.at("subConfig")), QStringLiteral("{\"flowchart\":{\"curve\":\"basis\",\"padding\":20}}"));
}

TEST(WebViewBackendConfigTest, ThemeIdsColoursAndFlowDiagrams) {
    struct Call {
        QString id;
        QString paper, ink;
        std::optional<QString> accent;
    };
    std::vector<Call> calls;
    auto recording = [&calls](const QString& id, const QColor& paper, const QColor& ink, const std::optional<QColor>& accent) {
        calls.push_back({id, paper.name(QColor::HexArgb), ink.name(QColor::HexArgb),
                         accent ? std::optional<QString>(accent->name(QColor::HexArgb)) : std::nullopt});
        return testTheme(id, paper, ink, accent);
    };
    WebViewBackend::configurationFor(kFlow, std::nullopt, recording);
    json::Object unknown;
    unknown["theme"] = "Modern";
    unknown["accentColor"] = "#f00";
    unknown["paperColor"] = "zz";
    WebViewBackend::configurationFor(kFlow, unknown, recording);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, QStringLiteral("modern"));
    EXPECT_EQ(calls[0].paper, QStringLiteral("#ffffffff"));
    EXPECT_EQ(calls[0].ink, QStringLiteral("#ff1a1a1a"));
    EXPECT_EQ(calls[1].id, QStringLiteral("Modern"));
    EXPECT_EQ(calls[1].accent, QStringLiteral("#ffff0000"));
    EXPECT_EQ(calls[2].id, QStringLiteral("modern"));  // ids are exact; the fallback has no accent
    EXPECT_FALSE(calls[2].accent);
    EXPECT_EQ(calls[2].paper, QStringLiteral("#ffffffff"));  // unreadable: white

    const json::Object sankey =
        json::parseObject(WebViewBackend::configurationFor(QStringLiteral("  Sankey-beta\n\nA,B,1"), std::nullopt, &testTheme));
    EXPECT_EQ(json::write(sankey.at("sankeyColors")), QStringLiteral("[\"#e4e4e4\",\"#e4e4e4\"]"));
    EXPECT_EQ(json::getString(sankey, "sankeyFontSize"), QStringLiteral("14px"));
}

TEST(WebViewBackendConfigTest, HexColours) {
    const struct {
        const char* text;
        QRgb argb;
    } cases[] = {{"#3B82F6", 0xFF3B82F6}, {"3b82f6", 0xFF3B82F6}, {"#abc", 0xFFAABBCC}, {"#80ff0000", 0x80FF0000},
                 {"##fff", 0xFFFFFFFF},   {"zz", 0xFFFFFFFF},      {"", 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(parseHexColor(QString::fromLatin1(c.text)).rgba(), c.argb) << c.text;
}

}  // namespace
}  // namespace skerrow::diagram
