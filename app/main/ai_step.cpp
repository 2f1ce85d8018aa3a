// The AI service from the settings: address, model and limits from the settings file, both keys
// from the credential store (the settings service keeps them there).

#include "main/ai_step.h"

#include "config/app_settings.h"
#include "core/ai/ai_service.h"
#include "core/ai/writing/ai_writing_service.h"
#include "services/session/embedding_index.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

// The note list's search by meaning over the session's index; gone with the session.
class SessionSemanticSearch final : public explorer::EmbeddingSearch {
public:
    explicit SessionSemanticSearch(std::weak_ptr<EmbeddingIndex> index) : index_(std::move(index)) {}
    bool isAvailable() const override {
        const std::shared_ptr<EmbeddingIndex> index = index_.lock();
        return index && index->isAvailable();
    }
    QCoro::Task<std::vector<explorer::SemanticHit>> search(QString text, int limit, double floor) override {
        const std::shared_ptr<EmbeddingIndex> index = index_.lock();
        std::vector<explorer::SemanticHit> out;
        if (!index) co_return out;
        QCoro::Task<QList<emb::Hit>> searching = index->search(std::move(text), limit, floor);
        const QList<emb::Hit> hits = co_await std::move(searching);
        for (const emb::Hit& h : hits) out.emplace_back(h.id, h.score);
        co_return out;
    }

private:
    std::weak_ptr<EmbeddingIndex> index_;
};

}  // namespace

AiConfig aiConfigFromSettings(const AppSettings& s) {
    AiConfig c;
    c.providerType = aiProviderTypeForPreset(s.aiProviderType);
    c.apiKey = s.aiApiKey;
    c.baseUrl = s.aiBaseUrl.trimmed();
    c.model = s.aiModel;
    c.enabled = s.aiEnabled;
    c.temperature = s.aiTemperature;
    c.maxTokens = int(s.aiMaxTokens);
    c.embeddingModel = s.aiEmbeddingModel.trimmed();
    c.embeddingProviderType = s.aiEmbeddingProviderType.trimmed();
    c.embeddingBaseUrl = s.aiEmbeddingBaseUrl.trimmed();
    c.embeddingApiKey = s.aiEmbeddingApiKey;
    c.forceVision = s.aiVisionEnabled;
    return c;
}

AiStep::AiStep(std::function<const AppSettings&()> settings, std::function<explorer::SearchController*()> search)
    : settings_(std::move(settings)), search_(std::move(search)) {}

AiStep::~AiStep() = default;

// The provider only: the writing language the user chose since the settings were read stays.
// The list has shown by now: the index's run starts behind it, without holding later steps.
QCoro::Task<void> AiStep::startFor(std::shared_ptr<VaultSession> session) {
    applyProvider(settings_());
    stopFor();
    if (!session || !session->isOpen()) co_return;
    session_ = session;
    const std::shared_ptr<EmbeddingIndex> index = session->embeddingsShared();
    index_ = index;
    wireSearch(index);
    follow(index);
    co_return;
}

void AiStep::wireSearch(const std::shared_ptr<EmbeddingIndex>& index) {
    explorer::SearchController* search = search_ ? search_() : nullptr;
    if (search) search->setEmbeddingSearch(std::make_shared<SessionSemanticSearch>(index));
    const std::weak_ptr<bool> alive = alive_;
    progressListener_ = index->addProgressListener([this, alive](const std::optional<emb::EmbedProgress>& p) {
        if (alive.expired()) return;
        showProgress(p ? std::optional(explorer::IndexProgress{p->current, p->total}) : std::nullopt);
    });
}

void AiStep::showProgress(const std::optional<explorer::IndexProgress>& progress) {
    if (explorer::SearchController* search = search_ ? search_() : nullptr) search->setIndexProgress(progress);
}

void AiStep::stopFor() {
    followTimer_.stop();
    const std::shared_ptr<EmbeddingIndex> index = index_.lock();
    const std::shared_ptr<VaultSession> session = session_.lock();
    // The run is the session's: its close ends it (another window may show the same vault).
    if (index && session && session->isOpen() && progressListener_) index->removeProgressListener(progressListener_);
    progressListener_ = 0;
    index_.reset();
    session_.reset();
    if (explorer::SearchController* search = search_ ? search_() : nullptr) {
        search->setEmbeddingSearch(nullptr);
        search->setIndexProgress(std::nullopt);
    }
}

void AiStep::follow(const std::shared_ptr<EmbeddingIndex>& index) {
    if (!index) return;
    if (!index->isAvailable()) {
        // AI off or no embedding model: nothing is sent, and the progress line goes.
        index->cancelIndexing();
        return;
    }
    // A newer run ends the one in progress; after a model change the other model's vectors go
    // first and every note is embedded again.
    auto running = index->indexAll();
    Q_UNUSED(running);
}

void AiStep::noteShown(const QString& noteId) {
    const std::shared_ptr<EmbeddingIndex> index = index_.lock();
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (index && session && session->isOpen()) index->noteShown(noteId);
}

void AiStep::applySettings() {
    const AppSettings s = settings_();
    try {
        AiWritingService::instance().setRememberedLanguage(AiWritingService::langFromCode(s.aiTranslateTargetLang));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("ai"), QStringLiteral("[AI] init failed: ") + log::mask(errorText(e)));
    }
    applyProvider(s);
}

void AiStep::applyProvider(const AppSettings& s) {
    AiConfig config = aiConfigFromSettings(s);
    if (applied_ && *applied_ == config) return;
    applied_ = config;
    // init finishes its work before it returns: the task only signals the end.
    AiService::instance().init(std::move(config));
    // The open vault follows: stopped at once when AI went off, indexed again under a new model
    // once the settings are still.
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen()) return;
    const std::shared_ptr<EmbeddingIndex> index = index_.lock();
    if (!index || !index->isAvailable()) {
        followTimer_.stop();
        follow(index);
        return;
    }
    followTimer_.start(kFollowQuietMs, [this] {
        const std::shared_ptr<VaultSession> open = session_.lock();
        if (open && open->isOpen()) follow(index_.lock());
    });
}

}  // namespace skerrow
