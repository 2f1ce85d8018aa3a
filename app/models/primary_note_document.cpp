#include "models/primary_note_document.h"

#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "models/note_model.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <cmath>

namespace skerrow {

namespace {

json::Object security(bool notePassword) {
    json::Object lock;
    lock["required"] = notePassword;
    lock["title_visible"] = true;
    lock["cache_policy"] = "session";
    json::Object o;
    o["secondary_lock"] = std::move(lock);
    o["access"] = json::Object();
    o["rules_version"] = 1;
    return o;
}

json::Object resources() {
    json::Object o;
    o["registry_version"] = 1;
    o["items"] = json::Object();
    o["inline_refs"] = json::Array();
    o["attachments"] = json::Array();
    return o;
}

json::Object refs() {
    json::Object o;
    o["declared"] = json::Object();
    return o;
}

// The policy written for notes that have no structured tags.
json::Object shortPolicy() {
    json::Object o;
    o["dynamic_enabled"] = true;
    o["allow_multi_parent"] = false;
    return o;
}

void putIfNotEmpty(json::Object& o, std::string_view key, const std::optional<QString>& value) {
    if (value && !value->isEmpty()) o[key] = json::str(*value);
}

json::Object buildMeta(const NoteMeta& m, qint64 updatedAt) {
    json::Object o;
    o["title"] = json::str(m.title);
    if (!m.aliases.isEmpty()) o["aliases"] = json::strArray(m.aliases);
    o["created_at"] = std::int64_t(m.createdMs.value_or(updatedAt));
    o["updated_at"] = std::int64_t(updatedAt);
    o["status"] = m.hidden ? "hidden" : "active";
    o["pinned"] = m.pinned;
    o["kind"] = json::str(noteKindName(m.kind));
    o["sort_hints"] = json::Object();
    o["flags"] = json::Object();
    if (m.headerPresetId) o["header_preset_id"] = json::str(*m.headerPresetId);
    putIfNotEmpty(o, "subtitle", m.subtitle);
    putIfNotEmpty(o, "author_line", m.authorLine);
    putIfNotEmpty(o, "abstract_text", m.abstractText);
    putIfNotEmpty(o, "cover_image_id", m.coverImageId);
    putIfNotEmpty(o, "custom_preset_id", m.customPresetId);
    putIfNotEmpty(o, "title_align", m.titleAlign);
    if (m.dropCapEnabled) o["drop_cap_enabled"] = true;
    // JSON cannot hold a zoom that is not a finite number; leaving it out reads as 1.0
    // instead of making the whole save fail.
    if (m.pageZoom != 1.0 && std::isfinite(m.pageZoom)) o["page_zoom"] = m.pageZoom;
    if (m.dueDateMs) o["due_date_ms"] = std::int64_t(*m.dueDateMs);
    if (m.aiTopic) o["ai_topic"] = *m.aiTopic;
    if (m.styleOverride && !m.styleOverride->isEmpty()) o["style_override"] = m.styleOverride->toJson();
    json::Array decorations = m.decorations ? decorationsToJson(*m.decorations) : json::Array();
    if (m.unreadableDecorations)
        for (const json::Value& kept : *m.unreadableDecorations) decorations.push_back(kept);
    if (!decorations.empty()) o["decorations"] = std::move(decorations);
    return o;
}

json::Object buildTags(const NoteMeta& m, qint64 updatedAt) {
    json::Object o;
    if (m.tagsV2) {
        json::Array list;
        for (const auto& a : m.tagsV2->assignments) list.emplace_back(a.toJson());
        o["assignments"] = std::move(list);
        o["policy"] = m.tagsV2->policy.toJson();
    } else {
        json::Array list;
        for (const QString& tag : m.legacyTags()) {
            json::Object a;
            a["tag_id"] = json::str(tag);
            a["kind"] = "static";
            a["source"] = "user";
            a["confirmed"] = true;
            a["created_at"] = std::int64_t(updatedAt);
            list.emplace_back(std::move(a));
        }
        o["assignments"] = std::move(list);
        o["policy"] = shortPolicy();
    }
    o["styles"] = json::Object();
    return o;
}

QString identityText(const json::Value& v) {
    if (v.is_string()) return json::toQString(v.get_string());
    return json::write(v);
}

}  // namespace

json::Object primaryDocumentMeta(const QString& title, const QString& kindName, qint64 createdMs) {
    json::Object meta;
    meta["title"] = json::str(title);
    meta["created_at"] = std::int64_t(createdMs);
    meta["updated_at"] = std::int64_t(createdMs);
    meta["status"] = "active";
    meta["pinned"] = false;
    meta["kind"] = json::str(kindName);
    meta["sort_hints"] = json::Object();
    meta["flags"] = json::Object();
    return meta;
}

json::Object primaryDocumentSkeleton(const QString& noteId, const QString& title, const QString& kindName,
                                     qint64 createdMs, const QString& blockId) {
    json::Object doc;
    doc["format"] = kPrimaryFormat;
    doc["schema_version"] = kPrimarySchemaVersion;
    doc["note_id"] = json::str(noteId);

    doc["meta"] = primaryDocumentMeta(title, kindName, createdMs);

    json::Object body;
    body["payload_kind"] = kPrimaryPayloadKind;  // first, then the body of the one block
    for (auto& member : doc::bodyOf({doc::textBlock(blockId, doc::block::paragraph, {}, json::Object())}))
        body[member.key()] = std::move(member.value());
    doc["doc"] = std::move(body);

    doc["security"] = security(false);
    doc["resources"] = resources();
    doc["refs"] = refs();

    json::Object tags;
    tags["assignments"] = json::Array();
    tags["policy"] = shortPolicy();
    tags["styles"] = json::Object();
    doc["tags"] = std::move(tags);
    return doc;
}

json::Object buildPrimaryDocument(const QString& noteId, const NoteEntry& entry, const json::Object& docMap,
                                  std::optional<qint64> overrideUpdatedAt) {
    const qint64 updatedAt = overrideUpdatedAt.value_or(Clock::current().nowMs());
    const NoteMeta& meta = entry.meta;

    json::Object doc;
    doc["format"] = kPrimaryFormat;
    doc["schema_version"] = kPrimarySchemaVersion;
    doc["note_id"] = json::str(noteId);
    doc["meta"] = buildMeta(meta, updatedAt);

    json::Object body;
    body["payload_kind"] = kPrimaryPayloadKind;
    for (const auto& member : docMap) {
        // The payload kind is fixed and stays first, whatever the editor's map holds.
        if (member.key() == "payload_kind") continue;
        body[member.key()] = member.value();
    }
    doc["doc"] = std::move(body);

    doc["security"] = security(meta.hasNp);
    doc["resources"] = resources();
    doc["refs"] = refs();
    doc["tags"] = buildTags(meta, updatedAt);
    return doc;
}

NoteMeta noteMetaFromPrimaryDocument(const json::Object& doc) {
    static const json::Object empty;
    const json::Object* metaPtr = json::optObject(doc, "meta");
    const json::Object& m = metaPtr ? *metaPtr : empty;
    NoteMetaOptions o;
    if (const json::Array* aliases = json::optArray(m, "aliases")) o.aliases = json::toStringList(*aliases, "aliases");
    o.hidden = json::optString(m, "status") == QStringLiteral("hidden");
    o.updatedMs = json::optInt(m, "updated_at");
    o.headerPresetId = json::optString(m, "header_preset_id");
    o.subtitle = json::optString(m, "subtitle");
    o.authorLine = json::optString(m, "author_line");
    o.abstractText = json::optString(m, "abstract_text");
    o.coverImageId = json::optString(m, "cover_image_id");
    o.customPresetId = json::optString(m, "custom_preset_id");
    o.titleAlign = json::optString(m, "title_align");
    o.dropCapEnabled = json::isTrue(m, "drop_cap_enabled");
    o.pageZoom = json::optDouble(m, "page_zoom").value_or(1.0);
    o.dueDateMs = json::optInt(m, "due_date_ms");
    o.styleOverride = NoteStyleOverride::fromJson(json::optObject(m, "style_override"));
    if (const json::Object* tags = json::optObject(doc, "tags")) o.tagsV2 = NoteTags::fromJson(*tags);
    if (const json::Object* security = json::optObject(doc, "security"))
        if (const json::Object* lock = json::optObject(*security, "secondary_lock")) o.hasNp = json::isTrue(*lock, "required");
    NoteMeta meta(json::optString(m, "title").value_or(QString()), json::isTrue(m, "pinned"),
                  migrateKind(json::optString(m, "kind").value_or(QStringLiteral("note"))), json::optInt(m, "created_at"),
                  {}, std::move(o));
    if (const json::Object* topic = json::optObject(m, "ai_topic")) meta.aiTopic = *topic;
    if (const json::Array* decorations = json::optArray(m, "decorations")) {
        meta.decorations = decorationsFromJson(*decorations);
        if (json::Array kept = unreadableDecorationsOf(*decorations); !kept.empty()) meta.unreadableDecorations = std::move(kept);
    }
    return meta;
}

bool isPrimaryDocumentAccepted(const json::Object& doc) {
    auto format = doc.find("format");
    if (format != doc.end() && format->value().is_string() && format->value().get_string() == kPrimaryFormat)
        return true;
    auto schema = doc.find("schema");
    return schema != doc.end() && schema->value().is_string() && schema->value().get_string() == kLegacyPrimarySchema;
}

void checkPrimaryDocumentAccepted(const json::Object& doc) {
    if (isPrimaryDocumentAccepted(doc)) return;
    auto named = [&doc](std::string_view key) -> const json::Value* {
        auto it = doc.find(key);
        return it == doc.end() || it->value().is_null() ? nullptr : &it->value();
    };
    const json::Value* id = named("format");
    if (!id) id = named("schema");
    const QString shown = id ? identityText(*id) : QStringLiteral("null");
    throw StateError(QStringLiteral("Unknown schema: %1 (expected qvnote.primary or blocks_v1_primary)").arg(shown));
}

}  // namespace skerrow
