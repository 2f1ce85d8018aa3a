#pragma once

// The note routes of the Agent API: list, read, create, change and trash notes. They check
// ids and bodies and order the steps; the open vault's owner gives the store operations
// (through the note catalogue), so every write takes the one door the editor's saves take.

#include "core/ai/agent_api/agent_api_server.h"
#include "services/agent_api/routes/reminder_routes.h"
#include "core/derived/derived_entries.h"
#include "core/derived/search_index_builder.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;
class AgentApiTagBatch;

struct AgentApiNoteSummary {
    QString id;
    QString title;
    QString kind;
    QStringList tagIds;
    bool pinned = false;
    bool masked = false;  // locked by a note password of its own
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    // Kept in the index record, where the editor's task controls write them.
    std::optional<qint64> dueDateMs;
    std::optional<QString> taskStatus, taskPriority;
};

// A create request's members, read strictly (a member of another type fails the request).
struct AgentApiNewNote {
    std::optional<QString> title, content, headerPreset, subtitle, coverImageId, dueDate, taskStatus, taskPriority,
        paperStyle;
    QString kind = QStringLiteral("journal");
    QStringList tagNames;
    bool pinned = false;
    std::optional<bool> dropCap;
};

enum class AgentApiEdit { prepend, append, replace };

// Metadata members of a change beside title and pin; each one given is written, the others kept.
struct AgentApiNoteFields {
    std::optional<QString> kind, headerPreset, subtitle, coverImageId, taskStatus, taskPriority, fontFamily,
        paperColor;
    std::optional<bool> dropCap;
    // Given: the due time set, or cleared when the text is empty or no date.
    std::optional<QString> dueDate;
    std::optional<double> lineHeight;

    bool any() const {
        return kind || headerPreset || subtitle || coverImageId || taskStatus || taskPriority || fontFamily ||
               paperColor || dropCap || dueDate || lineHeight;
    }
};

// What the routes need of the open vault; the owner fills every member.
struct AgentApiNoteStore {
    std::function<QList<AgentApiNoteSummary>()> list;
    std::function<QCoro::Task<std::optional<json::Object>>(QString id)> readDocument;
    std::function<QCoro::Task<QString>(QString id)> readText;
    // The created note as clients see it: id, title, tags, kind, createdMs.
    std::function<QCoro::Task<json::Object>(AgentApiNewNote note)> create;
    // Many notes from create bodies at once (files in parallel, the index saved once):
    // {"results": [one per body, with its "status"], "successCount"}. Optional.
    std::function<QCoro::Task<json::Object>(json::Array bodies)> createMany;
    std::function<QCoro::Task<void>(AgentApiEdit edit, QString markdown, QString id)> edit;
    std::function<QCoro::Task<void>(QString id, std::optional<QString> title, std::optional<bool> pinned)> setMetadata;
    std::function<QCoro::Task<void>(QString id, QStringList tagNames)> setTags;
    // False when the note has no stored document (nothing written).
    std::function<QCoro::Task<bool>(QString id, AgentApiNoteFields fields)> setFields;
    // The whole primary document written back (wiki links resolved in it).
    std::function<QCoro::Task<void>(QString id, json::Object document)> writeDocument;
    // The bytes stored as an attachment of the note under that name; the saved file's path
    // inside the vault folder.
    std::function<QCoro::Task<QString>(QString id, QByteArray bytes, QString fileName)> saveAttachment;
    // The names of the attachments the note holds.
    std::function<QStringList(QString id)> attachmentNames;
    // The derived index rebuilt from every stored note.
    std::function<QCoro::Task<void>()> rebuildIndex;
    // A resolver made once per request: the id of the first listed note with a title (case and
    // outer blanks ignored).
    std::function<std::function<std::optional<QString>(const QString& title)>()> titleResolver;
    std::function<QString(QString tagId)> tagName;
    std::function<std::optional<QString>(QString name)> findTag;
    std::function<bool(QString id)> isOpen;
    // The open note's pending editor save, written now.
    std::function<QCoro::Task<void>(QString id)> flushOpen;
    // The open editors of the note read its stored document again.
    std::function<void(QString id)> reload;
    // Whether trashing would need the vault password asked on the desktop.
    std::function<bool()> trashNeedsPassword;
    std::function<QCoro::Task<void>(QString id)> trash;
    // The keyword search of the derived index; nothing while that index is not ready.
    std::function<std::optional<std::vector<SearchResult>>(QString query, int limit)> search;
    // The derived index's links to the note; nothing while that index is not ready.
    std::function<std::optional<std::vector<BacklinkIndexEntry>>(QString id)> backlinks;
    // The window's note list read again, so that a change shows at once.
    std::function<QCoro::Task<void>()> refresh;
    // The vault's reminders, for a note's reminder.
    AgentApiReminderStore reminders;
};

