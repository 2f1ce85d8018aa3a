#include "services/explorer/tag_tree_builder.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "services/explorer/note_catalog.h"
#include "utils/ordered_map.h"

#include <QSet>
#include <algorithm>

namespace skerrow::explorer {

namespace {

qint64 updatedOf(const Entry& e) { return e->meta.updatedMs.value_or(0); }

// Most nodes hold a few notes: those are sorted in place (stable), without the buffer a
// stable sort takes.
void newestFirst(EntryList& notes) {
    const auto newer = [](const Entry& a, const Entry& b) { return updatedOf(a) > updatedOf(b); };
    if (notes.size() > 16) return std::stable_sort(notes.begin(), notes.end(), newer);
    for (std::size_t i = 1; i < notes.size(); ++i)
        for (std::size_t j = i; j > 0 && newer(notes[j], notes[j - 1]); --j) std::swap(notes[j], notes[j - 1]);
}

int plainCompare(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); }

// One pass over the notes: each note's tree tags, and the notes by tag name (first met first).
struct Grouping {
    std::vector<QStringList> tagsOf;  // by note index
    QHash<const NoteEntry*, int> indexOf;
    OrderedMap<std::vector<int>> byName;
    bool any = false;
};

Grouping group(const EntryList& notes, const QString& untagged, const TagNames& names) {
    Grouping g;
    g.tagsOf.reserve(notes.size());
    g.indexOf.reserve(qsizetype(notes.size()));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        QStringList tags = treeTagsOf(*notes[i], names);
        g.indexOf.insert(notes[i].get(), int(i));
        if (tags.isEmpty()) {
            g.byName[untagged].push_back(int(i));
        } else {
            bool repeated = false;
            for (qsizetype k = 1; k < tags.size() && !repeated; ++k) repeated = tags.indexOf(tags.at(k)) < k;
            if (repeated) {
                QStringList once;
                for (const QString& t : tags)
                    if (!once.contains(t)) once << t;
                tags = once;
            }
            for (const QString& t : tags) g.byName[t].push_back(int(i));
        }
        g.tagsOf.push_back(std::move(tags));
        g.any = true;
    }
    return g;
}

class GraphBuilder {
public:
    GraphBuilder(const EntryList& notes, const TagGraph& graph, const QString& sortMode, const TagNames& names)
        : notes_(notes), graph_(graph), sortMode_(sortMode), untagged_(untaggedLabel()), g_(group(notes, untagged_, names)),
          stamp_(notes.size(), 0) {
        for (const auto& [name, list] : g_.byName) counts_.insert(name, int(list.size()));
        for (const TagNode& n : graph_.nodes()) {
            if (!firstLiveByName_.contains(n.name)) firstLiveByName_.insert(n.name, n.tagId);
        }
        for (const TagNode& n : graph_.allNodes()) allIds_.insert(n.tagId);
    }

    TagTree build() {
        TagTree tree;
        tree.empty = !g_.any;
        if (tree.empty) return tree;
        std::vector<std::pair<QString, QString>> roots;
        for (const QString& id : graph_.getRoots())
            if (const TagNode* n = graph_.node(id)) roots.emplace_back(id, n->name);
        sortEntries(roots);
        for (const auto& [name, list] : g_.byName) {
            if (name == untagged_ || firstLiveByName_.contains(name) || allIds_.contains(name)) continue;
            roots.emplace_back(name, name);
        }
        if (g_.byName.contains(untagged_)) {
            TagTreeNode u = node(untagged_, untagged_, 0, {}, &tree);
            u.untagged = true;
            tree.roots.push_back(std::move(u));
        }
        for (const auto& [id, name] : roots) tree.roots.push_back(node(id, name, 0, {}, &tree));
        return tree;
    }

private:
    void sortEntries(std::vector<std::pair<QString, QString>>& entries) const {
        std::stable_sort(entries.begin(), entries.end(), [this](const auto& a, const auto& b) {
            return compareTagEntries(a.first, a.second, b.first, b.second, graph_, counts_, sortMode_) < 0;
        });
    }

