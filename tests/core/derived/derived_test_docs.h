#pragma once

// Small index documents for the derived index tests.

#include "utils/errors.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace skerrow::test {

inline json::Object block(const QString& id, const QString& type, const QString& text = {}) {
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = json::str(type);
    json::Object content;
    if (!text.isNull()) content["text"] = json::str(text);
    b["content"] = std::move(content);
    return b;
}

// Declared references: ref id -> target note id.
inline json::Object refs(std::initializer_list<std::pair<QString, QString>> links) {
    json::Object declared;
    for (const auto& [ref, target] : links) {
        json::Object t;
        t["note_id"] = json::str(target);
        json::Object d;
        d["target"] = std::move(t);
        d["mode"] = "reference";
        declared[json::str(ref)] = std::move(d);
    }
    json::Object r;
    r["declared"] = std::move(declared);
    return r;
}

struct DocSpec {
    QString title = QStringLiteral("Untitled");
    std::optional<qint64> updatedAt = 1000;
    QStringList paragraphs;
    std::vector<json::Object> extraBlocks;
    json::Object refs;
    QStringList tagIds;
};

// An index document whose blocks are an object (block id -> block), as the home page gives it.
inline json::Object indexDoc(const DocSpec& spec) {
    json::Object meta;
    meta["title"] = json::str(spec.title);
    if (spec.updatedAt) meta["updated_at"] = std::int64_t(*spec.updatedAt);
    json::Object blocks;
    int n = 0;
    for (const QString& p : spec.paragraphs) {
        const QString id = QStringLiteral("p%1").arg(n++);
        blocks[json::str(id)] = block(id, QStringLiteral("paragraph"), p);
    }
    for (const json::Object& b : spec.extraBlocks) blocks[json::str(QStringLiteral("x%1").arg(n++))] = b;
    json::Object doc;
    doc["blocks"] = std::move(blocks);
    json::Object tags;
    tags["tag_ids"] = json::strArray(spec.tagIds);
    json::Object out;
    out["meta"] = std::move(meta);
    out["doc"] = std::move(doc);
    out["refs"] = spec.refs;
    out["tags"] = std::move(tags);
    out["resources"] = json::Object();
    return out;
}

}  // namespace skerrow::test
