#include "core/diagram/backends/web_view_backend.h"

#include "core/diagram/render_options.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QUrl>
#include <QWindow>
#include <QtMath>

#include "config/s.h"
#include "platform/headless_web_page.h"
#include "platform/web_engine_driver.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace skerrow::diagram {

namespace {

const QString kTag = QStringLiteral("WebViewBackend");
const QString kPagePath = QStringLiteral(":/web/render.html");
const QString kScriptPath = QStringLiteral(":/web/mermaid/mermaid.min.js");
const QString kReady = QStringLiteral("typeof skerrowDiagramReady === 'function' && skerrowDiagramReady()");
const QString kStopped = QStringLiteral("WebView render stopped: the program is closing");
constexpr int kMaxSide = 3072;
constexpr int kDecodeLimitMb = 512;

DiagramRenderResult failed(const QString& message) {
    return DiagramRenderResult::failure(QStringLiteral("webview"), {DiagramDiagnostic::error(message)});
}

// An engine that would end the process if started is never started; the reason is the result.
std::optional<DiagramRenderResult> refusedStart() {
    const auto refusal = webEngineStartRefusal();
    if (!refusal) return std::nullopt;
    return failed(localizedOrEnglish(refusal->english, refusal->chinese));
}

// A real in its shortest decimal form, always with a fraction or an exponent ("0.0", "12.5").
QString decimalText(double v) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (std::isfinite(v) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> finiteNumber(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v) return std::nullopt;
    const auto n = json::numberValue(*v);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

std::optional<QString> text(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::toQString(v->as_string());
}

json::Object objectOr(const json::Object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_object() ? v->as_object() : json::Object();
}

// Without a theme library: the paper and ink alone.
json::Object plainConfig(const QColor& paper, const QColor& ink) {
    const json::String p = json::str(paper.name()), i = json::str(ink.name());
    json::Object vars;
    for (const char* key : {"background", "primaryColor", "secondaryColor", "tertiaryColor", "mainBkg", "edgeLabelBackground"})
        vars[key] = p;
    for (const char* key : {"primaryTextColor", "secondaryTextColor", "tertiaryTextColor", "textColor", "lineColor",
                            "nodeBorder", "titleColor", "nodeTextColor", "signalColor"})
        vars[key] = i;
    vars["fontFamily"] = "system-ui, -apple-system, \"Segoe UI\", Roboto, \"Helvetica Neue\", Arial, sans-serif";
    vars["fontSize"] = "14px";
    json::Object cfg;
    cfg["themeVariables"] = std::move(vars);
    cfg["themeCSS"] = "";
    cfg["subConfig"] = json::Object();
    cfg["domPatches"] = json::Array();
    cfg["effectiveBackground"] = p;
    return cfg;
}

double displayPixelRatio() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* w : windows)
        if (w->isVisible()) return w->devicePixelRatio();
    return 1;
}

qint64 bundleSize(const QString& path) { return QFile(path).size(); }

struct TimedOut {};

}  // namespace

struct WebViewInstance {
    std::unique_ptr<HeadlessWebPage> page;
    bool ready = false;
    bool busy = false;
    bool dead = false;
    int renders = 0;
    quint64 generation = 0;  // moves on at each recycle
    QStringList initLog;
    std::optional<Completion<void>> init;
    quint64 initGeneration = 0;

    void note(const QString& line) { initLog << line; }
    void recycle() {
        if (page) page->recycle();
        ++generation;
        ready = dead = false;
        renders = 0;
        initLog.clear();
        init.reset();
    }
    // The page went away by itself since the render that knew generation started.
    bool crashed(quint64 since) const { return dead || (generation == since && page && !page->isRunning()); }
};

struct WebViewBackend::Core : std::enable_shared_from_this<Core> {
    ThemeConfig themeConfig;
    WebViewLimits limits;
    std::vector<std::shared_ptr<WebViewInstance>> pool;
    bool checked = false;
    bool available = false;
    bool stopped = false;
    std::optional<Completion<bool>> probe;
    struct Pause {
        Completion<void> done;
        Clock::TimerId timer = 0;
    };
    std::map<quint64, Pause> pauses;
    quint64 nextPause = 1;
    qint64 lastRenderId = 0;

