#pragma once

// The tags dimension's frequent view over the listed notes: tag insights (folded at first),
// then the recently used, the most used and the suggested tags. Tapping a chip makes it the
// one expanded tag: it goes into the tag filter (the previously expanded one leaves it), a use
// is recorded, and its newest notes open in a small panel under each section that holds it.

#include "core/tags/tag_insight_engine.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/tag_facets.h"
#include "utils/app_api.h"
#include "utils/ordered_map.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace skerrow {
class TagServiceV2;
}

namespace skerrow::sidebar {

class SKERROW_APP_API TagUsageView : public QWidget {
    Q_OBJECT
public:
    explicit TagUsageView(QWidget* parent = nullptr);
    ~TagUsageView() override;

    // The view reads usage statistics from the service and records the uses it makes.
    void setInput(TagServiceV2* service, OrderedMap<qint64> counts, QSet<QString> selected, explorer::EntryList notes,
                  Brightness brightness);
    void rebuild();
    // Expands the tag, or collapses it when it is the expanded one.
    void expandTag(const QString& tag);
    const std::optional<QString>& expandedTag() const { return expanded_; }
    // The insight's text in the current language.
    static QString insightText(const TagInsight& insight);

signals:
    void tagToggled(QString tag, bool selected);
    void noteActivated(QString noteId);

private:
    QWidget* section(const QString& id, const QString& title, const QStringList& tags, explorer::UsageSection type);
    QWidget* previewPanel(const QString& tag);
    const TagServiceV2& statsService();

    TagServiceV2* service_ = nullptr;
    std::unique_ptr<TagServiceV2> idle_;
    OrderedMap<qint64> counts_;
    QSet<QString> selected_;
    explorer::EntryList notes_;
    Brightness brightness_ = Brightness::light;
    std::optional<QString> expanded_;
    std::map<QString, bool> open_;  // section id -> open ("insights" starts closed)
    QVBoxLayout* col_;
};

}  // namespace skerrow::sidebar
