#include "core/ai/agent_api/routes/tag_routes.h"

#include "core/ai/agent_api/agent_api_controller.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "core/ai/agent_api/routes/route_common.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "utils/log.h"

#include <QHash>

namespace skerrow {

using agentapi::answer;
using agentapi::failure;

void AgentApiTagBatch::enter() {
    if (depth_++ > 0) return;
    service_ = tags_ ? tags_() : nullptr;
    if (service_) service_->beginBatch();
}

QCoro::Task<void> AgentApiTagBatch::leave() {
    if (depth_ == 0 || --depth_ > 0) co_return;
    TagServiceV2* service = service_;
    service_ = nullptr;
    // The vault may have closed meanwhile: end only the batch of the service still open.
    if (service && tags_ && tags_() == service) co_await service->endBatch();
}

namespace {

json::Object tagRef(const TagServiceV2& tags, const QString& id) {
    const std::optional<TagNode> node = tags.getTag(id);
    return json::Object{{"id", json::str(id)}, {"name", json::str(node ? node->name : id)}};
}

std::optional<PillVariant> variantNamed(const QString& name) {
    for (PillVariant v : allPillVariants())
        if (pillVariantName(v) == name) return v;
    return std::nullopt;
}

// The style of the ensure and update operations: a whole style object, else a colour and
// variant on top of the tag's current style. Failures keep the old style.
QCoro::Task<void> applyStyle(TagServiceV2& tags, QString id, json::Object spec, bool namedColors) {
    try {
        if (const json::Object* style = json::optObject(spec, "style")) {
            co_await tags.setStyle(id, TagStyle::fromJson(*style));
            co_return;
        }
        std::optional<QString> color = json::optString(spec, "color");
        if (color && color->isEmpty()) color.reset();
        if (color && namedColors && !color->startsWith(QLatin1Char('#')))
            color = AgentApiTagRoutes::namedColor(*color);
        const std::optional<QString> variant = json::optString(spec, "variant");
        if (!color && !variant) co_return;
        TagStyle style = tags.getStyle(id);
        if (color) style.colorHex = *color;
        if (variant)
            if (const std::optional<PillVariant> v = variantNamed(*variant)) style.variant = *v;
        co_await tags.setStyle(id, style);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("AgentAPI"), QStringLiteral("tag style not changed: ") + errorText(e));
    }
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

TagServiceV2& AgentApiTagRoutes::requireTags() const {
    TagServiceV2* tags = tags_ ? tags_() : nullptr;
    if (!tags) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return *tags;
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
    json::Array list;
    json::Array roots;
    if (TagServiceV2* tags = tags_ ? tags_() : nullptr) {
        for (const TagNode& node : tags->allTags()) {
            json::Object o;
            o["id"] = json::str(node.tagId);
            o["name"] = json::str(node.name);
            json::Array parents;
            for (const QString& p : node.parents) parents.emplace_back(tagRef(*tags, p));
            o["parents"] = std::move(parents);
            json::Array children;
            for (const QString& c : tags->getChildren(node.tagId)) children.emplace_back(tagRef(*tags, c));
            o["children"] = std::move(children);
            o["aliases"] = json::strArray(node.aliases);
            o["description"] = node.description ? json::Value(json::str(*node.description)) : json::Value(nullptr);
            o["style"] = tags->getStyle(node.tagId).toJson();
            if (node.sortOrder) o["sortOrder"] = std::int64_t(*node.sortOrder);
            if (node.parents.isEmpty()) roots.emplace_back(tagRef(*tags, node.tagId));
            list.emplace_back(std::move(o));
        }
    }
    const auto count = std::int64_t(list.size());
    co_return json::Object{{"tags", std::move(list)}, {"roots", std::move(roots)}, {"count", count}};
}

QCoro::Task<json::Object> AgentApiTagRoutes::ensureTags(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    json::Array specs;
    try {
        const json::Object body = co_await AgentApiController::readBody(request);
        if (const json::Array* list = json::optArray(body, "tags")) specs = *list;
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    json::Object result = co_await ensureFromSpecs(std::move(specs));
    co_return result;
}

QCoro::Task<json::Object> AgentApiTagRoutes::ensureFromSpecs(json::Array specs) {
    json::Array results;
    json::Array warnings;
    int created = 0;
    int existing = 0;
    std::exception_ptr failed;
    // Held by the request, so a batch's tag saves land once however the ensure ends.
    const std::shared_ptr<AgentApiTagBatch> batch = batch_;
    const std::function<TagServiceV2*()> service = tags_;
    batch->enter();
    try {
        for (const json::Value& item : specs) {
            TagServiceV2* tags = service ? service() : nullptr;
            if (!tags) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
            const json::Object& spec = json::asObject(item, "tags");
            const QString name = cleanName(spec, "name");
            if (name.isEmpty()) continue;
            const bool had = tags->graph().allNodes().end() !=
                             std::find_if(tags->graph().allNodes().begin(), tags->graph().allNodes().end(),
                                          [&](const TagNode& n) { return n.tagId == name; });
            const QString id = tags->ensureTagSync(name);
            QStringList parents;
            if (const json::Array* list = json::optArray(spec, "parents")) parents = json::toStringList(*list, "parents");
            for (const QString& raw : parents) {
                const QString parentName = InputSanitizer::sanitizeTagName(raw);
                if (parentName.isEmpty()) continue;
                const QString parentId = tags->ensureTagSync(parentName);
                QString warning;
                try {
                    co_await tags->addParent(id, parentId);
                } catch (const std::exception& e) {
                    warning = QStringLiteral("Skipped parent \"%1\" for \"%2\": %3").arg(parentName, name, errorText(e));
                }
                if (!warning.isEmpty()) warnings.emplace_back(json::str(warning));
            }
            if (auto description = json::optString(spec, "description"))
                co_await tags->updateTagDescription(id, *description);
            if (auto order = json::optIntTruncating(spec, "sortOrder")) co_await tags->setTagSortOrder(id, *order);
            co_await applyStyle(*tags, id, spec, true);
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
    const std::function<TagServiceV2*()> service = tags_;
    try {
        const json::Object body = co_await AgentApiController::readBody(request);
        TagServiceV2& tags = requireTags();
        if (!tags.getTag(id)) co_return failure(QStringLiteral("Tag not found"), 404);
        // Read before any change: a member of the wrong type changes nothing.
        const std::optional<QString> name = json::optString(body, "name");
        QStringList add, remove;
        if (const json::Array* list = json::optArray(body, "addParents")) add = json::toStringList(*list, "addParents");
        if (const json::Array* list = json::optArray(body, "removeParents"))
            remove = json::toStringList(*list, "removeParents");
        const std::optional<QString> description = json::optString(body, "description");
        if (name) co_await tags.renameTag(id, InputSanitizer::sanitizeTagName(*name));
        for (const QString& raw : add) {
            const QString parentName = InputSanitizer::sanitizeTagName(raw);
            if (parentName.isEmpty()) continue;
            TagServiceV2& t = requireTags();
            const QString parentId = t.ensureTagSync(parentName);
            try {
                co_await t.addParent(id, parentId);
            } catch (const std::exception&) {
                // A cycle or a missing tag: the tag keeps its parents.
            }
        }
        for (const QString& raw : remove) {
            const QString parentId = InputSanitizer::sanitizeTagName(raw);
            TagServiceV2& t = requireTags();
            if (!parentId.isEmpty() && t.getTag(parentId)) co_await t.removeParent(id, parentId);
        }
        if (description) co_await requireTags().updateTagDescription(id, *description);
        if (const json::Value* order = body.if_contains("sortOrder")) {
            TagServiceV2& t = requireTags();
            if (order->is_null())
                co_await t.setTagSortOrder(id, std::nullopt);
            else if (const std::optional<double> n = json::numberValue(*order))
                co_await t.setTagSortOrder(id, qint64(*n));
            else
                co_await t.saveStyles();
        }
        co_await applyStyle(requireTags(), id, body, false);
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
    int children = 0;
    try {
        TagServiceV2& tags = requireTags();
        const std::optional<TagNode> node = tags.getTag(id);
        if (!node || !node->isLive()) co_return failure(QStringLiteral("Tag not found"), 404);
        const QStringList kids = tags.getChildren(id);
        children = int(kids.size());
        for (const QString& child : kids) {
            TagServiceV2& t = requireTags();
            co_await t.removeParent(child, id);
            // In the deleted tag's order; each addition becomes the child's first parent.
            for (const QString& parent : node->parents) {
                try {
                    co_await requireTags().addParent(child, parent);
                } catch (const std::exception&) {
                    // A cycle: that parent is skipped.
                }
            }
        }
        const bool deleted = co_await requireTags().deleteTag(id, false);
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
