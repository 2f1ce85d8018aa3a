#pragma once

// The note list's topic board: a dock of the listed notes' topics (tags) ranked by their
// notes, the current topic's header with its activity of the last seven days, and the
// topic's notes in six lanes by topic role. Lanes are list views painted by the note list's
// row delegate; each row ends in a role chip, and the row's menu offers "Classify as...".
// The board owns no data: the host hands it every build and hears the choices.

#include "core/ai/topics/ai_topic_service.h"
#include "services/explorer/filter_pipeline.h"
#include "ui/sidebar/views/topic_board_model.h"
#include "core/tags/tag_style.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {
struct RowContext;
class NoteListView;
class SidebarListModel;
}  // namespace skerrow::sidebar

namespace skerrow::topics {

class TopicDiscoveryDialog;

struct TopicInsightShown {
    QString topic;
    QString text;
};

class SKERROW_APP_API TopicBoardWidget : public QWidget {
    Q_OBJECT
public:
    struct Input {
        explorer::EntryList notes;  // as the list shows them
        QStringList selectedTopics;
        bool aiConfigured = false;
    };
    struct Hooks {
        std::function<void(QString topic)> selectTopic;  // "" clears the selection
        std::function<void(QString noteId, TopicRole role)> setRole;
        std::function<void()> createTopic;
        // Only handed to the discovery dialog: a tag put on the listed notes.
        std::function<void(QString tag, QStringList noteIds)> applyTag;
        std::function<void(explorer::Entry note)> openNote;
        std::function<void(QPoint globalPos, explorer::Entry note)> noteMenu;  // the note list's own menu
        std::function<QStringList(const NoteEntry&)> tagsOf;
        std::function<std::optional<TagStyle>(const QString&)> tagStyle;
    };

    TopicBoardWidget(std::shared_ptr<sidebar::RowContext> context, explorer::SelectionModel& selection,
                     QWidget* parent = nullptr);
    ~TopicBoardWidget() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The classifier of the open vault (none while no vault is open: every note is other).
    void setService(AiTopicService* service);
    void setInput(Input input);
    void rebuild();
    void retranslate() { rebuild(); }

    // ---- state, for the host and tests ----
    const BoardModel& model() const { return model_; }
    int topN() const { return topN_; }
    void setTopN(int n);
    bool classificationStarted() const { return classificationStarted_; }
    sidebar::NoteListView* laneView(TopicRole role) const;
    QWidget* dock() const { return dock_; }
    // The role menu of a note ("Classify as..."), open at a global position; the chosen role
    // goes to setRole.
    QMenu* buildRoleMenu(const explorer::Entry& note, QWidget* parent);
    bool insightOpen() const { return insightOpen_; }
    void setInsightOpen(bool open);
    const std::optional<TopicInsightShown>& insight() const { return insight_; }
    // Asks the AI for an overview of the current topic (nothing while one is being made).
    QCoro::Task<void> generateInsight();
    // "AI insight failed: ..." and the like, shown by the host.
    std::function<void(QString)> onMessage;
    // The lane row menu: "Classify as..." and the note's own menu.
    void showRowMenu(QPoint globalPos, explorer::Entry note);
    // Opens the discovery dialog over all the board's notes (not waited for).
    TopicDiscoveryDialog* showDiscoveryDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildDock();
    void buildHeader();
    void buildLanes();
    void buildInsight();
    void triggerBatchClassification();
    TopicRole roleOf(const NoteEntry& note) const;

    std::shared_ptr<sidebar::RowContext> context_;
    explorer::SelectionModel& selection_;
    Hooks hooks_;
    Input input_;
    BoardModel model_;
    QPointer<AiTopicService> service_;
    QMetaObject::Connection serviceConnection_;
    int topN_ = 12;
    QString keyboardTopic_;
    bool insightOpen_ = false;
    bool generating_ = false;
    std::optional<TopicInsightShown> insight_;
    QToolButton* insightToggle_;
    QWidget* insightPanel_;
    QLabel* insightBody_;
    QToolButton* insightRefresh_;  // a chip chosen by key keeps the focus across the rebuild
    bool classificationStarted_ = false;

    QStackedWidget* stack_;
    QLabel* empty_;
    QScrollArea* fallbackScroll_;
    sidebar::NoteListView* fallbackList_;
    sidebar::SidebarListModel* fallbackModel_;
    QScrollArea* scroll_;
    QWidget* dock_;
    QLabel* dockTitle_;
    QToolButton* newTopic_;
    QToolButton* discover_;
    QToolButton* topNButton_;
    QWidget* chips_;
    QWidget* header_;
    QLabel* topicTitle_;
    QLabel* activeBadge_;
    QLabel* newBadge_;
    struct Lane {
        QWidget* frame = nullptr;
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        QLabel* count = nullptr;
        sidebar::NoteListView* view = nullptr;
        sidebar::SidebarListModel* model = nullptr;
    };
    std::array<Lane, 6> lanes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::topics