    ~Core() {
        for (auto& [key, p] : pauses) Clock::current().cancel(p.timer);
    }

    // A wait on the clock that quitting cuts short.
    QCoro::Task<void> pause(qint64 ms) {
        if (stopped) co_return;
        const quint64 key = nextPause++;
        Completion<void> done;
        std::weak_ptr<Core> weak = weak_from_this();
        const Clock::TimerId timer = Clock::current().schedule(ms, [weak, key] {
            auto core = weak.lock();
            if (!core) return;
            auto it = core->pauses.find(key);
            if (it == core->pauses.end()) return;
            Completion<void> finished = it->second.done;
            core->pauses.erase(it);
            finished.complete();
        });
        pauses.emplace(key, Pause{done, timer});
        co_await done;
    }

    void stop() {
        stopped = true;
        for (auto& instance : pool)
            if (instance->page) instance->page->shutDown();
        auto waiting = std::exchange(pauses, {});
        for (auto& [key, p] : waiting) {
            Clock::current().cancel(p.timer);
            p.done.complete();
        }
    }

    QString renderId() {
        lastRenderId = std::max(lastRenderId + 1, Clock::current().nowMs() * 1000);
        return QStringLiteral("r") + QString::number(lastRenderId);
    }
};

namespace {

using Core = WebViewBackend::Core;

QCoro::Task<void> ensureInit(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance) {
    if (instance->ready) co_return;
    if (instance->init) {
        Completion<void> running = *instance->init;
        co_await running;
        co_return;
    }
    Completion<void> done;
    instance->init = done;
    const quint64 generation = ++instance->initGeneration;
    instance->initLog.clear();
    try {
        instance->note(QStringLiteral("[1] Loading assets..."));
        const qint64 html = bundleSize(kPagePath), script = bundleSize(kScriptPath);
        if (html <= 0 || script <= 0) throw StateError(QStringLiteral("the rendering page is not in the program's resources"));
        instance->note(QStringLiteral("[1] OK: HTML %1 chars, JS %2 chars").arg(html).arg(script));
        if (core->stopped) throw StateError(kStopped);
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw StateError(QStringLiteral("the web engine needs a GUI application"));
        if (!instance->page) {
            instance->note(QStringLiteral("[3] Creating headless page"));
            instance->page = std::make_unique<HeadlessWebPage>(QUrl(QStringLiteral("qrc:/web/render.html")), kReady,
                                                               core->limits.pageStartMs);
            std::weak_ptr<WebViewInstance> weak = instance;
            QObject::connect(instance->page.get(), &HeadlessWebPage::processEnded, instance->page.get(), [weak] {
                auto i = weak.lock();
                if (!i) return;
                log::error(kTag, QStringLiteral("[WebViewBackend] WebContent process terminated — marking dead for recycle"));
                i->ready = false;
                i->dead = true;
            });
            instance->note(QStringLiteral("[3] OK: headless page created"));
        }
        instance->note(QStringLiteral("[4] Waiting for the page to load (limit %1 ms)").arg(core->limits.pageStartMs));
        const QVariant probed = co_await instance->page->call(
            QStringLiteral("[typeof mermaid, typeof _startRender, typeof _pollRender, typeof _startCapture].join('|')"),
            core->limits.pageStartMs);
        const QString probe = probed.toString();
        const QString kind = probe.section(QLatin1Char('|'), 0, 0);
        instance->note(QStringLiteral("[5b] typeof mermaid = ") + kind);
        if (kind.isEmpty() || kind == QLatin1String("undefined") || kind == QLatin1String("null"))
            throw StateError(QStringLiteral("mermaid not defined after injection (typeof=%1)").arg(kind));
        instance->note(QStringLiteral("[5d] JS functions: ") + probe.section(QLatin1Char('|'), 1));
        instance->note(QStringLiteral("[6] READY"));
        instance->ready = true;
        instance->note(QStringLiteral("[DONE] Init complete, ready=true"));
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const AppError*>(&e) ? static_cast<const AppError&>(e).message()
                                                             : QString::fromUtf8(e.what());
        instance->note(QStringLiteral("[FATAL] ") + why);
        instance->ready = false;
        if (instance->initGeneration == generation) instance->init.reset();
        done.fail(std::current_exception());
        throw;
    }
    if (instance->initGeneration == generation) instance->init.reset();
    done.complete();
}

QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

struct Polled {
    enum { value, dead, timedOut } kind = timedOut;
    QString text;
};

QCoro::Task<Polled> pollJob(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance, quint64 generation,
                            QString id) {
    const qint64 deadline = Clock::current().nowMs() + core->limits.pollDeadlineMs;
    while (Clock::current().nowMs() < deadline) {
        co_await core->pause(core->limits.pollIntervalMs);
        if (core->stopped) throw StateError(kStopped);
        if (instance->crashed(generation)) co_return Polled{Polled::dead, {}};
        // Recycled meanwhile (its time ran out): the page is another render's now.
        if (instance->generation != generation) throw StateError(QStringLiteral("the page was recycled"));
        QVariant v;
        try {
            v = co_await instance->page->call(QStringLiteral("_pollRender(\"%1\")").arg(id), core->limits.renderMs);
        } catch (const StateError&) {
            if (instance->crashed(generation)) co_return Polled{Polled::dead, {}};
            throw;
        }
        if (!v.isValid() || v.isNull() || v.toString() == QLatin1String("null")) continue;
        co_return Polled{Polled::value, v.toString()};
    }
    co_return Polled{};
}

QCoro::Task<QByteArray> captureViaCanvas(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance,
                                         quint64 generation, QString renderId, QSize size) {
    const QString id = QStringLiteral("cap_") + renderId;
    try {
        co_await instance->page->call(
            QStringLiteral("_startCapture(\"%1\",%2,%3)").arg(id).arg(size.width()).arg(size.height()), core->limits.renderMs);
    } catch (const StateError& e) {
        log::error(kTag, QStringLiteral("[WebViewBackend] JS canvas capture start failed: ") + e.message());
        co_return QByteArray();
    }
    const Polled polled = co_await pollJob(core, instance, generation, id);
    if (polled.kind == Polled::dead) co_return QByteArray();
    if (polled.kind == Polled::timedOut) {
        log::error(kTag, QStringLiteral("[WebViewBackend] JS canvas capture timed out"));
        co_return QByteArray();
    }
    json::Value answer;
    try {
        answer = json::parse(polled.text);
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("[WebViewBackend] JS canvas capture parse error: ") + e.message());
        co_return QByteArray();
    }
    if (answer.is_object() && json::isTrue(answer.as_object(), "success")) {
        const auto png = text(answer.as_object(), "png");
        co_return png ? QByteArray::fromBase64(png->toLatin1()) : QByteArray();
    }
    const QString why = answer.is_object() ? text(answer.as_object(), "error").value_or(json::write(answer)) : json::write(answer);
    log::error(kTag, QStringLiteral("[WebViewBackend] JS canvas capture failed: ") + why);
    co_return QByteArray();
}

