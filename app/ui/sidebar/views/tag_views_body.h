#pragma once

// The list area of the tags dimension's category and frequent views: one scrolling column
// with the pinned card, the view, and under it the notes the tag filter selects (any selected
// tag, case ignored, newest first) with their header and Clear. Without a counted tag the area
// says so and shows nothing else. It holds no list state: the body hands it every build.

#include "services/explorer/filter_pipeline.h"
#include "ui/sidebar/explorer_body.h"
#include "utils/app_api.h"

#include <QSet>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace skerrow {
class TagServiceV2;
}

namespace skerrow::explorer {
class SelectionModel;
}

namespace skerrow::sidebar {

struct RowContext;
class NoteListView;
class SidebarListModel;
class TagFacetView;
class TagUsageView;

class SKERROW_APP_API TagViewsBody : public QWidget {
    Q_OBJECT
public:
    TagViewsBody(std::shared_ptr<const RowContext> context, explorer::SelectionModel& selection, QWidget* parent = nullptr);

    struct Input {
        Body body = Body::tagFacet;  // tagFacet or tagUsage
        explorer::EntryList listed;  // the listed notes in list order
        explorer::EntryList pinned;  // the pinned among them, newest first
        PinnedCardState pinnedCard;
        QSet<QString> selected;      // the tag filter
        TagServiceV2* tags = nullptr;
        bool dark = false;
    };
    void setInput(const Input& input);
    void retranslate();

    TagFacetView* facetView() const { return facet_; }
    TagUsageView* usageView() const { return usage_; }
    NoteListView* pinnedList() const { return pinnedList_; }
    NoteListView* resultsList() const { return results_; }
    SidebarListModel* resultsModel() const { return resultsModel_; }
    QWidget* resultsHeader() const { return header_; }
    QLabel* resultsCount() const { return count_; }
    QToolButton* clearButton() const { return clear_; }
    QLabel* noMatchLabel() const { return noMatch_; }
    QLabel* noTagsLabel() const { return noTags_; }
    bool showsNoTags() const;

signals:
    void openRequested(explorer::Entry note);
    void menuRequested(QPoint globalPos, explorer::Entry note);
    void pinnedHeaderActivated(int kind);  // the pinned card's header or footer (ItemKind)
    void tagToggled(QString tag, bool selected);
    void clearRequested();
    void noteIdActivated(QString noteId);
    void message(QString text);

private:
    NoteListView* makeList(SidebarListModel** model);
    void fit(NoteListView* view);

    std::shared_ptr<const RowContext> context_;
    explorer::SelectionModel& selection_;
    QStackedWidget* stack_;
    QLabel* noTags_;
    QScrollArea* scroll_;
    NoteListView* pinnedList_;
    SidebarListModel* pinnedModel_;
    TagFacetView* facet_;
    TagUsageView* usage_;
    QWidget* header_;
    QLabel* title_;
    QLabel* count_;
    QToolButton* clear_;
    NoteListView* results_;
    SidebarListModel* resultsModel_;
    QLabel* noMatch_;
};

}  // namespace skerrow::sidebar
