#include "services/notes/note_resolver.h"

namespace skerrow {

QString NoteResolver::lookupKey(const QString& text) { return text.toLower().trimmed(); }

void NoteResolver::enter(const std::shared_ptr<NoteEntry>& entry, const QString& noteId) {
    const QString titleKey = lookupKey(entry->meta.title);
    notes_.insert(noteId, Entered{entry, titleKey});
    if (!titleKey.isEmpty()) titles_.insert(titleKey, noteId);
    for (const QString& alias : entry->meta.aliases) {
        const QString key = lookupKey(alias);
        if (!key.isEmpty() && key != titleKey) {
            aliases_.insert(key, noteId);
            aliasKeysOf_[noteId] << key;
        }
    }
}

void NoteResolver::rebuild(const std::vector<std::shared_ptr<NoteEntry>>& entries) {
    notes_.clear();
    titles_.clear();
    aliases_.clear();
    aliasKeysOf_.clear();
    notes_.reserve(qsizetype(entries.size()));
    titles_.reserve(qsizetype(entries.size()));
    for (const auto& entry : entries) enter(entry, entry->isVaultNote() ? entry->noteId().toString() : entry->id());
    notify();
}

std::optional<QString> NoteResolver::resolveToId(const QString& text) const {
    const QString key = lookupKey(text);
    if (key.isEmpty()) return std::nullopt;
    if (auto it = titles_.constFind(key); it != titles_.constEnd()) return *it;
    if (auto it = aliases_.constFind(key); it != aliases_.constEnd()) return *it;
    return std::nullopt;
}

void NoteResolver::updateNote(std::shared_ptr<NoteEntry> entry, const QString& noteId) {
    // Only the keys this note was entered under can name it; one another note took since stays.
    QStringList keys = aliasKeysOf_.take(noteId);
    if (const QString titleKey = notes_.take(noteId).titleKey; !titleKey.isEmpty()) keys.prepend(titleKey);
    for (const QString& key : keys) {
        for (auto* table : {&titles_, &aliases_}) {
            auto it = table->find(key);
            if (it != table->end() && *it == noteId) table->erase(it);
        }
    }
    enter(entry, noteId);
    notify();
}

bool NoteResolver::handleTitleChange(const QString& noteId, const QString& oldTitle, const QString& newTitle) {
    if (oldTitle.trimmed() == newTitle.trimmed()) return false;
    auto it = notes_.constFind(noteId);
    if (it == notes_.constEnd()) return false;
    std::shared_ptr<NoteEntry> entry = it->entry;
    // The new title first, so that the alias test compares with it whether or not the
    // caller has set it already (a change of letter case only adds no alias).
    entry->meta.title = newTitle;
    if (!oldTitle.trimmed().isEmpty()) entry->meta.addAlias(oldTitle);
    updateNote(entry, noteId);
    return true;
}

int NoteResolver::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void NoteResolver::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void NoteResolver::notify() {
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener();
}

}  // namespace skerrow