// One note's wiki links and what resolving did to them.
struct AgentApiLinkResolution {
    json::Array resolved;  // {"noteId", "links": [{"target", "targetNoteId", "status"}]}
    int totalResolved = 0;
    int totalUnresolved = 0;
};

// Shared: a request under way keeps the routes it runs on after the controller went.
class AgentApiNoteRoutes : public std::enable_shared_from_this<AgentApiNoteRoutes> {
public:
    AgentApiNoteRoutes(AgentApiGates& controller, AgentApiNoteStore store)
        : controller_(controller), store_(std::move(store)) {}

    // Fills the note slots of the server, each behind the gates.
    void registerOn(AgentApiServer& server);

    // Ids come percent-decoded from the path: only these characters, at most 128 of them.
    static bool validId(const QString& id);

    QCoro::Task<json::Object> listNotes(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> getNote(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> createNote(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> updateNote(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> deleteNote(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> getBacklinks(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> search(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> semanticSearch(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> uploadResource(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> resolveLinks(std::shared_ptr<HttpResponder> request, AgentApiParams params);

    // The wiki links of the listed notes among ids (every listed note without ids), resolved by
    // title and written back unless dryRun.
    QCoro::Task<AgentApiLinkResolution> doResolveLinks(std::optional<QStringList> ids, bool dryRun);
    // "dueDate", "taskStatus", "taskPriority" of a body written into the note's metadata.
    QCoro::Task<void> applyTaskFields(QString id, json::Object body);

    // Upload file names: letters, digits, blank, ".", "-", "_" and CJK kept, no leading dot, at
    // most 128 characters; a UUID when nothing is left.
    static QString safeFileName(const QString& name);
    // The name, or the first "stem-N.ext" (N from 1) that none of the taken names (any case)
    // holds, kept within the name's length limit.
    static QString freeFileName(const QString& name, const QStringList& taken);
    static QString extensionFromMime(const std::optional<QString>& mime);
    static constexpr qint64 maxUploadBytes = 52'428'800;
    static constexpr qint64 maxResourceBytes = 10'485'760;

    const AgentApiNoteStore& store() const { return store_; }
    // Whether the id is well formed and names a listed note.
    bool listed(const QString& id) const { return find(id).has_value(); }
    // Whether the listed note is under a password of its own.
    bool locked(const QString& id) const {
        const std::optional<AgentApiNoteSummary> note = find(id);
        return note && note->masked;
    }
    // A create request's members (TypeError for a member of another type).
    static AgentApiNewNote readNewNote(const json::Object& body);
    // A note made as the create route makes it (through the note door), without its list
    // refresh: the created note as clients see it.
    QCoro::Task<json::Object> createNoteFrom(AgentApiNewNote note);
    // The note's tags set by name inside the tag batch scope.
    QCoro::Task<void> setTagsBatched(QString id, QStringList names);
    // The tag batch scope the tag routes hold: the tags a note makes are saved once.
    void setTagBatch(std::shared_ptr<AgentApiTagBatch> batch) { tagBatch_ = std::move(batch); }
    // One note's content replaced, appended or prepended: a replace of an open note refused
    // (ConflictError), an open note's typing written first and its editor reloaded after.
    QCoro::Task<void> editContent(QString id, AgentApiEdit edit, QString markdown);

private:
    std::optional<AgentApiNoteSummary> find(const QString& id) const;
    void audit(const QString& method, const QString& path, int status, std::optional<QString> noteId,
               std::optional<QString> action, std::optional<qint64> length = {});
    json::Array tagRefs(const QStringList& ids) const;

    AgentApiGates& controller_;  // used only before a request's first wait
    AgentApiNoteStore store_;
    AgentApiServer* server_ = nullptr;  // set by registerOn; the audit goes to it
    std::shared_ptr<AgentApiTagBatch> tagBatch_;
    // Upload names being written, per note: a second upload picks its free name past them.
    QHash<QString, QStringList> savingNames_;
};

}  // namespace skerrow