QCoro::Task<DiagramRenderResult> renderWithInstance(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance,
                                                    QString code, std::optional<json::Object> options) {
    const quint64 generation = instance->generation;
    const json::Object o = options.value_or(json::Object());
    double scale = finiteNumber(o, "scale").value_or(2);
    if (scale <= 0) scale = 2;
    scale = std::clamp(scale, 0.25, 4.0);
    const QString themeId = text(o, "theme").value_or(QStringLiteral("modern"));
    const QString config = WebViewBackend::configurationFor(code, options, core->themeConfig);

    const QString id = core->renderId();
    co_await instance->page->call(QStringLiteral("_startRender(\"%1\",\"%2\",\"%3\",%4)")
                                      .arg(id, QString::fromLatin1(code.toUtf8().toBase64()),
                                           QString::fromLatin1(config.toUtf8().toBase64()), decimalText(scale)),
                                  core->limits.renderMs);
    const Polled polled = co_await pollJob(core, instance, generation, id);
    if (polled.kind == Polled::dead) co_return failed(QStringLiteral("WebContent process terminated during render"));
    if (polled.kind == Polled::timedOut) co_return failed(QStringLiteral("WebView render timed out after 15s (fire-and-poll)"));

    json::Value decoded;
    try {
        decoded = json::parse(polled.text);
    } catch (const AppError& e) {
        co_return failed(QStringLiteral("WebView result parse error: ") + e.message());
    }
    if (!decoded.is_object()) co_return failed(QStringLiteral("WebView result unexpected type: ") + json::write(decoded));
    const json::Object& answer = decoded.as_object();
    if (const auto* diag = answer.if_contains("_diag"))
        log::info(kTag, QStringLiteral("[DIAG] Mermaid theme (%1): %2").arg(themeId, json::write(*diag)));
    if (!json::isTrue(answer, "success"))
        co_return failed(text(answer, "error").value_or(QStringLiteral("Unknown render error")));
    const double width = finiteNumber(answer, "width").value_or(0), height = finiteNumber(answer, "height").value_or(0);
    const std::optional<QString> svg = text(answer, "svg");
    if (width <= 0 || height <= 0)
        co_return failed(QStringLiteral("Rendered diagram has zero dimensions (%1 x %2)").arg(decimalText(width), decimalText(height)));

    const double ratio = displayPixelRatio();
    const QSize size = WebViewBackend::captureSize(width, height, scale, ratio);
    if (ratio > 1)
        log::info(kTag, QStringLiteral("[WebViewBackend] DPI=%1, setSize %2x%3 -> %4x%5")
                            .arg(decimalText(ratio))
                            .arg(WebViewBackend::captureSize(width, height, scale, 1).width())
                            .arg(WebViewBackend::captureSize(width, height, scale, 1).height())
                            .arg(size.width())
                            .arg(size.height()));
    const QByteArray png = co_await captureViaCanvas(core, instance, generation, id, size);
    if (png.isEmpty())
        co_return failed(QStringLiteral("WebView screenshot returned empty (both native and JS canvas paths failed)"));
    DiagramRenderResult result;
    if (svg && !svg->isEmpty()) result.svg = *svg;
    result.png = WebViewBackend::trimUniformBackground(png);
    result.width = width;
    result.height = height;
    result.scale = ratio > 1 ? scale * ratio : scale;  // PNG pixels per page pixel
    result.backend = QStringLiteral("webview");
    co_return result;
}

