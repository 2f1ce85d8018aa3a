#pragma once

// The one door of the AI side (the agent's actions, the chat, the Agent API) to the open vault:
// the organizer's reads and writes, and beside them note creation and trash, note text, tag
// assignments, reminders and search by meaning. The vault session gives the real one
// (services/session/knowledge_vault_session); every write it makes goes through the note
// catalogue, so it is announced like an editor's save. It sits below the agent's actions and the
// AI side, which both take it.

#include "core/derived/derived_entries.h"
#include "core/derived/search_index_builder.h"
#include "core/vault/agent_api_notes.h"
#include "core/vault/knowledge_vault.h"
#include "markdown/markdown_reader.h"
#include "models/related_note.h"
#include "models/reminder_model.h"
#include "models/tag_recommendation.h"

#include <QList>
#include <functional>
#include <utility>

namespace skerrow {

class DerivedService;

// A note the AI side asks for; the Markdown is read in the dialect outside clients write.
struct AiNewNote {
    QString title;
    std::optional<QString> markdown;
    QStringList tagNames;
};

// A note found close to a text: its id and the similarity (0 to 1).
using AiMeaningHit = std::pair<QString, double>;

// A note as the chat lists it: the start of its plain text, none when it is locked (under a
// password of its own, entered or not).
struct AiNoteDigest {
    QString id;
    QString title;
    QString excerpt;
    bool locked = false;
};

// A note's reminder not fired yet.
struct AiNoteReminder {
    QString noteId;
    QString title;
    qint64 atMs = 0;
};

class AiVault : public knowledge::KnowledgeVault {
public:
    // ---- notes ----
    // Whether the note is under a password of its own; true while no vault is open, so that
    // nothing of a vault gone is answered.
    virtual bool hasOwnPassword(const QString& noteId) const = 0;
    // The note's stored "updated" time; nothing when it is unknown or in the trash.
    virtual std::optional<qint64> noteUpdatedAt(const QString& noteId) const = 0;
    // A new note through the note catalogue: its id.
    virtual QCoro::Task<QString> createNote(AiNewNote note) = 0;
    // Into the trash, restorable; NotFound for a note the vault does not list.
    virtual QCoro::Task<void> trashNote(QString noteId) = 0;
    // The note's plain text; nothing for a note the vault does not list, StateError
    // (notePasswordRequired) for one locked (under its own password, not entered this session).
    virtual QCoro::Task<std::optional<QString>> noteText(QString noteId) = 0;
    // The note's tag assignments (the stored objects, in order) handed to edit; when it says it
    // changed them the document is written back. The static tag ids afterwards. NotFound for a
    // note the vault does not list, StateError (notePasswordRequired) for one locked.
    using TagEdit = std::function<bool(json::Array& assignments)>;
    virtual QCoro::Task<QStringList> editNoteTags(QString noteId, TagEdit edit) = 0;

    // ---- documents and decorations ----
    // The note's primary document; nothing for a note the vault does not list or one without a
    // document, StateError (notePasswordRequired) for one locked.
    virtual QCoro::Task<std::optional<json::Object>> noteDocument(QString noteId) = 0;
    // The note's stored decorations ("meta"."decorations" as stored) handed to edit, which gives
    // back the list to write (nothing: leave the note as it is). The list as written, or as read;
    // nothing for a note the vault does not list or one without a document. StateError
    // (notePasswordRequired) for one locked.
    using DecorationEdit = std::function<QCoro::Task<std::optional<json::Array>>(json::Array decorations)>;
    virtual QCoro::Task<std::optional<json::Array>> editNoteDecorations(QString noteId, DecorationEdit edit) = 0;

    // ---- reminders ----
    // The reminder store is bound to the open vault.
    virtual bool remindersReady() const = 0;
    virtual QList<StandaloneReminder> reminders() const = 0;
    virtual std::optional<StandaloneReminder> reminder(const QString& id) const = 0;
    // Each write re-arms the vault's reminder timer and rebuilds its notification schedule.
    virtual QCoro::Task<void> createReminder(StandaloneReminder reminder) = 0;
    virtual QCoro::Task<void> updateReminder(StandaloneReminder reminder) = 0;
    virtual QCoro::Task<void> removeReminder(QString id) = 0;

    // ---- search by meaning ----
    // At most limit notes close to the note by their stored embeddings, best first, the note
    // itself left out; nothing while no embedding index can answer.
    virtual QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedNotes(QString noteId, int limit) = 0;
    // At most limit notes whose meaning is close to the text (floor or more), best first;
    // nothing while no embedding index can answer.
    virtual QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searchByMeaning(QString text, int limit,
                                                                                  double floor) = 0;

