#pragma once

// The note list's topic timeline: one topic's notes (all listed notes without a topic) on a
// vertical time line in five periods by their last change, each note with a stripe in its
// topic role's colour, and per period an AI summary when a provider is configured. Period
// names and summaries follow the platform's language, not the application's.

#include "core/ai/topics/ai_topic_service.h"
#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace skerrow::explorer {
class SelectionModel;
}
namespace skerrow::sidebar {
struct RowContext;
}

namespace skerrow::topics {


enum class TimePeriod { thisWeek, lastWeek, thisMonth, lastMonth, older };

struct PeriodGroup {
    TimePeriod period = TimePeriod::older;
    QString label;
    explorer::EntryList notes;  // newest first
    std::optional<QString> summary;
    bool generating = false;
};

// The period's name in the platform's language.
SKERROW_APP_API QString periodLabel(TimePeriod period, bool chinese);
// Groups by last change against now (its time zone gives the boundaries); strict "later".
SKERROW_APP_API std::vector<std::shared_ptr<PeriodGroup>> buildPeriodGroups(const explorer::EntryList& notes,
                                                                           const QDateTime& now, bool chinese);

class SKERROW_APP_API TopicTimelineView : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QString topic;
        explorer::EntryList notes;
        bool aiConfigured = false;
    };
    struct Hooks {
        std::function<void(explorer::Entry note)> openNote;
        std::function<void(QPoint globalPos, explorer::Entry note)> noteMenu;
    };

    TopicTimelineView(std::shared_ptr<sidebar::RowContext> context, explorer::SelectionModel& selection,
                      QWidget* parent = nullptr);
    ~TopicTimelineView() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void setService(AiTopicService* service) { service_ = service; }
    // Regroups (dropping the summaries) only when the topic or the number of notes changed.
    void setInput(Input input);
    void rebuild();

    const std::vector<std::shared_ptr<PeriodGroup>>& groups() const { return groups_; }
    const QString& topic() const { return input_.topic; }
    QCoro::Task<void> generatePhaseSummary(std::shared_ptr<PeriodGroup> group);

private:
    std::shared_ptr<sidebar::RowContext> context_;
    explorer::SelectionModel& selection_;
    Hooks hooks_;
    Input input_;
    bool built_ = false;
    QPointer<AiTopicService> service_;
    std::vector<std::shared_ptr<PeriodGroup>> groups_;
    QScrollArea* scroll_;
    QLabel* empty_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::topics
