#pragma once

// The tags dimension's category view: the tags of the listed notes in folding groups, by the
// vault's tag domains when it has any, else by the semantic colour family of each tag's style;
// a tag chip toggles the tag filter. The classify button proposes domains through the
// classifier, lets the user review them and stores the accepted list. The classifier, the
// review and the store are hooks, so that the view holds no service of its own.

#include "core/tags/ai_tag_classifier.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_style.h"
#include "utils/app_api.h"
#include "utils/ordered_map.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace skerrow {
class VaultSession;
}

namespace skerrow::sidebar {

class SKERROW_APP_API TagFacetView : public QWidget {
    Q_OBJECT
public:
    struct Classification {
        QList<TagDomain> domains;
        bool fromAi = false;
        std::optional<QString> message;
        // The vault it was made for closed before the answer came: nothing is shown or stored.
        bool dropped = false;
        // Stores into the vault the proposal was made for (else the hooks' store is used).
        std::function<QCoro::Task<void>(QList<TagDomain>)> store;
    };
    struct Hooks {
        std::function<TagStyle(const QString&)> styleOf;
        std::function<QList<TagDomain>()> domains;
        // Proposes domains over all tags of the vault; empty: no classifier is set up.
        std::function<QCoro::Task<Classification>()> classify;
        // The user's review: the accepted domains, or nothing when cancelled.
        std::function<QCoro::Task<std::optional<QList<TagDomain>>>(QList<TagDomain> proposed, QString source,
                                                                   QStringList uncategorized)>
            review;
        std::function<QCoro::Task<void>(QList<TagDomain>)> store;
    };

    // The classify hook over the vault sessionOf gives at each run: its tags through
    // AiTagClassifier with the AI app/main set, the proposal stored only into that vault.
    static std::function<QCoro::Task<Classification>()> classifierOver(
        std::function<std::shared_ptr<VaultSession>()> sessionOf);
    // Set once by app/main; none: the classifier groups by co-occurrence alone.
    static void setClassifierAi(ClassifierAi ai);

    explicit TagFacetView(QWidget* parent = nullptr);
    ~TagFacetView() override;
    // Shown at once: the classify button is enabled only while a classifier is set.
    void setHooks(Hooks hooks);
    void setInput(OrderedMap<qint64> counts, QSet<QString> selected, Brightness brightness);
    void rebuild();

    QCoro::Task<void> runClassification();
    bool classifying() const { return classifying_; }
    QToolButton* classifyButton() const { return classify_; }

signals:
    void tagToggled(QString tag, bool selected);
    void message(QString text);

private:
    Hooks hooks_;
    OrderedMap<qint64> counts_;
    QSet<QString> selected_;
    Brightness brightness_ = Brightness::light;
    bool classifying_ = false;
    std::map<QString, bool> expanded_;  // group id -> open; groups start open
    QVBoxLayout* col_;
    QToolButton* classify_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::sidebar
