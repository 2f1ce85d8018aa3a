#include "ui/editor_pane/known_titles.h"

#include "services/notes/note_resolver.h"

#include <QHash>
#include <utility>

namespace skerrow {

namespace {

// The set and what it was built from: each entry's title, and the aliases of those that have
// any. Holding the texts keeps them alive, so an entry still holding the same string (same
// characters at the same address) is unchanged without a comparison of its characters.
struct TitleSetBuild {
    QSet<QString> lowered;
    std::vector<QString> titles;
    std::vector<std::pair<quint32, QString>> aliases;  // (entry's position, alias), in order
};

bool same(const QString& now, const QString& then) {
    return (now.constData() == then.constData() && now.size() == then.size()) || now == then;
}

bool unchanged(const TitleSetBuild& b, const std::vector<std::shared_ptr<NoteEntry>>& notes) {
    if (b.titles.size() != notes.size()) return false;
    std::size_t a = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEntry& n = *notes[i];
        if (!same(n.meta.title, b.titles[i])) return false;
        for (const QString& alias : n.meta.aliases) {
            if (a == b.aliases.size() || b.aliases[a].first != i || !same(alias, b.aliases[a].second)) return false;
            ++a;
        }
    }
    return a == b.aliases.size();
}

// The text lower-cased; the resolver's own string when it has that key (the two tables hold the
// same texts, some 8 MB at 100,000 notes).
QString lowered(const QString& text, const NoteResolver* keys) {
    QString lower = text.toLower();
    if (!keys) return lower;
    if (auto it = keys->titleIndex().constFind(lower); it != keys->titleIndex().constEnd()) return it.key();
    if (auto it = keys->aliasIndex().constFind(lower); it != keys->aliasIndex().constEnd()) return it.key();
    return lower;
}

std::shared_ptr<TitleSetBuild> build(const std::vector<std::shared_ptr<NoteEntry>>& notes, const NoteResolver* keys) {
    auto b = std::make_shared<TitleSetBuild>();
    b->titles.reserve(notes.size());
    b->lowered.reserve(qsizetype(notes.size()));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEntry& n = *notes[i];
        b->titles.push_back(n.meta.title);
        b->lowered.insert(lowered(n.meta.title, keys));
        for (const QString& alias : n.meta.aliases) {
            b->aliases.emplace_back(quint32(i), alias);
            b->lowered.insert(lowered(alias, keys));
        }
    }
    b->titles.shrink_to_fit();
    b->aliases.shrink_to_fit();
    return b;
}

}  // namespace

std::shared_ptr<const QSet<QString>> knownNoteTitles(const std::vector<std::shared_ptr<NoteEntry>>& notes,
                                                     const NoteResolver* keys) {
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
        b = build(notes, keys);
        sets.insert(vault, b);
    }
    return std::shared_ptr<const QSet<QString>>(b, &b->lowered);
}

}  // namespace skerrow
