#include "services/notes/note_resolver.h"

namespace skerrow {

QString NoteResolver::lookupKey(const QString& text) { return text.toLower().trimmed(); }

std::int32_t NoteResolver::find(const QString& noteId) const {
    return byId_.find(digest(noteId), [&](std::int32_t pos) { return idOf(*notes_[std::size_t(pos)].entry) == noteId; });
}

std::int32_t NoteResolver::findTitle(const QString& key) const {
    return byTitle_.find(digest(key),
                         [&](std::int32_t pos) { return lookupKey(notes_[std::size_t(pos)].title) == key; });
}

void NoteResolver::enter(std::int32_t pos) {
    const Note& note = notes_[std::size_t(pos)];
    const QString titleKey = lookupKey(note.title);
    if (!titleKey.isEmpty())
        byTitle_.assign(digest(titleKey),
                        [&](std::int32_t p) { return lookupKey(notes_[std::size_t(p)].title) == titleKey; }, pos);
    const QString id = idOf(*note.entry);
    for (const QString& alias : note.entry->meta.aliases) {
        const QString key = lookupKey(alias);
        if (!key.isEmpty() && key != titleKey) {
            aliases_.insert(key, id);
            aliasKeysOf_[id] << key;
        }
    }
}

void NoteResolver::rebuild(const std::vector<std::shared_ptr<NoteEntry>>& entries) {
    notes_.clear();
    notes_.shrink_to_fit();
    byId_.clear();
    byTitle_.clear();
    aliases_.clear();
    aliasKeysOf_.clear();
    notes_.reserve(entries.size());
    byId_.reserve(entries.size());
    byTitle_.reserve(entries.size());
    for (const auto& entry : entries) {
        // A second entry of one id takes the id; the first one's keys go on naming it.
        const QString id = idOf(*entry);
        const auto pos = std::int32_t(notes_.size());
        notes_.push_back(Note{entry, entry->meta.title});
        byId_.assign(digest(id), [&](std::int32_t p) { return idOf(*notes_[std::size_t(p)].entry) == id; }, pos);
        enter(pos);
    }
    notify();
}

std::optional<QString> NoteResolver::resolveToId(const QString& text) const {
    const QString key = lookupKey(text);
    if (key.isEmpty()) return std::nullopt;
    if (const std::int32_t pos = findTitle(key); pos >= 0) return idOf(*notes_[std::size_t(pos)].entry);
    if (auto it = aliases_.constFind(key); it != aliases_.constEnd()) return *it;
    return std::nullopt;
}

bool NoteResolver::holdsKey(const QString& key) const {
    return !key.isEmpty() && (findTitle(key) >= 0 || aliases_.contains(key));
}

std::shared_ptr<NoteEntry> NoteResolver::entry(const QString& noteId) const {
    const std::int32_t pos = find(noteId);
    return pos < 0 ? nullptr : notes_[std::size_t(pos)].entry;
}

void NoteResolver::updateNote(std::shared_ptr<NoteEntry> entry, const QString& noteId) {
    std::int32_t pos = find(noteId);
    // Only the keys this note was entered under can name it; one another note took since stays.
    for (const QString& key : aliasKeysOf_.take(noteId)) {
        auto it = aliases_.find(key);
        if (it != aliases_.end() && *it == noteId) aliases_.erase(it);
    }
    if (pos >= 0) {
        Note& note = notes_[std::size_t(pos)];
        if (const QString titleKey = lookupKey(note.title); !titleKey.isEmpty()) {
            if (findTitle(titleKey) == pos) byTitle_.erase(digest(titleKey), pos);
            auto it = aliases_.find(titleKey);
            if (it != aliases_.end() && *it == noteId) aliases_.erase(it);
        }
        note.entry = std::move(entry);
        note.title = note.entry->meta.title;
    } else {
        pos = std::int32_t(notes_.size());
        const QString title = entry->meta.title;
        notes_.push_back(Note{std::move(entry), title});
        byId_.assign(digest(noteId), [&](std::int32_t p) { return idOf(*notes_[std::size_t(p)].entry) == noteId; }, pos);
    }
    enter(pos);
    notify();
}

bool NoteResolver::handleTitleChange(const QString& noteId, const QString& oldTitle, const QString& newTitle) {
    if (oldTitle.trimmed() == newTitle.trimmed()) return false;
    const std::int32_t pos = find(noteId);
    if (pos < 0) return false;
    std::shared_ptr<NoteEntry> entry = notes_[std::size_t(pos)].entry;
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
