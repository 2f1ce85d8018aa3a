#pragma once

// The AI service of the process configured from the settings (AiService::init builds the
// providers; none while AI is off or when the settings cannot make one, which is logged). Set up
// when the page is made, whenever the settings change, and looked at again as a vault's
// services start. It also runs the open vault's embedding index: the note list's semantic
// section asks it, the list's search field shows its progress, and it indexes the vault's
// notes once the list shows, again after a change of the embedding model, and stops when AI
// goes off or the model is cleared.

#include "main/vault_services.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include "core/ai/providers/ai_config.h"
#include "services/explorer/search_controller.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class AppSettings;
class EmbeddingIndex;

// The AI configuration the settings describe ("ai" section, both keys from the credential store).
SKERROW_APP_API AiConfig aiConfigFromSettings(const AppSettings& s);

class SKERROW_APP_API AiStep final : public VaultServiceStep {
public:
    // search: the note list's searches of the window (none: no semantic section, no progress).
    explicit AiStep(std::function<const AppSettings&()> settings,
                    std::function<explorer::SearchController*()> search = {});
    ~AiStep() override;

    // The provider made again only when its settings changed: replacing ends its answers.
    void applySettings();
    static constexpr qint64 kFollowQuietMs = 1500;
    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;
    void stopFor() override;

    // The note the window shows now (empty for none); the one shown before was left.
    void noteShown(const QString& noteId);

private:
    void applyProvider(const AppSettings& s);
    // Runs the index when it can answer, else ends its run.
    void follow(const std::shared_ptr<EmbeddingIndex>& index);
    void wireSearch(const std::shared_ptr<EmbeddingIndex>& index);
    void showProgress(const std::optional<explorer::IndexProgress>& progress);

    std::function<const AppSettings&()> settings_;
    std::function<explorer::SearchController*()> search_;
    std::optional<AiConfig> applied_;  // what the service was last given
    std::weak_ptr<VaultSession> session_;
    std::weak_ptr<EmbeddingIndex> index_;
    int progressListener_ = 0;
    // A model name typed in the settings changes with every key: the index follows once they
    // have been still a moment, instead of dropping its vectors at each letter.
    Timer followTimer_;
};

}  // namespace skerrow
