#include "main/agent_api_mcp_door.h"

#include "core/ai/agent_api/input_sanitizer.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/note_service.h"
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

json::Object tagObject(const TagNode& n, TagServiceV2& tags) {
    json::Object o;
    o["id"] = json::str(n.tagId);
    o["name"] = json::str(n.name);
    o["parents"] = json::strArray(n.parents);
    o["style"] = tags.getStyle(n.tagId).toJson();
    return o;
}

QCoro::Task<json::Object> ensureTags(std::weak_ptr<VaultSession> weak, std::shared_ptr<AgentApiTagBatch> batch,
                                     json::Array specs) {
    std::shared_ptr<VaultSession> session = require(weak);
    TagServiceV2& tags = session->tags();
    batch->enter();
    json::Array out;
    json::Array warnings;
    std::exception_ptr failure;
    try {
        for (const json::Value& v : specs) {
            const json::Object& spec = json::asObject(v, "tags");
            const QString name = InputSanitizer::sanitizeTagName(json::optString(spec, "name").value_or(QString()));
            if (name.isEmpty()) continue;
            const bool existed = tags.findTagId(name).has_value();
            const QString id = tags.ensureTagSync(name);
            if (const json::Array* parents = json::optArray(spec, "parents"))
                for (const QString& p : json::toStringList(*parents, "parents")) {
                    const QString parentName = InputSanitizer::sanitizeTagName(p);
                    if (parentName.isEmpty() || parentName == name) continue;
                    try {
                        co_await tags.addParent(id, tags.ensureTagSync(parentName));
                    } catch (const std::exception& e) {
                        warnings.emplace_back(json::str(name + QStringLiteral(": ") + errorText(e)));
                    }
                }
            if (const json::Object* style = json::optObject(spec, "style")) {
                try {
                    co_await tags.setStyle(id, TagStyle::fromJson(*style));
                } catch (const std::exception& e) {
                    warnings.emplace_back(json::str(name + QStringLiteral(": ") + errorText(e)));
                }
            }
            out.emplace_back(json::Object{{"id", json::str(id)}, {"name", json::str(name)}, {"created", !existed}});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await batch->leave();
    if (failure) std::rethrow_exception(failure);
    const auto count = std::int64_t(out.size());
    json::Object result{{"tags", std::move(out)}, {"count", count}};
    if (!warnings.empty()) result["warnings"] = std::move(warnings);
    co_return result;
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
    if (!batch)
        batch = std::make_shared<AgentApiTagBatch>([weak]() -> TagServiceV2* {
            const std::shared_ptr<VaultSession> session = weak.lock();
            return session && session->isOpen() ? &session->tags() : nullptr;
        });
    McpDoor d;
    d.notes = std::move(notes);
    d.writeDocument = [weak](QString id, json::Object document) {
        return writeDocument(weak, std::move(id), std::move(document));
    };
    d.createBatch = [weak, batch](json::Array specs, MarkdownToBlocks::WikiResolver resolver) {
        return createBatch(weak, batch, std::move(specs), std::move(resolver));
    };
    d.listTags = [weak] {
        const std::shared_ptr<VaultSession> session = require(weak);
        TagServiceV2& tags = session->tags();
        json::Array all, roots;
        for (const TagNode& n : tags.allTags()) {
            if (!n.isLive()) continue;
            all.emplace_back(tagObject(n, tags));
            if (n.parents.isEmpty()) roots.emplace_back(json::Object{{"id", json::str(n.tagId)}, {"name", json::str(n.name)}});
        }
        const auto count = std::int64_t(all.size());
        return json::Object{{"tags", std::move(all)}, {"roots", std::move(roots)}, {"count", count}};
    };
    d.ensureTags = [weak, batch](json::Array specs) { return ensureTags(weak, batch, std::move(specs)); };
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
    d.rebuildDerived = [weak] {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return;
        rebuild(session);
    };
    return d;
}

}  // namespace skerrow
