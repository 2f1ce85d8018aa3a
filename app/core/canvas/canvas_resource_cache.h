#pragma once

// Attachment bytes of the cards on a board, loaded in the background through
// the host's loader: each resource is absent, loading, loaded or failed. The
// painters read the bytes at hand; a finished load asks the board to repaint.
// A failed load is tried again at the next request.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct CanvasContext;

class CanvasResourceCache {
public:
    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)>;
    enum class State { absent, loading, loaded, failed };

    CanvasResourceCache(Loader loader, std::function<void()> onChanged);
    ~CanvasResourceCache();
    CanvasResourceCache(const CanvasResourceCache&) = delete;
    CanvasResourceCache& operator=(const CanvasResourceCache&) = delete;

    void request(const QString& resourceId);
    State state(const QString& resourceId) const;
    std::optional<QByteArray> bytes(const QString& resourceId) const;

    // Points the context's resource callbacks at this cache (requesting what is missing).
    void attach(CanvasContext& context);

private:
    QCoro::Task<void> load(QString resourceId);

    struct Entry {
        State state = State::absent;
        QByteArray bytes;
    };
    Loader loader_;
    std::function<void()> onChanged_;
    QHash<QString, Entry> entries_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
