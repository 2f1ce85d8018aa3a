#include "widgets/blocks/embed_content_loads.h"

#include <QTimer>

namespace skerrow::rich {

namespace {

// Runs one load to its end; the loads object may be gone by then. The loader is held here
// until its answer comes: a coroutine's frame refers to the callable that started it.
QCoro::Task<void> runLoad(std::function<QCoro::Task<std::optional<EmbedContent>>(QString)> loader, QString target,
                          std::function<void(std::optional<EmbedContent>, QString)> done) {
    std::optional<EmbedContent> content;
    QString error;
    try {
        auto task = loader(target);
        content = co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty()) error = QStringLiteral("error");
    }
    done(std::move(content), error);
}

}  // namespace

const EmbedContentLoads::State& EmbedContentLoads::request(const QString& target, const QString& nodeId,
                                                           const NoteBlockEnvironment& env) {
    if (env.refreshBlock) refresh_ = env.refreshBlock;
    if (auto it = states_.find(target); it != states_.end()) {
        if (it->loading) waiting_[target].insert(nodeId);
        return *it;
    }
    State& s = states_[target];
    if (!env.hooks.onGetEmbedContent) return s;
    s.loading = true;
    waiting_[target].insert(nodeId);
    ++started_;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    auto done = [this, alive, target, generation](std::optional<EmbedContent> content, QString error) {
        const auto a = alive.lock();
        if (!a || !*a) return;
        State next;
        next.content = std::move(content);
        next.error = std::move(error);
        finish(target, generation, std::move(next));
    };
    runLoad(env.hooks.onGetEmbedContent, target, std::move(done));
    return states_[target];
}

void EmbedContentLoads::finish(const QString& target, quint64 generation, State state) {
    if (generation != generation_) return;  // an answer for a document no longer shown
    states_[target] = std::move(state);
    const QSet<QString> nodes = waiting_.take(target);
    // After the current event: an answer at hand arrives while its card is being built.
    if (refresh_ && !nodes.isEmpty())
        QTimer::singleShot(0, [refresh = refresh_, nodes] {
            for (const QString& id : nodes) refresh(id);
        });
}

void EmbedContentLoads::clear() {
    ++generation_;
    states_.clear();
    waiting_.clear();
}

}  // namespace skerrow::rich
