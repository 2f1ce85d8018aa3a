#pragma once

// Turns a note's title or alias, as typed in a wiki link or an embed, into the
// note's id. Lookup keys are the text lower-cased (locale-independent) and
// trimmed; a title always wins over another note's alias. Renaming keeps the
// old title as an alias, so links written with it go on resolving.

#include "models/note_model.h"

#include <QHash>
#include <QString>
#include <QStringList>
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

    std::shared_ptr<NoteEntry> entry(const QString& noteId) const { return notes_.value(noteId).entry; }
    // Direct reads of the tables (the derived index resolves link targets through them).
    const QHash<QString, QString>& titleIndex() const { return titles_; }
    const QHash<QString, QString>& aliasIndex() const { return aliases_; }

    int addListener(Listener listener);
    void removeListener(int id);

    static QString lookupKey(const QString& text);

private:
    void enter(const std::shared_ptr<NoteEntry>& entry, const QString& noteId);
    void notify();

    // Each note with the key its title was entered under, so that re-entering one note does not
    // walk the tables (one table for both: a second one keyed by id was a few MB at 50,000 notes).
    struct Entered {
        std::shared_ptr<NoteEntry> entry;
        QString titleKey;
    };
    QHash<QString, Entered> notes_;
    QHash<QString, QString> titles_;
    QHash<QString, QString> aliases_;
    // The alias keys, only for a note with some (a list a note was a few MB at 50,000 notes).
    QHash<QString, QStringList> aliasKeysOf_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};


}  // namespace skerrow