    EntryList notesOf(const QString& name) const {
        EntryList out;
        if (const std::vector<int>* list = g_.byName.find(name))
            for (int i : *list) out.push_back(notes_[std::size_t(i)]);
        return out;
    }

    TagTreeNode node(const QString& id, const QString& name, int depth, QSet<QString> onPath, TagTree* tree) {
        TagTreeNode n;
        n.key = QStringLiteral("taggraph:") + id;
        n.tagId = id;
        n.name = name;
        n.depth = depth;
        tree->keys.emplace_back(n.key, depth);
        tree->maxDepth = std::max(tree->maxDepth, depth);
        onPath.insert(id);
        const TagNode* tag = graph_.node(id);
        if (tag) n.extraParents = std::max(0, int(tag->parents.size()) - 1);

        QSet<QString> descendantNames;
        if (tag)
            for (const QString& d : graph_.getEffectiveDescendants(id))
                if (const TagNode* dn = graph_.node(d)) descendantNames.insert(dn->name);
        if (const std::vector<int>* list = g_.byName.find(name)) {
            for (int i : *list) {
                bool below = false;
                for (const QString& t : g_.tagsOf[std::size_t(i)])
                    if (descendantNames.contains(t)) {
                        below = true;
                        break;
                    }
                if (!below) n.notes.push_back(notes_[std::size_t(i)]);
            }
        }
        newestFirst(n.notes);
        n.directCount = int(n.notes.size());
        n.subtreeCount = subtreeCount(name, descendantNames);

        if (tag) {
            std::vector<std::pair<QString, QString>> children;
            for (const QString& c : graph_.getEffectiveChildren(id))
                if (const TagNode* cn = graph_.node(c); cn && !onPath.contains(c)) children.emplace_back(c, cn->name);
            sortEntries(children);
            for (const auto& [cid, cname] : children) n.children.push_back(node(cid, cname, depth + 1, onPath, tree));
        }
        return n;
    }

    int subtreeCount(const QString& name, const QSet<QString>& descendantNames) {
        const std::vector<int>* own = g_.byName.find(name);
        if (!firstLiveByName_.contains(name)) return own ? int(own->size()) : 0;
        ++round_;
        int count = 0;
        auto add = [&](const std::vector<int>* list) {
            if (!list) return;
            for (int i : *list)
                if (stamp_[std::size_t(i)] != round_) {
                    stamp_[std::size_t(i)] = round_;
                    ++count;
                }
        };
        add(own);
        for (const QString& d : descendantNames) add(g_.byName.find(d));
        return count;
    }

    const EntryList& notes_;
    const TagGraph& graph_;
    QString sortMode_;
    QString untagged_;
    Grouping g_;
    QHash<QString, int> counts_;
    QHash<QString, QString> firstLiveByName_;
    QSet<QString> allIds_;
    std::vector<int> stamp_;
    int round_ = 0;
};

}  // namespace

QString untaggedLabel() { return localized(QStringLiteral("(Untagged)"), QStringLiteral("(未分类)")); }

QStringList treeTagsOf(const NoteEntry& note, const TagNames& names) {
    const QStringList tags = entryTags(note, names);
    // Most notes' tags need nothing dropped or trimmed: the list is then handed on as it is.
    const auto clean = [](const QString& t) {
        return !t.isEmpty() && !t.front().isSpace() && !t.back().isSpace() && !isDateFilterLabel(t);
    };
    if (std::all_of(tags.begin(), tags.end(), clean)) return tags;
    QStringList out;
    out.reserve(tags.size());
    for (const QString& t : tags) {
        if (isDateFilterLabel(t)) continue;
        QString name = t.trimmed();
        if (!name.isEmpty()) out << std::move(name);
    }
    return out;
}

QString pathKey(const QStringList& parts) {
    QStringList clean;
    clean.reserve(parts.size());
    for (const QString& p : parts) {
        QString c = p;
        c.replace(kPathSeparator, QLatin1Char('/'));
        clean << c;
    }
    return clean.join(kPathSeparator);
}

