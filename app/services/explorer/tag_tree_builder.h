#pragma once

// The tag tree of the note list, built afresh from the shown notes: in tag-graph mode the
// vault's tags under their effective parents with the notes under the tags they carry (a note
// carrying a tag and one of its descendants only under the descendant); in tag-path mode each
// note's ordered tags read as a path, the note under the node of its whole path. Counts,
// order, node keys and the level menu come with it. Pure: nothing here reads the vault.

#include "services/explorer/filter_pipeline.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace skerrow {
class TagGraph;
}

namespace skerrow::explorer {

// Joins the parts of a tag path ("Work" U+0001 "Plans").
inline constexpr QChar kPathSeparator = QChar(0x0001);

// "(Untagged)" in the current language.
QString untaggedLabel();
// A note's tags as the tree reads them: stored order, date-filter labels dropped, trimmed,
// empty names dropped; named by names (the listed vault's tags).
QStringList treeTagsOf(const NoteEntry& note, const TagNames& names);
// The key of a path: its parts (each with U+0001 replaced by "/") joined with U+0001.
QString pathKey(const QStringList& parts);
// A path is inside another when its key equals it or goes on below it.
bool pathInside(const QString& key, const QString& ancestorKey);

struct TagTreeNode {
    QString key;        // "taggraph:<id>" or "tagtree:<path key>"
    QString tagId;      // graph mode: the tag's id (the name for tags the graph lacks)
    QString name;       // the row's text: the tag name or the path's last part
    QStringList path;   // path mode
    int depth = 0;
    bool untagged = false;
    int directCount = 0;   // the node's own notes
    int subtreeCount = 0;  // distinct notes of the node and everything below it
    int extraParents = 0;  // graph mode: manual parents beyond the one it is shown under
    EntryList notes;       // newest first
    std::vector<TagTreeNode> children;
    bool hasContent() const { return !notes.empty() || !children.empty(); }
    // The badge: "3", "3/12" (graph mode when the counts differ), empty when nothing below.
    QString badge(bool graphMode) const;
};

struct TagTree {
    std::vector<TagTreeNode> roots;
    // Every node's key with its depth, for the level menu.
    std::vector<std::pair<QString, int>> keys;
    int maxDepth = 0;
    bool empty = true;  // no notes at all: the view says "No tagged notes"
};

// Orders two tags of the graph ("name", "usage", "created", "custom"; names break ties).
int compareTagEntries(const QString& idA, const QString& nameA, const QString& idB, const QString& nameB,
                      const TagGraph& graph, const QHash<QString, int>& noteCountByName, const QString& sortMode);

TagTree buildTagGraphTree(const EntryList& notes, const TagGraph& graph, const QString& sortMode, const TagNames& names);
TagTree buildTagPathTree(const EntryList& notes, const TagNames& names);

struct LevelMenuItem {
    int value;  // 0 collapse all, k expand k levels, 999 expand all
    QString label;
};
// Collapse All, Expand 1..n levels (n = max depth + 1, within 1..5), Expand All past depth 4.
std::vector<LevelMenuItem> levelMenu(int maxDepth);
// Opens or closes every collected key for the menu's value; other keys stay as they are.
void applyLevel(std::map<QString, bool>& expanded, const std::vector<std::pair<QString, int>>& keys, int value);

}  // namespace skerrow::explorer
