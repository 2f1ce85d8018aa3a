#include "core/diagram/service/diagram_render_service.h"

#include "core/diagram/backends/mmdr_backend.h"
#include "core/diagram/backends/placeholder_backend.h"
#include "core/diagram/backends/web_view_backend.h"
#include "core/diagram/diagram_themes.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/in_flight.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <deque>
#include <list>
#include <map>

namespace skerrow::diagram {

namespace {

const QString kTag = QStringLiteral("DiagramService");
const QString kEmDash = QStringLiteral(" \u2014 ");

QString errorText(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

DiagramRenderResult stoppedResult() {
    return DiagramRenderResult::failure(QStringLiteral("none"),
                                        {DiagramDiagnostic::info(QStringLiteral("Diagram rendering has stopped"))});
}

}  // namespace

struct DiagramRenderService::Core {
    struct Entry {
        DiagramRenderResult result;
        qint64 sizeBytes = 0;
    };
    struct Request {
        QString key;
        QString code;
        QString language;
        std::optional<json::Object> options;
        Completion<DiagramRenderResult> completer;
        std::shared_ptr<InFlight::Ticket> ticket;
    };

    Backends backends;
    Limits limits;
    // Recency order, least recently used first.
    std::list<QString> order;
    QHash<QString, std::pair<Entry, std::list<QString>::iterator>> cache;
    qint64 cacheBytes = 0;
    QHash<QString, QString> sourceIndex;
    std::map<QString, qint64> degradedUntil;
    std::deque<Request> queue;
    bool processing = false;
    QHash<QString, Completion<DiagramRenderResult>> inflight;
    std::optional<Request> running;
    InFlight pieces;
    bool stopped = false;

    void touch(const QString& key) {
        auto it = cache.find(key);
        order.splice(order.end(), order, it->second);
    }