bool pathInside(const QString& key, const QString& ancestorKey) {
    return key == ancestorKey ||
           (key.size() > ancestorKey.size() && key.startsWith(ancestorKey) && key.at(ancestorKey.size()) == kPathSeparator);
}

QString TagTreeNode::badge(bool graphMode) const {
    if (subtreeCount <= 0) return {};
    if (!graphMode) return QString::number(subtreeCount);
    if (directCount == subtreeCount) return QString::number(directCount);
    return QStringLiteral("%1/%2").arg(directCount).arg(subtreeCount);
}

int compareTagEntries(const QString& idA, const QString& nameA, const QString& idB, const QString& nameB,
                      const TagGraph& graph, const QHash<QString, int>& noteCountByName, const QString& sortMode) {
    const TagNode* a = graph.node(idA);
    const TagNode* b = graph.node(idB);
    if (!a || !b) return plainCompare(nameA, nameB);
    qint64 first = 0;
    if (sortMode == QLatin1String("usage")) first = qint64(noteCountByName.value(nameB)) - noteCountByName.value(nameA);
    else if (sortMode == QLatin1String("created")) first = a->createdAt.value_or(0) - b->createdAt.value_or(0);
    else if (sortMode == QLatin1String("custom")) first = a->sortOrder.value_or(999999) - b->sortOrder.value_or(999999);
    if (first != 0) return first < 0 ? -1 : 1;
    return plainCompare(nameA, nameB);
}

TagTree buildTagGraphTree(const EntryList& notes, const TagGraph& graph, const QString& sortMode, const TagNames& names) {
    return GraphBuilder(notes, graph, sortMode, names).build();
}

namespace {

// The path tree's one pass: every prefix of a note's path once, found by its parent and its
// part (with U+0001 made "/", as in its key, so parts that differ only there are one node),
// with its node key built once, the number of notes inside it, the notes of exactly that path
// and its children.
class PathTreeBuilder {
public:
    PathTreeBuilder(const EntryList& notes, const TagNames& names) : notes_(notes), names_(names), untagged_(untaggedLabel()) {}

    TagTree build() {
        TagTree tree;
        tree.empty = notes_.empty();
        if (tree.empty) return tree;
        index_.reserve(qsizetype(notes_.size()));
        std::vector<int> roots;
        for (const Entry& e : notes_) {
            QStringList parts = treeTagsOf(*e, names_);
            if (parts.isEmpty()) parts = {untagged_};
            int parent = -1;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const QString& part = parts.at(i);
                QString replaced;
                if (part.contains(kPathSeparator)) replaced = QString(part).replace(kPathSeparator, QLatin1Char('/'));
                const QString& clean = replaced.isNull() ? part : replaced;
                int at = find(parent, clean);
                if (at < 0) {
                    at = int(all_.size());
                    const QString& above = parent < 0 ? kPrefix : all_[std::size_t(parent)].key;
                    QString key(above.size() + (parent >= 0 ? 1 : 0) + clean.size(), Qt::Uninitialized);
                    QChar* out = key.data();
                    out = std::copy(above.cbegin(), above.cend(), out);
                    if (parent >= 0) *out++ = kPathSeparator;
                    std::copy(clean.cbegin(), clean.cend(), out);
                    tree.maxDepth = std::max(tree.maxDepth, int(i));
                    all_.push_back({std::move(key), part, clean, int(i), 0, {}, {}, false});
                    add(parent, at, roots);
                }
                Prefix& p = all_[std::size_t(at)];
                ++p.below;
                if (i + 1 == parts.size()) p.own.push_back(e);
                parent = at;
            }
        }
        // The level menu's keys in the order first met, which is the order the prefixes were made.
        tree.keys.reserve(all_.size());
        for (const Prefix& p : all_) tree.keys.emplace_back(p.key, p.depth);
        byName(roots);
        tree.roots.reserve(roots.size());
        for (int r : roots) tree.roots.push_back(node(r, 0));
        return tree;
    }

private:
    inline static const QString kPrefix = QStringLiteral("tagtree:");

