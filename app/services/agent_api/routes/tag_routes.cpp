#include "services/agent_api/routes/tag_routes.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "services/agent_api/routes/route_common.h"
#include "utils/log.h"

#include <QHash>

namespace skerrow {

using agentapi::answer;
using agentapi::failure;

void AgentApiTagBatch::enter() {
    if (depth_++ > 0) return;
    began_ = vault_ && vault_->tagsReady();
    if (began_) vault_->beginTagBatch();
}

QCoro::Task<void> AgentApiTagBatch::leave() {
    if (depth_ == 0 || --depth_ > 0) co_return;
    const bool began = std::exchange(began_, false);
    // The vault may have closed meanwhile: its service is gone with its batch.
    if (began && vault_->tagsReady()) co_await vault_->endTagBatch();
}

namespace {

// The style of the ensure and update operations: a whole style object, else a colour and
// variant on top of the tag's current style. Failures keep the old style.
QCoro::Task<void> applyStyle(std::shared_ptr<AiVault> tags, QString id, json::Object spec, bool namedColors) {
    try {
        if (const json::Object* style = json::optObject(spec, "style")) {
            co_await tags->setStyle(id, *style);
            co_return;
        }
        std::optional<QString> color = json::optString(spec, "color");
        if (color && color->isEmpty()) color.reset();
        if (color && namedColors && !color->startsWith(QLatin1Char('#')))
            color = AgentApiTagRoutes::namedColor(*color);
        const std::optional<QString> variant = json::optString(spec, "variant");
        if (!color && !variant) co_return;
        co_await tags->recolourTag(id, color, variant);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("AgentAPI"), QStringLiteral("tag style not changed: ") + errorText(e));
    }
}

// A tag of that id, soft-deleted ones included.
bool tagExists(const AiVault& tags, const QString& id) { return tags.tag(id).has_value(); }
bool tagLive(const AiVault& tags, const QString& id) {
    const std::optional<knowledge::KnowledgeTag> tag = tags.tag(id);
    return tag && tag->live;
}
QStringList tagParents(const AiVault& tags, const QString& id) {
    const std::optional<knowledge::KnowledgeTag> tag = tags.tag(id);
    return tag ? tag->parents : QStringList();
}

QString cleanName(const json::Object& o, std::string_view key) {
    return InputSanitizer::sanitizeTagName(json::optString(o, key).value_or(QString()));
}

}  // namespace

