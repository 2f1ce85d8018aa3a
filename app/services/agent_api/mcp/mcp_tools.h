#pragma once

// The fourteen MCP tools behind "tools/call": the dispatch table and the wrappers that turn a
// tool's arguments into note, tag, link, AI and board operations. Forwarded tools call the
// note routes in-process; every write takes the note door the routes take.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/markdown_to_blocks.h"
#include "services/agent_api/routes/note_routes.h"
#include "services/agent_api/routes/tag_routes.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

// What the tools take of the open vault: the note routes' door (the AI side's door to the vault
// and the window's hooks), and the tag batch scope.
struct McpDoor {
    AgentApiNoteStore notes;
    // The tag batch scope the REST routes hold: batches and ensures of both doors nest in it;
    // without one the tools make their own.
    std::shared_ptr<AgentApiTagBatch> tagBatch;
};

class McpTools : public std::enable_shared_from_this<McpTools> {
public:
    McpTools(AgentApiGates& controller, AgentApiServer& server, McpDoor door);

    // The tool's answer; a failing tool raises.
    QCoro::Task<json::Object> execute(QString name, json::Object arguments, std::shared_ptr<HttpResponder> request);

    // The first note of the list whose title matches (case and outer blanks ignored).
    std::optional<QString> resolveWikiLinkTitle(const QString& title) const;
    MarkdownToBlocks::WikiResolver titleResolver() const;

    struct LinkPass {
        json::Array resolved;  // {"noteId", "links"} per note with a wiki link
        int totalResolved = 0;
        int totalUnresolved = 0;
    };
    // Resolves the wiki links of the listed notes (all without ids); writes changed notes
    // unless dryRun.
    QCoro::Task<LinkPass> resolveLinks(std::optional<QStringList> noteIds, bool dryRun);

private:
    QCoro::Task<json::Object> dispatch(QString name, json::Object arguments, std::shared_ptr<HttpResponder> request);
    QCoro::Task<json::Object> createNote(json::Object arguments);
    QCoro::Task<json::Object> updateNote(json::Object arguments);
    QCoro::Task<json::Object> searchNotes(json::Object arguments);
    QCoro::Task<json::Object> ensureTags(json::Object arguments);
    QCoro::Task<json::Object> resolveWikilinks(json::Object arguments);
    QCoro::Task<json::Object> aiChat(json::Object arguments);
    QCoro::Task<json::Object> createNotesBatch(json::Object arguments);
    QCoro::Task<json::Object> generateCanvas(json::Object arguments);
    QCoro::Task<json::Object> injectCanvas(json::Object arguments);
    // Writes the document of a note that may be open (read after its pending save was
    // flushed); its editors then read it again.
    QCoro::Task<void> writeKeepingEdits(QString id, json::Object document);
    // The generated board's write, then the note list read again.
    static QCoro::Task<void> writeBoardDocument(std::weak_ptr<McpTools> weak, QString id, json::Object document);
    // Many notes made inside the tag batch scope.
    QCoro::Task<json::Object> createBatch(json::Array specs, MarkdownToBlocks::WikiResolver resolver);
    // The derived index built again after links changed, not waited for.
    void rebuildDerived();

    void audit(const QString& path, const QString& action, std::optional<QString> noteId = {});

    AgentApiGates& controller_;  // used only before a call's first wait
    AgentApiServer& server_;
    McpDoor door_;
    std::shared_ptr<AgentApiNoteRoutes> routes_;
    std::shared_ptr<AgentApiTagRoutes> tagRoutes_;
};

}  // namespace skerrow