QCoro::Task<void> runInto(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance, QString code,
                          std::optional<json::Object> options, Completion<DiagramRenderResult> outcome) {
    try {
        outcome.complete(co_await renderWithInstance(core, instance, std::move(code), std::move(options)));
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

QCoro::Task<bool> initialised(std::shared_ptr<Core> core, std::shared_ptr<WebViewInstance> instance) {
    try {
        co_await ensureInit(core, instance);
    } catch (const std::exception&) {
        co_return false;
    }
    co_return bool(instance->ready);
}

// Clears the busy flag however the render ends.
struct Hold {
    std::shared_ptr<WebViewInstance> instance;
    ~Hold() { instance->busy = false; }
};

QCoro::Task<DiagramRenderResult> renderOn(std::shared_ptr<Core> core, QString code, std::optional<json::Object> options) {
    if (auto refused = refusedStart()) co_return std::move(*refused);
    std::shared_ptr<WebViewInstance> instance;
    for (;;) {
        if (core->stopped) co_return failed(kStopped);
        for (auto& candidate : core->pool)
            if (!candidate->busy) {
                instance = candidate;
                break;
            }
        if (instance) {
            instance->busy = true;
            if (instance->renders >= core->limits.rendersPerPage) instance->recycle();
            break;
        }
        if (int(core->pool.size()) < core->limits.pages) {
            instance = std::make_shared<WebViewInstance>();
            core->pool.push_back(instance);
            instance->busy = true;
            break;
        }
        co_await core->pause(core->limits.acquireRetryMs);
    }
    Hold hold{instance};

    QStringList logs;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (co_await initialised(core, instance)) break;
        logs << instance->initLog.join(QLatin1Char('\n'));
        instance->recycle();
        if (core->stopped) co_return failed(kStopped);
    }
    if (logs.size() == 2) {
        core->checked = true;
        core->available = false;
        co_return failed(QStringLiteral("WebView init failed (2 attempts).\n--- Attempt 1 ---\n") + logs[0] +
                         QStringLiteral("\n--- Attempt 2 ---\n") + logs[1]);
    }
    if (instance->dead) {
        log::info(kTag, QStringLiteral("[WebViewBackend] WebContent was dead — recycling before render"));
        instance->recycle();
        if (!co_await initialised(core, instance))
            co_return failed(QStringLiteral("WebView re-init failed after WebContent crash"));
    }
    if (!instance->ready || !instance->page) co_return failed(QStringLiteral("WebView controller not ready"));

    Completion<DiagramRenderResult> outcome;
    const Clock::TimerId limit = Clock::current().schedule(
        core->limits.renderMs, [outcome]() mutable { outcome.fail(std::make_exception_ptr(TimedOut{})); });
    runInto(core, instance, std::move(code), std::move(options), outcome);
    try {
        DiagramRenderResult result = co_await outcome;
        Clock::current().cancel(limit);
        ++instance->renders;
        co_return result;
    } catch (const TimedOut&) {
        // The abandoned render ends as its page goes; its outcome is dropped.
        instance->recycle();
        co_return failed(QStringLiteral("WebView render timed out after 15s"));
    } catch (const std::exception& e) {
        Clock::current().cancel(limit);
        instance->recycle();
        if (core->stopped) co_return failed(kStopped);
        co_return failed(QStringLiteral("WebView render error: ") + errorText(e));
    }
}

}  // namespace