std::optional<QString> AgentApiTagRoutes::namedColor(const QString& name) {
    static const QHash<QString, QString> table = {
        {"red", "#EF4444"},    {"rose", "#F43F5E"},   {"pink", "#EC4899"},   {"orange", "#F97316"},
        {"amber", "#F59E0B"},  {"yellow", "#EAB308"}, {"lime", "#84CC16"},   {"green", "#22C55E"},
        {"emerald", "#10B981"}, {"teal", "#14B8A6"},  {"zinc", "#71717A"},   {"cyan", "#06B6D4"},
        {"sky", "#0EA5E9"},    {"blue", "#3B82F6"},   {"indigo", "#6366F1"}, {"violet", "#8B5CF6"},
        {"purple", "#A855F7"}, {"fuchsia", "#D946EF"}, {"slate", "#64748B"}, {"gray", "#6B7280"},
        {"grey", "#6B7280"},   {"stone", "#78716C"},
    };
    const auto it = table.constFind(name.toLower());
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

void AgentApiTagRoutes::requireReady() const {
    if (!tags_ || !tags_->tagsReady()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
}

void AgentApiTagRoutes::registerOn(AgentApiServer& server) {
    server_ = &server;
    const std::shared_ptr<AgentApiTagRoutes> self = shared_from_this();
    auto bind = [this, self](auto member) {
        return controller_.gated([self, member](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
            return ((*self).*member)(std::move(r), std::move(p));
        });
    };
    server.setHandler(AgentApiSlot::getTags, bind(&AgentApiTagRoutes::getTags));
    server.setHandler(AgentApiSlot::ensureTags, bind(&AgentApiTagRoutes::ensureTags));
    server.setHandler(AgentApiSlot::updateTag, bind(&AgentApiTagRoutes::updateTag));
    server.setHandler(AgentApiSlot::deleteTag, bind(&AgentApiTagRoutes::deleteTag));
}

QCoro::Task<json::Object> AgentApiTagRoutes::getTags(std::shared_ptr<HttpResponder>, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    if (!tags_ || !tags_->tagsReady())
        co_return json::Object{{"tags", json::Array()}, {"roots", json::Array()}, {"count", 0}};
    co_return tags_->tagForest();
}

QCoro::Task<json::Object> AgentApiTagRoutes::ensureTags(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    json::Array specs;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request);
        if (const json::Array* list = json::optArray(body, "tags")) specs = *list;
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    json::Object result = co_await ensureFromSpecs(std::move(specs));
    co_return result;
}

QCoro::Task<json::Object> AgentApiTagRoutes::ensureFromSpecs(json::Array specs) {
    // Whole, before any tag is made: a refused request changes nothing.
    try {
        if (specs.size() > std::size_t(agentapi::kMaxTagsPerRequest))
            throw agentapi::tooMany("tags", qsizetype(specs.size()), agentapi::kMaxTagsPerRequest);
        for (const json::Value& item : specs)
            if (item.is_object()) agentapi::requireAtMost(item.get_object(), "parents", agentapi::kMaxParentsPerTag);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    json::Array results;
    json::Array warnings;
    int created = 0;
    int existing = 0;
    std::exception_ptr failed;
    // Held by the request, so a batch's tag saves land once however the ensure ends.
    const std::shared_ptr<AgentApiTagBatch> batch = batch_;
    const std::shared_ptr<AiVault> tags = tags_;
    batch->enter();
    try {
        for (const json::Value& item : specs) {
            requireReady();
            const json::Object& spec = json::asObject(item, "tags");
            const QString name = cleanName(spec, "name");
            if (name.isEmpty()) continue;
            const bool had = tagExists(*tags, name);
            const QString id = tags->ensureTag(name);
            QStringList parents;
            if (const json::Array* list = json::optArray(spec, "parents")) parents = json::toStringList(*list, "parents");
            for (const QString& raw : parents) {
                const QString parentName = InputSanitizer::sanitizeTagName(raw);
                if (parentName.isEmpty()) continue;
                const QString parentId = tags->ensureTag(parentName);
                QString warning;
                try {
                    co_await tags->addParent(id, parentId);
                } catch (const std::exception& e) {
                    warning = QStringLiteral("Skipped parent \"%1\" for \"%2\": %3").arg(parentName, name, errorText(e));
                }
                if (!warning.isEmpty()) warnings.emplace_back(json::str(warning));
            }
            if (auto description = json::optString(spec, "description")) co_await tags->setTagDescription(id, *description);
            if (auto order = json::optIntTruncating(spec, "sortOrder")) co_await tags->setTagSortOrder(id, *order);
            co_await applyStyle(tags, id, spec, true);
            results.emplace_back(json::Object{
                {"name", json::str(name)}, {"id", json::str(id)}, {"action", had ? "existing" : "created"}});
            ++(had ? existing : created);
        }
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        co_await batch->leave();
    } catch (const std::exception& e) {
        log::error(QStringLiteral("AgentAPI"), QStringLiteral("_ensureTagsFromSpecs: endBatch error: ") + errorText(e));
    }
    if (failed) {
        try {
            std::rethrow_exception(failed);
        } catch (const std::exception& e) {
            co_return agentapi::serviceFailure(e);
        }
    }
    agentapi::audit(server_, QStringLiteral("POST"), QStringLiteral("/tags/ensure"), 200, {},
                    QStringLiteral("ensure_tags"));
    co_return json::Object{{"results", std::move(results)},
                           {"created", created},
                           {"existing", existing},
                           {"warnings", std::move(warnings)}};
}

QCoro::Task<json::Object> AgentApiTagRoutes::updateTag(std::shared_ptr<HttpResponder> request,
                                                       AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    const std::shared_ptr<AiVault> tags = tags_;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request);
        agentapi::requireAtMost(body, "addParents", agentapi::kMaxParentsPerTag);
        agentapi::requireAtMost(body, "removeParents", agentapi::kMaxParentsPerTag);
        requireReady();
        if (!tagExists(*tags, id)) co_return failure(QStringLiteral("Tag not found"), 404);
        // Read before any change: a member of the wrong type changes nothing.
        const std::optional<QString> name = json::optString(body, "name");
        QStringList add, remove;
        if (const json::Array* list = json::optArray(body, "addParents")) add = json::toStringList(*list, "addParents");
        if (const json::Array* list = json::optArray(body, "removeParents"))
            remove = json::toStringList(*list, "removeParents");
        const std::optional<QString> description = json::optString(body, "description");
        if (name) co_await tags->renameTag(id, InputSanitizer::sanitizeTagName(*name));
        for (const QString& raw : add) {
            const QString parentName = InputSanitizer::sanitizeTagName(raw);
            if (parentName.isEmpty()) continue;
            requireReady();
            const QString parentId = tags->ensureTag(parentName);
            try {
                co_await tags->addParent(id, parentId);
            } catch (const std::exception&) {
                // A cycle or a missing tag: the tag keeps its parents.
            }
        }
        for (const QString& raw : remove) {
            const QString parentId = InputSanitizer::sanitizeTagName(raw);
            requireReady();
            if (!parentId.isEmpty() && tagExists(*tags, parentId)) co_await tags->removeParent(id, parentId);
        }
        if (description) co_await tags->setTagDescription(id, *description);
        if (const json::Value* order = body.if_contains("sortOrder")) {
            requireReady();
            if (order->is_null())
                co_await tags->setTagSortOrder(id, std::nullopt);
            else if (const std::optional<double> n = json::numberValue(*order))
                co_await tags->setTagSortOrder(id, qint64(*n));
            else
                co_await tags->saveTagStyles();
        }
        requireReady();
        co_await applyStyle(tags, id, body, false);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    agentapi::audit(server_, QStringLiteral("PATCH"), QStringLiteral("/tags/") + id, 200, {},
                    QStringLiteral("update_tag"));
    co_return json::Object{{"ok", true}};
}

QCoro::Task<json::Object> AgentApiTagRoutes::deleteTag(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkDeletePermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    const std::shared_ptr<AiVault> tags = tags_;
    int children = 0;
    try {
        requireReady();
        if (!tagLive(*tags, id)) co_return failure(QStringLiteral("Tag not found"), 404);
        const QStringList parents = tagParents(*tags, id);
        const QStringList kids = tags->tagChildren(id);
        children = int(kids.size());
        for (const QString& child : kids) {
            requireReady();
            co_await tags->removeParent(child, id);
            // In the deleted tag's order; each addition becomes the child's first parent.
            for (const QString& parent : parents) {
                try {
                    co_await tags->addParent(child, parent);
                } catch (const std::exception&) {
                    // A cycle: that parent is skipped.
                }
            }
        }
        requireReady();
        const bool deleted = co_await tags->removeTag(id);
        if (!deleted)
            co_return failure(QStringLiteral("Delete failed \u2014 some notes could not be updated"), 500);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    agentapi::audit(server_, QStringLiteral("DELETE"), QStringLiteral("/tags/") + id, 200, {},
                    QStringLiteral("delete_tag"));
    co_return json::Object{{"ok", true}, {"childrenReparented", children}};
}

}  // namespace skerrow
