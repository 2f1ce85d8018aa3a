#pragma once

// Topic discovery: groups of related notes found by the discovery service, shown as cards
// that expand to their notes; one press puts a group's name as a tag on its notes (through
// the host's apply-tag callback). The dialog stores nothing; a run lasts until it closes.

#include "core/ai/topics/topic_discovery_service.h"
#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace skerrow::topics {

class SKERROW_APP_API TopicDiscoveryDialog : public QDialog {
    Q_OBJECT
public:
    using ApplyTag = std::function<void(QString tag, QStringList noteIds)>;

    TopicDiscoveryDialog(explorer::EntryList notes, TopicDiscoveryService::TagsOf tagsOf, ApplyTag applyTag,
                         QWidget* parent = nullptr);
    ~TopicDiscoveryDialog() override;

    enum class Page { running, error, clusters, empty };

    // Runs discovery (the set-up runs it once; "Re-discover" and "Retry" again).
    QCoro::Task<void> runDiscovery();
    void applyCluster(int position);
    void toggleExpanded(int position);

    // ---- state, for tests ----
    Page page() const;
    bool running() const { return running_; }
    const std::optional<QString>& errorMessage() const { return error_; }
    const std::optional<std::vector<DiscoveredCluster>>& clusters() const { return clusters_; }
    const std::optional<DiscoveryResult>& result() const { return result_; }
    const std::set<int>& applied() const { return applied_; }
    const std::set<int>& expanded() const { return expanded_; }
    // "• Notes sent: 0" ... as shown under an empty outcome; "" when none.
    QString diagnosticsText() const;
    QString appliedText() const;
    // The note lines of an expanded card.
    QStringList noteLines(int position) const;
    static QString confidenceText(double confidence);

private:
    void rebuild();
    void startRun();
    QWidget* buildCard(int position, const DiscoveredCluster& cluster);

    explorer::EntryList notes_;
    QHash<QString, explorer::Entry> byId_;
    TopicDiscoveryService::TagsOf tagsOf_;
    ApplyTag applyTag_;

    std::optional<std::vector<DiscoveredCluster>> clusters_;
    std::optional<DiscoveryResult> result_;
    bool running_ = false;
    std::optional<QString> error_;
    std::set<int> expanded_;
    std::set<int> applied_;

    QLabel* title_;
    QToolButton* rediscover_;
    QStackedWidget* stack_;
    QLabel* runningLabel_;
    QLabel* errorIcon_;
    QLabel* errorLabel_;
    QPushButton* errorRetry_;
    QWidget* cardsHost_;
    QVBoxLayout* cardsLayout_;
    QLabel* emptyIcon_;
    QLabel* emptyLabel_;
    QLabel* diagnostics_;
    QPushButton* emptyRetry_;
    QLabel* appliedLabel_;
    QPushButton* close_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::topics
