#include "core/canvas/canvas_resource_cache.h"

#include "core/canvas/canvas_context.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

CanvasResourceCache::CanvasResourceCache(Loader loader, std::function<void()> onChanged)
    : loader_(std::move(loader)), onChanged_(std::move(onChanged)) {}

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
    std::optional<QByteArray> bytes;
    bool failed = false;
    try {
        if (loader) bytes = co_await loader(resourceId);
    } catch (const std::exception& e) {
        failed = true;
        log::info(QStringLiteral("CanvasResources"), QStringLiteral("loading an attachment failed: ") + errorText(e));
    }
    if (!*alive) co_return;  // the board went away meanwhile
    Entry& e = entries_[resourceId];
    if (!failed && bytes && !bytes->isEmpty()) {
        e.state = State::loaded;
        e.bytes = *bytes;
    } else {
        e.state = State::failed;
    }
    if (onChanged_) onChanged_();
}

CanvasResourceCache::State CanvasResourceCache::state(const QString& resourceId) const {
    return entries_.value(resourceId).state;
}

std::optional<QByteArray> CanvasResourceCache::bytes(const QString& resourceId) const {
    auto it = entries_.constFind(resourceId);
    if (it == entries_.constEnd() || it->state != State::loaded) return std::nullopt;
    return it->bytes;
}

void CanvasResourceCache::attach(CanvasContext& context) {
    context.loadResource = [this](const QString& id) {
        request(id);
        return bytes(id);
    };
    context.isResourceLoading = [this](const QString& id) { return state(id) == State::loading; };
}

}  // namespace skerrow
