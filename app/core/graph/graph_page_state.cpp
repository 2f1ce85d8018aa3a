#include "core/graph/graph_page_state.h"

#include <algorithm>

namespace skerrow {

GraphPageState::GraphPageState(GraphNotes notes, std::optional<QString> currentNoteId, const GraphLinkSource* links,
                               const GraphTagTree* tags, QObject* parent)
    : QObject(parent),
      notes_(notes ? std::move(notes) : std::make_shared<const std::vector<GraphNoteInput>>()),
      currentNoteId_(std::move(currentNoteId)),
      links_(links),
      tags_(tags),
      filtered_(notes_) {}

void GraphPageState::setViewMode(GraphViewMode mode) {
    if (mode == GraphViewMode::local && !currentNoteId_) return;
    if (mode == viewMode_) return;
    viewMode_ = mode;
    emit modeChanged();
    refilter();
}

void GraphPageState::setEgoDepth(int depth) {
    depth = std::clamp(depth, 1, 3);
    if (depth == egoDepth_) return;
    egoDepth_ = depth;
    emit modeChanged();
    if (viewMode_ == GraphViewMode::local) refilter();
}

void GraphPageState::setNotes(GraphNotes notes) {
    notes_ = notes ? std::move(notes) : std::make_shared<const std::vector<GraphNoteInput>>();
    refilter();
}

void GraphPageState::refilter() {
    filtered_ = skerrow::filteredNotes(notes_, viewMode_, currentNoteId_, egoDepth_, links_);
    emit filteredNotesChanged();
    redim();
    rematch(true);
}

void GraphPageState::redim() {
    dimmed_ = skerrow::dimmedNodeIds(*filtered_, selectedTagIds_, tags_);
    emit dimmedChanged();
}

bool GraphPageState::handleNotesSettingsSelected(const QString& id) {
    GraphDisplayOptions o = options_;
    if (id == QLatin1String("label_none")) o.labelMode = LabelMode::none;
    else if (id == QLatin1String("label_important")) o.labelMode = LabelMode::important;
    else if (id == QLatin1String("label_all")) o.labelMode = LabelMode::all;
    else if (id == QLatin1String("threshold_1")) o.labelThreshold = 1;
    else if (id == QLatin1String("threshold_3")) o.labelThreshold = 3;
    else if (id == QLatin1String("threshold_5")) o.labelThreshold = 5;
    else if (id == QLatin1String("color_uniform")) o.colorMode = NodeColorMode::uniform;
    else if (id == QLatin1String("color_by_tag")) o.colorMode = NodeColorMode::byTag;
    else if (id == QLatin1String("color_by_degree")) o.colorMode = NodeColorMode::byDegree;
    else if (id == QLatin1String("color_by_age")) o.colorMode = NodeColorMode::byAge;
    else if (id == QLatin1String("shape_dot")) o.nodeShape = GraphNodeShape::dot;
    else if (id == QLatin1String("shape_pill")) o.nodeShape = GraphNodeShape::pill;
    else if (id == QLatin1String("edge_follow")) o.edgeStyle = GraphEdgeStyle::followShape;
    else if (id == QLatin1String("edge_straight")) o.edgeStyle = GraphEdgeStyle::straight;
    else if (id == QLatin1String("edge_curved")) o.edgeStyle = GraphEdgeStyle::curved;
    else if (id == QLatin1String("edge_bundling")) o.edgeBundling = !o.edgeBundling;
    else return false;
    if (o == options_) return true;
    options_ = o;
    emit optionsChanged();
    return true;
}

void GraphPageState::toggleTag(const QString& key) {
    if (!selectedTagIds_.remove(key)) selectedTagIds_.insert(key);
    emit tagFilterChanged();
    redim();
}

void GraphPageState::clearTags() {
    if (selectedTagIds_.isEmpty()) return;
    selectedTagIds_.clear();
    emit tagFilterChanged();
    redim();
}

void GraphPageState::setHideOrphans(bool on) {
    if (on == hideOrphans_) return;
    hideOrphans_ = on;
    emit tagFilterChanged();
}

void GraphPageState::toggleExpanded(const QString& tagId) {
    if (!expandedTagIds_.remove(tagId)) expandedTagIds_.insert(tagId);
    emit expandedChanged();
}

void GraphPageState::setShowSettingsPanel(bool on) {
    if (on == showSettingsPanel_) return;
    showSettingsPanel_ = on;
    emit settingsPanelChanged();
}

void GraphPageState::hideTip() {
    if (!showTip_) return;
    showTip_ = false;
    emit tipChanged();
}

void GraphPageState::setSearchOpen(bool open) {
    if (open == searchOpen_) return;
    searchOpen_ = open;
    if (!open) {
        searchQuery_.clear();
        searchMatches_.clear();
        matchIndex_ = 0;
        emit searchChanged();
    }
    emit searchOpenChanged();
}

void GraphPageState::performSearch(const QString& text) {
    searchQuery_ = normalizedSearchQuery(text);
    rematch(false);
}

void GraphPageState::rematch(bool keepCurrent) {
    const std::optional<QString> was = keepCurrent ? activeMatch() : std::nullopt;
    searchMatches_ = skerrow::searchMatches(*filtered_, searchQuery_);
    if (searchQuery_.isEmpty()) matchIndex_ = 0;
    else if (searchMatches_.isEmpty()) matchIndex_ = -1;
    else matchIndex_ = was ? std::max<int>(0, int(searchMatches_.indexOf(*was))) : 0;
    emit searchChanged();
}

std::optional<QString> GraphPageState::activeMatch() const {
    if (searchMatches_.isEmpty() || matchIndex_ < 0 || matchIndex_ >= searchMatches_.size()) return std::nullopt;
    return searchMatches_.at(matchIndex_);
}

std::optional<QString> GraphPageState::nextMatch() {
    if (searchMatches_.isEmpty()) return std::nullopt;
    const int n = int(searchMatches_.size());
    matchIndex_ = (matchIndex_ + 1) % n;
    emit searchChanged();
    return activeMatch();
}

std::optional<QString> GraphPageState::prevMatch() {
    if (searchMatches_.isEmpty()) return std::nullopt;
    const int n = int(searchMatches_.size());
    matchIndex_ = (matchIndex_ + n - 1) % n;
    emit searchChanged();
    return activeMatch();
}

}  // namespace skerrow
