#pragma once

// The note routes of the Agent API: list, read, create, change and trash notes. They check
// ids and bodies and order the steps; the open vault's owner gives the store operations
// (through the note catalogue), so every write takes the one door the editor's saves take.

#include "core/ai/agent_api/agent_api_server.h"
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

class AgentApiController;

struct AgentApiNoteSummary {
    QString id;
    QString title;
    QString kind;
    QStringList tagIds;
    bool pinned = false;
    bool masked = false;  // locked by a note password of its own
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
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

// What the routes need of the open vault; the owner fills every member.
struct AgentApiNoteStore {
    std::function<QList<AgentApiNoteSummary>()> list;
    std::function<QCoro::Task<std::optional<json::Object>>(QString id)> readDocument;
    std::function<QCoro::Task<QString>(QString id)> readText;
    // The created note as clients see it: id, title, tags, kind, createdMs.
    std::function<QCoro::Task<json::Object>(AgentApiNewNote note)> create;
    std::function<QCoro::Task<void>(AgentApiEdit edit, QString markdown, QString id)> edit;
    std::function<QCoro::Task<void>(QString id, std::optional<QString> title, std::optional<bool> pinned)> setMetadata;
    std::function<QCoro::Task<void>(QString id, QStringList tagNames)> setTags;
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
};

// Shared: a request under way keeps the routes it runs on after the controller went.
class AgentApiNoteRoutes : public std::enable_shared_from_this<AgentApiNoteRoutes> {
public:
    AgentApiNoteRoutes(AgentApiController& controller, AgentApiNoteStore store)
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

private:
    std::optional<AgentApiNoteSummary> find(const QString& id) const;
    json::Array tagRefs(const QStringList& ids) const;

    AgentApiController& controller_;  // used only before a request's first wait
    AgentApiNoteStore store_;
};

}  // namespace skerrow