WebViewBackend::WebViewBackend() : WebViewBackend(ThemeConfig()) {}

void WebViewBackend::setLimits(const WebViewLimits& limits) { core_->limits = limits; }

WebViewBackend::WebViewBackend(ThemeConfig themeConfig, WebViewLimits limits) : core_(std::make_shared<Core>()) {
    core_->themeConfig = std::move(themeConfig);
    core_->limits = limits;
    // Pages go while the application still stands (a page must not outlive its profile).
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<Core> weak = core_;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [weak] {
            if (auto core = weak.lock()) core->stop();
        });
    }
}

WebViewBackend::~WebViewBackend() { core_->stop(); }

void WebViewBackend::shutDown() { core_->stop(); }

QCoro::Task<bool> WebViewBackend::isAvailable() {
    std::shared_ptr<Core> core = core_;
    // Available, so that each render is tried and fails with the reason the block shows.
    if (webEngineStartRefusal()) co_return true;
    if (core->checked) co_return bool(core->available);
    if (core->probe) {
        Completion<bool> running = *core->probe;
        co_return co_await running;
    }
    Completion<bool> done;
    core->probe = done;
    // The engine needs a GUI application; the page and its script must be packed.
    bool ok = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && bundleSize(kPagePath) > 0 &&
              bundleSize(kScriptPath) > 0 && !core->stopped;
    if (ok) {
        if (core->pool.empty()) core->pool.push_back(std::make_shared<WebViewInstance>());
        std::shared_ptr<WebViewInstance> first = core->pool.front();
        ok = false;
        for (int attempt = 0; attempt < 2 && !ok && !core->stopped; ++attempt) {
            ok = co_await initialised(core, first);
            if (ok) break;
            log::error(kTag, QStringLiteral("[WebViewBackend] engine start failed: ") + first->initLog.join(QStringLiteral(" | ")));
            if (!first->busy) first->recycle();
        }
    }
    if (!core->checked) {
        core->checked = true;
        core->available = ok;
    }
    core->probe.reset();
    done.complete(core->available);
    co_return bool(core->available);
}

