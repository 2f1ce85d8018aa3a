#pragma once

// The graph page's state in one object: its modes, display options, tag filter, panels and
// search, each change announced by its own signal so that a control updates only what reads
// it. The shown notes are kept and worked out again only when the mode or depth changes; the
// search matches follow the shown notes (a switch to the local view recounts them).

#include "core/graph/graph_options.h"
#include "core/graph/graph_page_rules.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace skerrow {

class GraphPageState : public QObject {
    Q_OBJECT
public:
    GraphPageState(GraphNotes notes, std::optional<QString> currentNoteId, const GraphLinkSource* links,
                   const GraphTagTree* tags, QObject* parent = nullptr);

    const GraphNotes& notes() const { return notes_; }
    const std::optional<QString>& currentNoteId() const { return currentNoteId_; }
    const GraphLinkSource* links() const { return links_; }
    const GraphTagTree* tags() const { return tags_; }

    // Modes.
    GraphViewMode viewMode() const { return viewMode_; }
    int egoDepth() const { return egoDepth_; }
    void setViewMode(GraphViewMode mode);  // local only with a current note
    void setEgoDepth(int depth);            // 1..3
    // The notes the graph shows; the input list itself in the overview.
    const GraphNotes& filteredNotes() const { return filtered_; }
    bool hasFilter() const { return skerrow::hasFilter(selectedTagIds_, hideOrphans_, viewMode_); }
    // Replaces the input notes (after an index update); the shown notes follow.
    void setNotes(GraphNotes notes);

    // Display options.
    const GraphDisplayOptions& options() const { return options_; }
    // Applies a setting id ("label_all", "shape_pill", "edge_bundling", ...); others change nothing.
    bool handleNotesSettingsSelected(const QString& id);

    // Tag filter.
    const QSet<QString>& selectedTagIds() const { return selectedTagIds_; }
    void toggleTag(const QString& key);
    void clearTags();
    bool hideOrphans() const { return hideOrphans_; }
    void setHideOrphans(bool on);
    const QSet<QString>& expandedTagIds() const { return expandedTagIds_; }
    void toggleExpanded(const QString& tagId);
    const QSet<QString>& dimmedNodeIds() const { return dimmed_; }

    // Panels and cards.
    bool showSettingsPanel() const { return showSettingsPanel_; }
    void setShowSettingsPanel(bool on);
    bool showTip() const { return showTip_; }
    void hideTip();

    // Search.
    bool searchOpen() const { return searchOpen_; }
    void setSearchOpen(bool open);  // closing empties the query and the matches
    const QString& searchQuery() const { return searchQuery_; }
    const QStringList& searchMatches() const { return searchMatches_; }
    int matchIndex() const { return matchIndex_; }
    void performSearch(const QString& text);
    // Step; the id to centre on, or none when there are no matches.
    std::optional<QString> nextMatch();
    std::optional<QString> prevMatch();
    std::optional<QString> activeMatch() const;

signals:
    void modeChanged();
    void filteredNotesChanged();
    void optionsChanged();
    void tagFilterChanged();
    void expandedChanged();
    void dimmedChanged();
    void settingsPanelChanged();
    void tipChanged();
    void searchOpenChanged();
    void searchChanged();

private:
    void refilter();
    void redim();
    void rematch(bool keepCurrent);

    GraphNotes notes_;
    std::optional<QString> currentNoteId_;
    const GraphLinkSource* links_;
    const GraphTagTree* tags_;
    GraphViewMode viewMode_ = GraphViewMode::global;
    int egoDepth_ = 2;
    GraphNotes filtered_;
    GraphDisplayOptions options_;
    QSet<QString> selectedTagIds_;
    bool hideOrphans_ = false;
    QSet<QString> expandedTagIds_;
    QSet<QString> dimmed_;
    bool showSettingsPanel_ = false;
    bool showTip_ = true;
    bool searchOpen_ = false;
    QString searchQuery_;
    QStringList searchMatches_;
    int matchIndex_ = 0;
};

}  // namespace skerrow
