#include "ui/editor_pane/known_titles.h"

#include <QHash>
#include <utility>

namespace skerrow {

namespace {

// The set and what it was built from: a 64-bit digest of each entry's title (the titles
// themselves were 24 bytes a note, 2.4 MB at 100,000 notes), and the aliases of those that have
// any, which few notes carry. A changed title is told by its digest; two titles of one digest
// would only keep a link to a missing note from being drawn faint.
struct TitleSetBuild {
    rich::TitleDigests lowered;
    std::vector<quint64> titles;
    std::vector<std::pair<quint32, QString>> aliases;  // (entry's position, alias), in order
};

quint64 titleDigest(const QString& title) { return quint64(qHash(QStringView(title), size_t(0))); }

bool same(const QString& now, const QString& then) {
    return (now.constData() == then.constData() && now.size() == then.size()) || now == then;
}

bool unchanged(const TitleSetBuild& b, const std::vector<std::shared_ptr<NoteEntry>>& notes) {
    if (b.titles.size() != notes.size()) return false;
    std::size_t a = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEntry& n = *notes[i];
        if (titleDigest(n.meta.title) != b.titles[i]) return false;
        for (const QString& alias : n.meta.aliases) {
            if (a == b.aliases.size() || b.aliases[a].first != i || !same(alias, b.aliases[a].second)) return false;
            ++a;
        }
    }
    return a == b.aliases.size();
}

std::shared_ptr<TitleSetBuild> build(const std::vector<std::shared_ptr<NoteEntry>>& notes) {
    auto b = std::make_shared<TitleSetBuild>();
    b->titles.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEntry& n = *notes[i];
        b->titles.push_back(titleDigest(n.meta.title));
        b->lowered.insert(n.meta.title.toLower());
        for (const QString& alias : n.meta.aliases) {
            b->aliases.emplace_back(quint32(i), alias);
            b->lowered.insert(alias.toLower());
        }
    }
    b->lowered.seal();
    b->titles.shrink_to_fit();
    b->aliases.shrink_to_fit();
    return b;
}

}  // namespace

std::shared_ptr<const rich::TitleDigests> knownNoteTitles(const std::vector<std::shared_ptr<NoteEntry>>& notes) {
    // One per vault (two windows may show two vaults), held by the tabs alone: the last tab
    // closed frees it. Asked on the UI thread only.
    static QHash<QString, std::weak_ptr<TitleSetBuild>> sets;
    for (auto it = sets.begin(); it != sets.end();) it = it->expired() ? sets.erase(it) : std::next(it);
    QString vault;
    for (const std::shared_ptr<NoteEntry>& n : notes) {
        if (n->isVaultNote()) {
            vault = n->vaultDir();
            break;
        }
    }
    std::shared_ptr<TitleSetBuild> b = sets.value(vault).lock();
    if (!b || !unchanged(*b, notes)) {
        b = build(notes);
        sets.insert(vault, b);
    }
    return std::shared_ptr<const rich::TitleDigests>(b, &b->lowered);
}

}  // namespace skerrow
