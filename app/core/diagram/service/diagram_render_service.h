#pragma once

// The one door to rendered diagrams for every window of the process: a queue that renders one
// diagram at a time and merges equal requests, a cache bounded by count and bytes, and the
// fallback over the backends in order, a backend whose render raised being skipped for 10 s.
// Every request ends with a result; failures travel as diagnostics. Pending requests are
// pieces of an InFlight list, so closing and quitting can settle them, and shutDown() answers
// whatever still waits.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/diagram/diagram_render_backend.h"
#include "core/diagram/diagram_render_result.h"
#include "utils/json.h"

namespace skerrow::diagram {

class DiagramRenderService {
public:
    struct Limits {
        int maxEntries = 50;
        qint64 maxBytes = 50LL * 1024 * 1024;
        qint64 quarantineMs = 10'000;
    };
    using Backends = std::vector<std::shared_ptr<DiagramRenderBackend>>;

    explicit DiagramRenderService(Backends backends, Limits limits);
    explicit DiagramRenderService(Backends backends) : DiagramRenderService(std::move(backends), Limits{}) {}
    ~DiagramRenderService();
    DiagramRenderService(const DiagramRenderService&) = delete;
    DiagramRenderService& operator=(const DiagramRenderService&) = delete;

    // The process's service over the production backends; made on first use, shut down when
    // the application quits (the object itself stays, so late callers are answered).
    static DiagramRenderService& shared();
    // The production backends in their order.
    static Backends productionBackends();
    // Only the production backend of that name (empty: all); none when there is no such one.
    static std::optional<Backends> productionBackendsNamed(const QString& name);

    // Never raises: a result, with or without a picture.
    QCoro::Task<DiagramRenderResult> render(QString code, QString language,
                                            std::optional<json::Object> options = std::nullopt);
    // The latest stored render of this source, marked cached; never renders, never renews.
    std::optional<DiagramRenderResult> peekCacheAny(const QString& code, const QString& language,
                                                    const std::optional<json::Object>& options) const;

    static QString cacheKey(const QString& code, const QString& language, const std::optional<json::Object>& options);
    static QString sourceKey(const QString& code, const QString& language, const std::optional<json::Object>& options);
    // The options' compact JSON in their own member order; empty for none.
    static QString optionsJson(const std::optional<json::Object>& options);

    int cachedCount() const;
    qint64 cachedBytes() const;
    int pendingCount() const;  // requests queued or running
    bool isProcessing() const;
    const Backends& backends() const;

    // Ends once every request pending now has been answered.
    QCoro::Task<void> settle() const;
    // Answers every waiting caller with a result without picture and refuses later renders
    // the same way; a running backend render is left to end on its own.
    void shutDown();
    bool isShutDown() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace skerrow::diagram
