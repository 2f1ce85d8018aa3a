#pragma once

// The settings' AI section: the enable switch and, while AI is on, its groups one under the
// other in one card ("Embedding Model", "AI Features", then the groups that end the section).
// The section reaches the running AI service only through the AiSettingsLink its host hands in.

#include "core/ai/providers/ai_config.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QProgressBar;

namespace skerrow {

class SettingsCard;

// The running AI service as the section sees it (the host's; none: the rows only store).
class AiSettingsLink {
public:
    virtual ~AiSettingsLink() = default;
    // The service takes the configuration these settings describe, as at start-up; started,
    // not awaited.
    virtual void reapply(const AppSettings& settings) = 0;
    // The same, ending once the service has taken it (before a test or a listing asks it).
    virtual QCoro::Task<void> reapplied(AppSettings settings) {
        reapply(settings);
        co_return;
    }
    // The chat service's connection test and model listing under its configuration now; never
    // fail: false and an empty list (the service logs why).
    virtual QCoro::Task<bool> testConnection() { co_return false; }
    virtual QCoro::Task<QList<AiModelInfo>> listModels() { co_return QList<AiModelInfo>{}; }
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

// What a passed connection test leaves as its result; any other text is the failure shown.
inline const QString kConnectionOk = QStringLiteral("ok");
// A provider's connection test row: the button (object name <prefix>Test), a busy ring while the
// test runs, then a check mark or the failure cut to fit (<prefix>TestResult, whole in its name).
void connectionTestRow(SettingsCard* card, const QString& prefix, const QString& label, bool testing,
                       const std::optional<QString>& result, std::function<void()> start);
// An indefinite progress bar named for what it waits on.
QProgressBar* busyRing(QWidget* parent, const QString& name);
// The dialog's child of that name that is not being replaced by a rebuild.
template <typename W>
W* liveChild(SettingsDialog* d, const QString& name) {
    for (W* w : d->findChildren<W*>(name))
        if (!w->property("dying").toBool()) return w;
    return nullptr;
}
// Whether the keyboard is inside the dialog (a rebuild then gives it back).
bool focusInside(SettingsDialog* d);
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

// The "Chat AI Provider" group and its "Advanced Options" panel. Its state lives while the
// dialog is open; the models it lists are the dialog's chat models (the embedding group's
// "Same as Chat AI" list). The generation moves on with every preset chosen, so that a test or
// a listing started before answers nothing about the preset after.
class SKERROW_APP_API ChatProviderState : public QObject {
public:
    explicit ChatProviderState(QObject* parent);
    static ChatProviderState& of(SettingsDialog* d);
    bool testing = false;
    std::optional<QString> testResult;  // "ok", else the failure text
    bool modelsLoading = false;
    bool obscureKey = true;
    int urlResetCount = 0;
    bool advancedOpen = false;
    quint64 generation = 0;
};
// The chat provider presets in drop-down order, their labels (a key outside the list is its own
// label) and the placeholder of the typed model.
SKERROW_APP_API const QStringList& chatPresetKeys();
SKERROW_APP_API QString chatPresetLabel(const QString& key);
SKERROW_APP_API QString chatModelHint(const QString& key);
// "Creativity: 0.7" at every slider position.
SKERROW_APP_API QString creativityLabel(double temperature);
void buildChatProviderGroup(SettingsPage& page, SettingsCard* card);
// The test button's and the refresh button's work.
SKERROW_APP_API QCoro::Task<void> testChatConnection(QPointer<SettingsDialog> d);
SKERROW_APP_API QCoro::Task<void> loadChatModels(QPointer<SettingsDialog> d);

void buildEmbeddingGroup(SettingsPage& page, SettingsCard* card);
void buildAiFeaturesGroup(SettingsPage& page, SettingsCard* card);

// The choices of the two limits of the chat panel, (label, value) in order.
SKERROW_APP_API const QList<QPair<QString, qint64>>& toolRoundChoices();
SKERROW_APP_API const QList<QPair<QString, qint64>>& contextLimitChoices();

}  // namespace ai_settings

}  // namespace skerrow
