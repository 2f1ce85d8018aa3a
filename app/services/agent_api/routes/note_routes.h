#pragma once

// The note routes of the Agent API: list, read, create, change and trash notes. They check
// ids and bodies and order the steps; the AI side's door to the vault gives the store operations
// (through the note catalogue), so every write takes the one door the editor's saves take.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/vault/ai_vault.h"
#include "services/agent_api/routes/reminder_routes.h"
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

// The open vault as the note routes take it: the AI side's door (every write through the note
// catalogue), and what the window adds.
struct AgentApiNoteStore {
    std::shared_ptr<AiVault> vault;
    // The open editors of the note read its stored document again.
    std::function<void(QString id)> reload;
    // The window's note list read again, so that a change shows at once.
    std::function<QCoro::Task<void>()> refresh;
    // Every editor hands what was typed to the note's save queue now, so a flush of an open note
    // before an outside write carries the typing of the editor's pause too.
    std::function<void()> handOverTyping;
    // The vault's reminders, for a note's reminder.
    AgentApiReminderStore reminders;

    // The open note's typing handed over and its pending save written.
    QCoro::Task<void> flushOpen(QString id) const;
    QCoro::Task<void> refreshList() const;
    void reloadNote(const QString& id) const {
        if (reload) reload(id);
    }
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
