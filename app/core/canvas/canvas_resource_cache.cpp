#include "core/canvas/canvas_resource_cache.h"

#include "core/canvas/canvas_context.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

namespace skerrow {

CanvasResourceCache::CanvasResourceCache(Loader loader, std::function<void()> onChanged, Decoder decoder)
    : loader_(std::move(loader)), onChanged_(std::move(onChanged)), decoder_(std::move(decoder)) {}

CanvasResourceCache::~CanvasResourceCache() { *alive_ = false; }

void CanvasResourceCache::request(const QString& resourceId) {
    if (resourceId.isEmpty()) return;
    Entry& e = entries_[resourceId];
    if (e.state == State::loading || e.state == State::loaded) return;
    e.state = State::loading;
    load(resourceId);  // runs on; the alive flag guards every step after a wait
}

QCoro::Task<void> CanvasResourceCache::load(QString resourceId) {
    const std::shared_ptr<bool> alive = alive_;
    // The loader is copied into this frame: it must outlive the load even when the cache does not.
    const Loader loader = loader_;
    const Decoder decoder = decoder_;
    std::optional<QByteArray> bytes;
    std::optional<QImage> picture;
    bool failed = false;
    try {
        if (loader) bytes = co_await loader(resourceId);
        if (bytes && !bytes->isEmpty() && decoder) {
            auto work = [b = *bytes, decoder] { return decoder(b); };
            picture = co_await runInWorker(std::move(work));
        }
    } catch (const std::exception& e) {
        failed = true;
        log::info(QStringLiteral("CanvasResources"), QStringLiteral("loading an attachment failed: ") + errorText(e));
    }
    if (!*alive) co_return;  // the board went away meanwhile
    Entry& e = entries_[resourceId];
    if (!failed && bytes && !bytes->isEmpty()) {
        e.state = State::loaded;
        e.size = bytes->size();
        e.bytesKept = e.size <= kKeptBytes || !decoder;
        e.bytes = e.bytesKept ? *bytes : QByteArray();
        e.picture = std::move(picture);
    } else {
        e = Entry{};
        e.state = State::failed;
    }
    if (onChanged_) onChanged_();
}

CanvasResourceCache::State CanvasResourceCache::state(const QString& resourceId) const {
    return entries_.value(resourceId).state;
}

std::optional<QByteArray> CanvasResourceCache::bytes(const QString& resourceId) const {
    auto it = entries_.constFind(resourceId);
    if (it == entries_.constEnd() || it->state != State::loaded || !it->bytesKept) return std::nullopt;
    return it->bytes;
}

std::optional<QImage> CanvasResourceCache::picture(const QString& resourceId) const {
    auto it = entries_.constFind(resourceId);
    if (it == entries_.constEnd() || it->state != State::loaded) return std::nullopt;
    return it->picture;
}

std::optional<qint64> CanvasResourceCache::size(const QString& resourceId) const {
    auto it = entries_.constFind(resourceId);
    if (it == entries_.constEnd() || it->state != State::loaded) return std::nullopt;
    return it->size;
}

void CanvasResourceCache::attach(CanvasContext& context) {
    // Painting asks only for what was never asked for: a failed load is not retried at every
    // repaint (that would load and repaint without end).
    const auto ask = [this](const QString& id) {
        if (state(id) == State::absent) request(id);
    };
    context.loadResource = [this, ask](const QString& id) {
        ask(id);
        return bytes(id);
    };
    context.isResourceLoading = [this](const QString& id) { return state(id) == State::loading; };
    context.isResourceMissing = [this](const QString& id) { return state(id) == State::failed; };
    context.resourceSize = [this, ask](const QString& id) {
        ask(id);
        return size(id);
    };
    if (decoder_)
        context.picture = [this, ask](const QString& id) -> std::optional<QImage> {
            ask(id);
            return picture(id);
        };
}

}  // namespace skerrow
