#pragma once

// Turns a note's title or alias, as typed in a wiki link or an embed, into the
// note's id. Lookup keys are the text lower-cased (locale-independent) and
// trimmed; a title always wins over another note's alias. Renaming keeps the
// old title as an alias, so links written with it go on resolving.

#include "models/note_model.h"
#include "utils/digest_table.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

class NoteResolver {
public:
    using Listener = std::function<void()>;

    NoteResolver() = default;

    // Empties the tables and refills them from the list, each note under its id; a later entry
    // takes a key from an earlier one.
    void rebuild(const std::vector<std::shared_ptr<NoteEntry>>& entries);
    std::optional<QString> resolveToId(const QString& text) const;
    // Re-enters one note, taking its keys from any other note that held them.
    void updateNote(std::shared_ptr<NoteEntry> entry, const QString& noteId);
    // Keeps the old title as an alias and sets the new one (in memory only). False when the
    // titles are equal after trimming or the note is unknown.
    bool handleTitleChange(const QString& noteId, const QString& oldTitle, const QString& newTitle);

    std::shared_ptr<NoteEntry> entry(const QString& noteId) const;
    // Whether the key (as lookupKey gives it) names a note by its title or an alias.
    bool holdsKey(const QString& key) const;
    // The aliases' table (few notes have aliases).
    const QHash<QString, QString>& aliasIndex() const { return aliases_; }

    int addListener(Listener listener);
    void removeListener(int id);

    static QString lookupKey(const QString& text);

private:
    // A note and the title it was entered under: its title key is that title's lookupKey, so no
    // key is held apart (the lower-cased titles were 8 MB at 100,000 notes); the title shares the
    // entry's string until the entry's changes. Its id is the entry's own (a copy held here was
    // 2.4 MB at 100,000 notes).
    struct Note {
        std::shared_ptr<NoteEntry> entry;
        QString title;
    };
    static QString idOf(const NoteEntry& entry) {
        return entry.isVaultNote() ? entry.noteId().toString() : entry.id();
    }
    static quint32 digest(const QString& text) { return DigestTable::digest(text); }
    std::int32_t find(const QString& noteId) const;
    std::int32_t findTitle(const QString& key) const;
    void enter(std::int32_t pos);
    void notify();

    std::vector<Note> notes_;
    DigestTable byId_;
    DigestTable byTitle_;
    QHash<QString, QString> aliases_;
    // The alias keys, only for a note with some (a list a note was a few MB at 50,000 notes).
    QHash<QString, QStringList> aliasKeysOf_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};


}  // namespace skerrow
