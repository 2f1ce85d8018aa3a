#pragma once

// The one maker of the blocks that Markdown reads into, for both dialects: a block's id (from
// the reading's id source, or a fresh UUID for the blocks outside clients send), its type, its
// attributes and its content ({"text", "spans"} for a text block), with the attributes of the
// kinds both dialects read made in one place. Each dialect keeps its stored form (the editor's
// attributes lead in headings and list items and are left out where empty; outside clients'
// blocks always carry them, after the content).

#include "models/document/draft_document.h"
#include "utils/json.h"

#include <QString>
#include <optional>

namespace skerrow::markdown {

enum class AttrsPlace { afterContent, beforeContent };

class BlockBuilder {
public:
    // Ids from the reading's source (the editor's dialect).
    explicit BlockBuilder(doc::NodeIdSource& ids) : ids_(&ids) {}
    // Fresh UUIDs (the agent dialect).
    BlockBuilder() = default;

    QString nextId();

    // A text block under a new id; the storage holds the block when given.
    json::Object text(const QString& type, const doc::FormatText& content, std::optional<json::Object> attrs = std::nullopt,
                      AttrsPlace place = AttrsPlace::afterContent, const boost::json::storage_ptr& storage = {});
    // The same with the spans already made as JSON.
    json::Object text(const QString& type, const QString& text, json::Array spans, std::optional<json::Object> attrs);
    // A block whose content is not one text (an image, a table, a folded section, a rule).
    json::Object object(const QString& type, json::Object content, std::optional<json::Object> attrs,
                        AttrsPlace place = AttrsPlace::afterContent);

    // The same under a given id (a block made again in place, or one whose id another names first).
    static json::Object textWithId(const QString& id, const QString& type, const doc::FormatText& content,
                                   std::optional<json::Object> attrs, AttrsPlace place = AttrsPlace::afterContent,
                                   const boost::json::storage_ptr& storage = {});
    static json::Object objectWithId(const QString& id, const QString& type, json::Object content,
                                     std::optional<json::Object> attrs, AttrsPlace place = AttrsPlace::afterContent);

    // ---- the attributes of the kinds both dialects read ----

    // Level 1 to 6 (others clamped).
    static json::Object headingAttrs(int level);
    // listType "ordered" or "unordered"; numbered: the editor's form, with its "number" 1.
    static json::Object listItemAttrs(const QString& listType, int indent, bool numbered);
    static json::Object todoAttrs(bool checked, int indent);
    static json::Object codeAttrs(const QString& language);

private:
    doc::NodeIdSource* ids_ = nullptr;
};

}  // namespace skerrow::markdown