QCoro::Task<DiagramRenderResult> WebViewBackend::render(QString code, std::optional<json::Object> options) {
    std::shared_ptr<Core> core = core_;
    try {
        co_return co_await renderOn(core, std::move(code), std::move(options));
    } catch (const std::exception& e) {
        co_return failed(core->stopped ? kStopped : QStringLiteral("WebView render error: ") + errorText(e));
    } catch (...) {
        co_return failed(QStringLiteral("WebView render error: unknown"));
    }
}

QString WebViewBackend::configurationFor(const QString& code, const std::optional<json::Object>& options,
                                         const ThemeConfig& themeConfig) {
    const DiagramRenderSettings s = DiagramRenderSettings::read(options);
    std::optional<json::Object> made;
    if (themeConfig) {
        made = themeConfig(s.themeId, s.paper, s.ink, s.accent);
        if (!made) made = themeConfig(QStringLiteral("modern"), s.paper, s.ink, std::nullopt);
    }
    json::Object cfg = made ? std::move(*made) : plainConfig(s.paper, s.ink);
    if (s.renderWidth) cfg["renderWidth"] = std::int64_t(*s.renderWidth);
    if (s.hasLayout()) {
        json::Object vars = objectOr(cfg, "themeVariables");
        json::Object sub = objectOr(cfg, "subConfig");
        applyLayout(vars, sub, s);
        if (s.fontSize) cfg["themeVariables"] = std::move(vars);
        cfg["subConfig"] = std::move(sub);
    }

    if (isSankeySource(code)) {
        const json::Object vars = objectOr(cfg, "themeVariables");
        json::Array colours;
        for (int i = 0; i < 12; ++i)
            if (auto c = text(vars, (QStringLiteral("cScale") + QString::number(i)).toStdString())) colours.push_back(json::str(*c));
        if (!colours.empty()) cfg["sankeyColors"] = std::move(colours);
        cfg["sankeyFontSize"] = json::str(text(vars, "fontSize").value_or(QStringLiteral("14px")));
    }
    return json::write(cfg);
}

QSize WebViewBackend::captureSize(double width, double height, double scale, double pixelRatio) {
    auto side = [&](double v) {
        const double px = std::ceil(v * scale);
        return std::isfinite(px) ? int(std::clamp(px, 1.0, double(kMaxSide))) : 1;
    };
    QSize size(side(width), side(height));
    if (pixelRatio > 1 && std::isfinite(pixelRatio))
        size = QSize(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    return size;
}

QByteArray WebViewBackend::trimUniformBackground(const QByteArray& png) {
    try {
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        reader.setAllocationLimit(kDecodeLimitMb);
        QImage image = reader.read();
        if (image.isNull() || image.width() < 4 || image.height() < 4) return png;
        image = image.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width(), h = image.height();
        const QRgb background = image.pixel(w - 1, h - 1);
        auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb p = line[x];
                if (near(qRed(p), qRed(background)) && near(qGreen(p), qGreen(background)) &&
                    near(qBlue(p), qBlue(background)))
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return png;
        left = std::max(0, left - 2);
        top = std::max(0, top - 2);
        right = std::min(w - 1, right + 2);
        bottom = std::min(h - 1, bottom + 2);
        if (right - left + 1 >= w - 1 && bottom - top + 1 >= h - 1) return png;
        QByteArray out;
        QBuffer sink(&out);
        sink.open(QIODevice::WriteOnly);
        if (!image.copy(QRect(left, top, right - left + 1, bottom - top + 1)).save(&sink, "PNG"))
            throw StateError(QStringLiteral("the cropped picture did not encode"));
        return out;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[WebViewBackend] trim whitespace failed: ") + errorText(e));
        return png;
    }
}

int WebViewBackend::poolSize() const { return int(core_->pool.size()); }

HeadlessWebPage* WebViewBackend::pageForTesting(int index) const {
    return index >= 0 && index < poolSize() ? core_->pool[size_t(index)]->page.get() : nullptr;
}

int WebViewBackend::rendersOf(int index) const {
    return index >= 0 && index < poolSize() ? core_->pool[size_t(index)]->renders : 0;
}

}  // namespace skerrow::diagram