    // The part is seen in the prefix's own name, which lives as long as the builder.
    struct Step {
        int parent;
        QStringView part;
        friend bool operator==(const Step& a, const Step& b) { return a.parent == b.parent && a.part == b.part; }
        friend size_t qHash(const Step& s, size_t seed = 0) { return qHashMulti(seed, s.parent, s.part); }
    };
    struct Prefix {
        QString key;  // the node key
        QString name;
        QString clean;  // the name as in the key
        int depth = 0;
        int below = 0;
        EntryList own;
        std::vector<int> children;
        bool hashed = false;  // its children are found through the index
    };
    // Up to this many children are looked through one by one; more go into the index.
    static constexpr std::size_t kScanned = 8;

    int find(int parent, const QString& clean) const {
        if (parent >= 0 && !all_[std::size_t(parent)].hashed) {
            for (int c : all_[std::size_t(parent)].children)
                if (all_[std::size_t(c)].clean == clean) return c;
            return -1;
        }
        return index_.value(Step{parent, clean}, -1);
    }

    void add(int parent, int at, std::vector<int>& roots) {
        if (parent < 0) {
            roots.push_back(at);
            index_.insert(Step{parent, all_[std::size_t(at)].clean}, at);
            return;
        }
        Prefix& p = all_[std::size_t(parent)];
        p.children.push_back(at);
        if (p.hashed) {
            index_.insert(Step{parent, all_[std::size_t(at)].clean}, at);
        } else if (p.children.size() > kScanned) {
            p.hashed = true;
            for (int c : p.children) index_.insert(Step{parent, all_[std::size_t(c)].clean}, c);
        }
    }

    void byName(std::vector<int>& list) const {
        std::sort(list.begin(), list.end(),
                  [this](int a, int b) { return plainCompare(all_[std::size_t(a)].name, all_[std::size_t(b)].name) < 0; });
    }

    TagTreeNode node(int at, int depth) {
        Prefix& p = all_[std::size_t(at)];
        TagTreeNode n;
        n.key = std::move(p.key);
        n.name = std::move(p.name);
        n.depth = depth;
        n.untagged = depth == 0 && n.name == untagged_;
        n.notes = std::move(p.own);
        newestFirst(n.notes);
        n.directCount = int(n.notes.size());
        n.subtreeCount = p.below;
        std::vector<int> children = std::move(p.children);
        byName(children);
        n.children.reserve(children.size());
        for (int c : children) n.children.push_back(node(c, depth + 1));
        return n;
    }

    const EntryList& notes_;
    const TagNames& names_;
    const QString untagged_;
    std::vector<Prefix> all_;
    QHash<Step, int> index_;
};

}  // namespace

TagTree buildTagPathTree(const EntryList& notes, const TagNames& names) { return PathTreeBuilder(notes, names).build(); }

std::vector<LevelMenuItem> levelMenu(int maxDepth) {
    std::vector<LevelMenuItem> items;
    items.push_back({0, localized(QStringLiteral("Collapse All"), QStringLiteral("折叠全部"))});
    const int n = std::clamp(maxDepth + 1, 1, 5);
    for (int k = 1; k <= n; ++k)
        items.push_back({k, localizedCount(k, QStringLiteral("Expand %1 level"), QStringLiteral("Expand %1 levels"),
                                           QStringLiteral("展开 %1 层"))
                                .arg(k)});
    if (maxDepth > 4) items.push_back({999, localized(QStringLiteral("Expand All"), QStringLiteral("展开全部"))});
    return items;
}

void applyLevel(std::map<QString, bool>& expanded, const std::vector<std::pair<QString, int>>& keys, int value) {
    for (const auto& [key, depth] : keys) expanded[key] = value == 999 ? true : value == 0 ? false : depth < value;
}

}  // namespace skerrow::explorer
