#include "main/agent_api_mcp_door.h"

#include "core/derived/derived_service.h"
#include "main/agent_api_note_store.h"
#include "services/notes/note_service.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("AgentAPI");

std::shared_ptr<VaultSession> require(const std::weak_ptr<VaultSession>& weak) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return session;
}

QCoro::Task<void> writeDocument(std::weak_ptr<VaultSession> weak, QString id, json::Object document) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::WriteDocumentRequest request{id, std::move(document)};
    co_await session->notes().writeDocument(std::move(request));
}

QCoro::Task<json::Object> createBatch(std::weak_ptr<VaultSession> weak, std::shared_ptr<AgentApiTagBatch> batch,
                                      json::Array specs, MarkdownToBlocks::WikiResolver resolver) {
    std::shared_ptr<VaultSession> session = require(weak);
    batch->enter();
    std::exception_ptr failure;
    json::Object result;
    try {
        result = co_await session->noteService().apiCreateNoteBatch(std::move(specs), std::move(resolver));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await batch->leave();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// Note ids by meaning from the vault's embedding index; none when it cannot embed.
QCoro::Task<std::optional<QStringList>> semanticSearch(std::weak_ptr<VaultSession> weak, QString query, int limit,
                                                       double minScore) {
    std::shared_ptr<EmbeddingIndex> index;
    if (const std::shared_ptr<VaultSession> session = weak.lock(); session && session->isOpen())
        index = session->embeddingsShared();
    if (!index || !index->isAvailable()) co_return std::nullopt;
    const QList<emb::Hit> hits = co_await index->search(std::move(query), limit, minScore);
    QStringList ids;
    for (const emb::Hit& hit : hits) ids << hit.id;
    co_return ids;
}

QCoro::Task<void> rebuild(std::shared_ptr<VaultSession> session) {
    try {
        co_await session->derived().rebuildAll();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("rebuild the derived index"), e);
    }
}

}  // namespace

McpDoor agentApiMcpDoor(std::weak_ptr<VaultSession> weak, AgentApiNoteStore notes,
                        std::shared_ptr<AgentApiTagBatch> batch) {
    McpDoor d;
    d.tags = agentApiTagStore(weak);
    if (!batch) batch = std::make_shared<AgentApiTagBatch>(d.tags);
    d.tagBatch = batch;
    d.notes = std::move(notes);
    d.writeDocument = [weak](QString id, json::Object document) {
        return writeDocument(weak, std::move(id), std::move(document));
    };
    d.createBatch = [weak, batch](json::Array specs, MarkdownToBlocks::WikiResolver resolver) {
        return createBatch(weak, batch, std::move(specs), std::move(resolver));
    };
    d.noteResources = [weak](QString id) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return QStringList();
        return session->store().listAttachmentNames(id);
    };
    d.plainText = [weak](QString id) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen() || !session->derived().isInitialized()) return QString();
        const SearchIndexEntry* entry = session->derived().getSearchEntry(id);
        return entry ? entry->plainText() : QString();
    };
    d.semanticSearch = [weak](QString query, int limit, double minScore) {
        return semanticSearch(weak, std::move(query), limit, minScore);
    };
    d.rebuildDerived = [weak] {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return;
        rebuild(session);
    };
    return d;
}

}  // namespace skerrow