    // The chat and the editor's actions
    // ---- notes and reminders as the chat reads them ----
    // The folder of the open vault; empty while none is open.
    virtual QString vaultPath() const = 0;
    // The notes not in the trash in index order. Excerpts (at most excerptChars of the derived
    // index's plain text) are read only while the titles and excerpts so far stay within budget
    // characters; a locked note gives its title only.
    virtual std::vector<AiNoteDigest> noteDigests(qsizetype budget, int excerptChars) const = 0;
    // The unfired reminders of the notes not in the trash, in index order; a locked note's left out.
    virtual std::vector<AiNoteReminder> noteReminders() const = 0;
    // Whether an embedding index answers searches by meaning now.
    virtual bool meaningSearchAvailable() const = 0;
    // ---- tag proposals ----
    // The tag service's proposals for a note's text (its current tags, its id or loose file
    // name, its title); none while no vault is open.
    virtual QCoro::Task<QList<TagRecommendation>> tagRecommendations(QString content, QStringList tagIds, QString noteId,
                                                                     QString title) = 0;
    // A proposal the user turned down is not proposed again for that note.
    virtual void rejectTagSuggestion(const QString& noteId, const QString& tagId) = 0;
    // ---- the derived index and tag styles, as the editor's actions read and write them ----
    // The vault's derived index (search, links, outlines); null while no vault is open.
    virtual const DerivedService* derivedIndex() const = 0;
    // The JSON form of the style registered for the tag itself; nothing when it has none.
    // NotFound for a tag the vault does not know.
    virtual std::optional<json::Object> ownTagStyle(const QString& tagId) const = 0;
    // The tag's effective style (its own, else inherited, else guessed) with the given style
    // parameters changed, registered as its own. NotFound for a tag the vault does not know.
    virtual QCoro::Task<void> restyleTag(QString tagId, json::Object params) = 0;
    // Registers the style (JSON form) as the tag's own; nothing clears it, so it derives again.
    // NotFound for a tag the vault does not know.
    virtual QCoro::Task<void> putTagStyle(QString tagId, std::optional<json::Object> style) = 0;
    // The tag graph's co-occurrence counts as it exports them: "tag_counts" {tag id: n} and
    // "co_counts" {"<a>::<b>": n}; empty while no vault is open.
    virtual json::Object tagInference() const = 0;

    // The Agent API's routes
    // They check ids (listed, not locked) before they call; these take the note door as the
    // routes did. StateError (locked) for a call that needs the vault while none is open.
    // ---- notes ----
    // The notes not in the trash, in index order; none while no vault is open.
    virtual QList<AgentApiNoteSummary> listedNotes() const = 0;
    virtual QCoro::Task<QString> notePlainText(QString noteId) = 0;
    // The created note as clients see it: id, title, tags, kind, createdMs; a pin reaches the
    // index record too.
    virtual QCoro::Task<json::Object> createApiNote(AgentApiNewNote note) = 0;
    // Many notes from create bodies at once (files in parallel, the index saved once):
    // {"results": [one per body, with its "status"], "successCount"}; pins written when asked.
    virtual QCoro::Task<json::Object> createApiNotes(json::Array bodies, markdown::WikiResolver resolver,
                                                     bool writePins) = 0;
    // The note's content replaced, appended or prepended; wiki links resolved by title.
    virtual QCoro::Task<void> editNoteContent(QString noteId, AgentApiEdit edit, QString markdown) = 0;
    virtual QCoro::Task<void> setNoteMetadata(QString noteId, std::optional<QString> title,
                                              std::optional<bool> pinned) = 0;
    virtual QCoro::Task<void> setNoteTagNames(QString noteId, QStringList tagNames) = 0;
    // After the editor's save of the note landed; false when the note has no stored document.
    virtual QCoro::Task<bool> setNoteFields(QString noteId, AgentApiNoteFields fields) = 0;
    // The whole primary document through the note door, nothing else (no draft dropped).
    virtual QCoro::Task<void> writeNoteDocument(QString noteId, json::Object document) = 0;
    // The saved file's path inside the vault folder.
    virtual QCoro::Task<QString> saveNoteAttachment(QString noteId, QByteArray bytes, QString fileName) = 0;
    virtual QStringList noteAttachmentNames(const QString& noteId) const = 0;
    // By title (case and outer blanks ignored), the first listed note of a title winning; a
    // copy, so a worker may call it. Empty while no vault is open.
    virtual markdown::WikiResolver noteTitleResolver() const = 0;
    virtual bool isNoteOpen(const QString& noteId) const = 0;
    // The open note's pending editor save written now.
    virtual QCoro::Task<void> flushOpenNote(QString noteId) = 0;
    // Whether trashing would need the vault password asked on the desktop.
    virtual bool trashNeedsPassword() const = 0;
    virtual QCoro::Task<void> trashApiNote(QString noteId) = 0;
    // ---- the derived index (nothing while it is not ready) ----
    virtual std::optional<std::vector<SearchResult>> keywordSearch(const QString& query, int limit) const = 0;
    virtual std::optional<std::vector<BacklinkIndexEntry>> backlinksTo(const QString& noteId) const = 0;
    // The plain text of the note's search entry, empty when none.
    virtual QString searchEntryText(const QString& noteId) const = 0;
    virtual QCoro::Task<void> rebuildDerivedIndex() = 0;
    // ---- tags ----
    virtual bool tagsReady() const = 0;
    // The id of the live tag with exactly that name; nothing while no vault is open.
    virtual std::optional<QString> liveTagId(const QString& name) const = 0;
    // {"tags": [...], "roots": [...], "count"} of the live tags in the graph's order.
    virtual json::Object tagForest() const = 0;
    virtual QStringList tagChildren(const QString& tagId) const = 0;
    virtual QCoro::Task<void> renameTag(QString tagId, QString name) = 0;
    virtual QCoro::Task<void> setTagDescription(QString tagId, QString description) = 0;
    virtual QCoro::Task<void> setTagSortOrder(QString tagId, std::optional<qint64> order) = 0;
    virtual QCoro::Task<void> saveTagStyles() = 0;
    // The current style with the colour and the variant (a name of none keeps it) given.
    virtual QCoro::Task<void> recolourTag(QString tagId, std::optional<QString> color,
                                          std::optional<QString> variant) = 0;
    // Into the recycle bin; false when some notes could not be updated.
    virtual QCoro::Task<bool> removeTag(QString tagId) = 0;
    // The tag service's one batch flag (callers nest through their own depth).
    virtual void beginTagBatch() = 0;
    virtual QCoro::Task<void> endTagBatch() = 0;
};

}  // namespace skerrow
