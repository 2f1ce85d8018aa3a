#pragma once

// The AI service of the window: the chat provider (and a separate embedding provider when the
// settings name one) from the settings (OpenAI-compatible; none
// while AI is off or when the settings cannot make one, which is logged). Set up when the page
// is made, whenever the settings change, and looked at again as a vault's services start.

#include "main/vault_services.h"
#include "utils/app_api.h"

#include <QByteArray>
#include <functional>

namespace skerrow {

class AppSettings;

class SKERROW_APP_API AiStep final : public VaultServiceStep {
public:
    explicit AiStep(std::function<const AppSettings&()> settings);

    // The provider made again only when its settings changed: replacing ends its answers.
    void applySettings();
    QCoro::Task<void> startFor(std::shared_ptr<VaultSession> session) override;

private:
    void applyProvider(const AppSettings& s);
    void applyEmbeddingProvider(const AppSettings& s);

    std::function<const AppSettings&()> settings_;
    QByteArray aiConfig_;  // hash of the settings the chat provider was made from
};

}  // namespace skerrow
