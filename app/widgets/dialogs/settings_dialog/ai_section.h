#pragma once

// The settings' AI section: the enable switch and, while AI is on, its groups one under the
// other in one card ("Embedding Model", "AI Features", then the groups that end the section).
// The section reaches the running AI service only through the AiSettingsLink its host hands in.

#include "core/ai/ai_config.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SettingsCard;

// The running AI service as the section sees it (the host's; none: the rows only store).
class AiSettingsLink {
public:
    virtual ~AiSettingsLink() = default;
    // The service takes the configuration these settings describe, as at start-up; started,
    // not awaited.
    virtual void reapply(const AppSettings& settings) = 0;
    // Never fail: nothing and an empty list (the service logs why). The test brings the
    // models the server answered with, so that a passed test lists them without asking again.
    virtual QCoro::Task<std::optional<QList<AiModelInfo>>> testEmbeddingConnection() = 0;
    virtual QCoro::Task<QList<AiModelInfo>> listEmbeddingModels() = 0;
};

void buildAiSection(SettingsPage& page);

// A group that ends the section: it adds its header and rows to the section's card. The
// builders run in the order of aiTrailingGroups() (ai_section.cpp), each after a divider.
using AiGroupBuilder = void (*)(SettingsPage& page, SettingsCard* card);
const QList<AiGroupBuilder>& aiTrailingGroups();

namespace ai_settings {

// The pause between a re-application and the question to the service.
inline constexpr qint64 kAskDelayMs = 100;

// Re-applies the dialog's settings to the AI service (nothing without a link).
void reinit(SettingsDialog* d);
// The group title on its own line, in the accent colour.
QWidget* groupHeader(SettingsCard* card, const QString& title);
// A tinted card inside the section: the marker and title, a two-line description, then its rows.
SKERROW_APP_API SettingsCard* subgroup(SettingsCard* card, const QString& marker, const QString& title,
                                       const QString& description);

// The embedding provider keys in drop-down order; "same" stands for the chat provider.
SKERROW_APP_API const QStringList& embeddingPresetKeys();
// The label of a key; a key outside the list is its own label.
SKERROW_APP_API QString embeddingPresetLabel(const QString& key);
// Whether the stored key names a provider of its own (not empty, not "same").
SKERROW_APP_API bool separateEmbeddingProvider(const AppSettings& s);
SKERROW_APP_API bool isLikelyEmbeddingModel(const QString& id);
// The entries of the embedding model drop-down: text, value and whether it is a heading (a
// heading's value is a NUL followed by "embed" or "other", which no model id can be).
struct ModelEntry {
    QString text;
    QString value;
    bool heading = false;
    bool muted = false;  // a model outside the likely embedding ones, under a heading
};
SKERROW_APP_API QList<ModelEntry> embeddingModelEntries(const QList<AiModelInfo>& models);

void buildEmbeddingGroup(SettingsPage& page, SettingsCard* card);
void buildAiFeaturesGroup(SettingsPage& page, SettingsCard* card);

// The choices of the two limits of the chat panel, (label, value) in order.
SKERROW_APP_API const QList<QPair<QString, qint64>>& toolRoundChoices();
SKERROW_APP_API const QList<QPair<QString, qint64>>& contextLimitChoices();

}  // namespace ai_settings

}  // namespace skerrow