    void putCache(const QString& key, const DiagramRenderResult& result, const QString& source) {
        Entry entry{result, qint64(result.png ? result.png->size() : 0) + 2 * qint64(result.svg ? result.svg->size() : 0)};
        while (!cache.isEmpty() &&
               (cache.size() >= limits.maxEntries || cacheBytes + entry.sizeBytes > limits.maxBytes)) {
            const QString oldest = order.front();
            order.pop_front();
            cacheBytes -= cache.value(oldest).first.sizeBytes;
            cache.remove(oldest);
            for (auto it = sourceIndex.begin(); it != sourceIndex.end();)
                it = it.value() == oldest ? sourceIndex.erase(it) : std::next(it);
        }
        if (auto existing = cache.find(key); existing != cache.end()) {
            cacheBytes -= existing->first.sizeBytes;
            order.erase(existing->second);
            cache.erase(existing);
        }
        order.push_back(key);
        cacheBytes += entry.sizeBytes;
        cache.insert(key, {std::move(entry), std::prev(order.end())});
        sourceIndex.insert(source, key);
    }
};

namespace {

QString retryTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QCoro::Task<DiagramRenderResult> renderViaBackends(std::shared_ptr<DiagramRenderService::Core> core, QString code,
                                                   std::optional<json::Object> options) {
    QList<DiagramDiagnostic> diagnostics;
    QString last = QStringLiteral("none");
    const DiagramRenderService::Backends backends = core->backends;
    for (const std::shared_ptr<DiagramRenderBackend>& backend : backends) {
        const QString name = backend->name();
        if (auto it = core->degradedUntil.find(name);
            it != core->degradedUntil.end() && Clock::current().nowMs() < it->second) {
            diagnostics << DiagramDiagnostic::info(name + QStringLiteral(": skipped (degraded, retry after ") +
                                                   retryTime(it->second) + QLatin1Char(')'));
            continue;
        }
        bool available = false;
        try {
            available = co_await backend->isAvailable();
        } catch (const std::exception& e) {
            log::info(kTag, QStringLiteral("Backend ") + name + QStringLiteral(": availability check failed") + kEmDash +
                                errorText(e));
        }
        if (!available) {
            log::info(kTag, QStringLiteral("Backend ") + name + QStringLiteral(": not available, skipping"));
            diagnostics << DiagramDiagnostic::info(name + QStringLiteral(": not available"));
            continue;
        }
        log::info(kTag, QStringLiteral("Trying backend: ") + name);
        DiagramRenderResult result;
        try {
            result = co_await backend->render(code, options);
        } catch (const std::exception& e) {
            const QString error = errorText(e);
            log::info(kTag, QStringLiteral("Backend ") + name + QStringLiteral(": CRASH") + kEmDash + error);
            core->degradedUntil[name] = Clock::current().nowMs() + core->limits.quarantineMs;
            diagnostics << DiagramDiagnostic::error(name + QStringLiteral(": ") + error);
            last = name;
            continue;
        }
        if (!result.hasImage()) {
            QStringList messages;
            for (const DiagramDiagnostic& d : result.diagnostics) messages << d.message;
            log::info(kTag, QStringLiteral("Backend ") + name + QStringLiteral(": failed") + kEmDash +
                                messages.join(QStringLiteral("; ")));
            diagnostics << result.diagnostics;
            last = result.backend;
            continue;
        }
        log::info(kTag, QStringLiteral("Backend ") + name + QStringLiteral(": SUCCESS"));
        core->degradedUntil.erase(name);
        co_return result;
    }
    if (diagnostics.isEmpty())
        diagnostics << DiagramDiagnostic::error(QStringLiteral("No diagram render backend available"));
    else if (std::none_of(diagnostics.begin(), diagnostics.end(),
                          [](const DiagramDiagnostic& d) { return d.level == DiagramDiagnosticLevel::error; }))
        diagnostics << DiagramDiagnostic::error(QStringLiteral("All diagram backends failed"));
    co_return DiagramRenderResult::failure(last, diagnostics);
}

QCoro::Task<void> processNext(std::shared_ptr<DiagramRenderService::Core> core) {
    while (!core->queue.empty()) {
        core->running.emplace(std::move(core->queue.front()));
        core->queue.pop_front();
        DiagramRenderService::Core::Request& request = *core->running;
        if (!request.completer.isDone()) {
            DiagramRenderResult answer;
            if (core->cache.contains(request.key)) {
                core->touch(request.key);
                answer = core->cache.value(request.key).first.result.asCached();
            } else {
                try {
                    answer = co_await renderViaBackends(core, request.code, request.options);
                } catch (const std::exception& e) {
                    answer = DiagramRenderResult::failure(QStringLiteral("none"), {DiagramDiagnostic::error(errorText(e))});
                }
                if (answer.hasImage() && !core->stopped)
                    core->putCache(request.key, answer,
                                   DiagramRenderService::sourceKey(request.code, request.language, request.options));
            }
            // The answer may resume callers that ask again: the request is no longer pending then.
            core->inflight.remove(request.key);
            Completion<DiagramRenderResult> completer = request.completer;
            std::shared_ptr<InFlight::Ticket> ticket = std::move(request.ticket);
            core->running.reset();
            completer.complete(std::move(answer));
            ticket.reset();
        } else {
            core->inflight.remove(request.key);
            core->running.reset();
        }
    }
    core->processing = false;
}

}  // namespace

DiagramRenderService::DiagramRenderService(Backends backends, Limits limits) : core_(std::make_shared<Core>()) {
    core_->backends = std::move(backends);
    core_->limits = limits;
}

DiagramRenderService::~DiagramRenderService() { shutDown(); }

DiagramRenderService& DiagramRenderService::shared() {
    // Never deleted: a render still running when the application goes resumes into it.
    static DiagramRenderService* service = [] {
        auto* s = new DiagramRenderService(productionBackends());
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [s] { s->shutDown(); });
        return s;
    }();
    return *service;
}

DiagramRenderService::Backends DiagramRenderService::productionBackends() {
    Backends list;
    // The web view backend goes first, the command-line one after it.
    list.push_back(std::make_shared<WebViewBackend>(
        [](const QString& id, const QColor& paper, const QColor& ink, const std::optional<QColor>& accent)
            -> std::optional<json::Object> {
            const DiagramTheme* theme = getDiagramThemeById(id);
            if (!theme) return std::nullopt;
            return theme->buildConfig(paper, ink, accent).toObject();
        }));
    list.push_back(std::make_shared<MmdrBackend>());
    list.push_back(std::make_shared<PlaceholderBackend>());
    return list;
}

std::optional<DiagramRenderService::Backends> DiagramRenderService::productionBackendsNamed(const QString& name) {
    Backends all = productionBackends();
    if (name.isEmpty()) return all;
    for (const auto& b : all)
        if (b->name() == name) return Backends{b};
    return std::nullopt;
}

QString DiagramRenderService::optionsJson(const std::optional<json::Object>& options) {
    return options ? json::write(*options) : QString();
}

QString DiagramRenderService::cacheKey(const QString& code, const QString& language,
                                       const std::optional<json::Object>& options) {
    return sha256HexOfText(language + QStringLiteral("|0.0|") + optionsJson(options) + QLatin1Char('|') + code);
}

QString DiagramRenderService::sourceKey(const QString& code, const QString& language,
                                        const std::optional<json::Object>& options) {
    return sha256HexOfText(language + QLatin1Char('|') + optionsJson(options) + QLatin1Char('|') + code);
}

QCoro::Task<DiagramRenderResult> DiagramRenderService::render(QString code, QString language,
                                                              std::optional<json::Object> options) {
    if (code.trimmed().isEmpty())
        co_return DiagramRenderResult::failure(QStringLiteral("none"),
                                               {DiagramDiagnostic::info(QStringLiteral("Empty diagram code"))});
    std::shared_ptr<Core> core = core_;
    if (core->stopped) co_return stoppedResult();
    QString key;
    try {
        key = cacheKey(code, language, options);
    } catch (const std::exception& e) {
        co_return DiagramRenderResult::failure(QStringLiteral("none"), {DiagramDiagnostic::error(errorText(e))});
    }
    if (core->cache.contains(key)) {
        core->touch(key);
        co_return core->cache.value(key).first.result.asCached();
    }
    if (auto it = core->inflight.find(key); it != core->inflight.end()) {
        Completion<DiagramRenderResult> pending = it.value();
        co_return co_await pending;
    }
    Core::Request request{key, code, language, std::move(options), {}, std::make_shared<InFlight::Ticket>(core->pieces)};
    Completion<DiagramRenderResult> pending = request.completer;
    core->queue.push_back(std::move(request));
    core->inflight.insert(key, pending);
    if (!core->processing) {
        core->processing = true;
        auto worker = processNext(core);
        Q_UNUSED(worker);
    }
    co_return co_await pending;
}

std::optional<DiagramRenderResult> DiagramRenderService::peekCacheAny(const QString& code, const QString& language,
                                                                      const std::optional<json::Object>& options) const {
    QString source;
    try {
        source = sourceKey(code, language, options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto key = core_->sourceIndex.constFind(source);
    if (key == core_->sourceIndex.cend()) return std::nullopt;
    const auto entry = core_->cache.constFind(*key);
    if (entry == core_->cache.cend()) return std::nullopt;
    return entry->first.result.asCached();
}

int DiagramRenderService::cachedCount() const { return int(core_->cache.size()); }
qint64 DiagramRenderService::cachedBytes() const { return core_->cacheBytes; }
int DiagramRenderService::pendingCount() const { return int(core_->inflight.size()); }
bool DiagramRenderService::isProcessing() const { return core_->processing; }
const DiagramRenderService::Backends& DiagramRenderService::backends() const { return core_->backends; }
bool DiagramRenderService::isShutDown() const { return core_->stopped; }

QCoro::Task<void> DiagramRenderService::settle() const {
    std::shared_ptr<Core> core = core_;
    co_await core->pieces.settle();
}

void DiagramRenderService::shutDown() {
    std::shared_ptr<Core> core = core_;
    if (core->stopped) return;
    core->stopped = true;
    std::vector<std::pair<Completion<DiagramRenderResult>, std::shared_ptr<InFlight::Ticket>>> waiting;
    for (Core::Request& r : core->queue) waiting.emplace_back(r.completer, std::move(r.ticket));
    core->queue.clear();
    if (core->running) waiting.emplace_back(core->running->completer, std::move(core->running->ticket));
    core->inflight.clear();
    if (!waiting.empty()) log::info(kTag, QStringLiteral("Stopped with %1 render(s) waiting").arg(waiting.size()));
    for (auto& [completer, ticket] : waiting) {
        completer.complete(stoppedResult());
        ticket.reset();
    }
}

}  // namespace skerrow::diagram
