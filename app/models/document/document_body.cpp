#include "models/document/document_body.h"

#include "utils/errors.h"

#include <unordered_map>
#include <unordered_set>

namespace skerrow::doc {

const json::Array* rootOf(const json::Object& doc) {
    const auto root = doc.find("root");
    return root != doc.end() && root->value().is_array() ? &root->value().get_array() : nullptr;
}

const json::Object* blocksOf(const json::Object& doc) {
    const auto blocks = doc.find("blocks");
    return blocks != doc.end() && blocks->value().is_object() ? &blocks->value().get_object() : nullptr;
}

std::vector<const json::Object*> inRootOrder(const json::Object& doc) {
    std::vector<const json::Object*> out;
    const json::Object* blocks = blocksOf(doc);
    if (!blocks) return out;
    const json::Array* root = rootOf(doc);
    if (!root) {
        for (const auto& m : *blocks)
            if (m.value().is_object()) out.push_back(&m.value().get_object());
        return out;
    }
    std::unordered_set<const json::Object*> seen;
    for (const json::Value& id : *root) {
        if (!id.is_string()) continue;
        const auto it = blocks->find(id.get_string());
        if (it == blocks->end() || !it->value().is_object()) continue;
        if (!seen.insert(&it->value().get_object()).second) continue;
        out.push_back(&it->value().get_object());
    }
    return out;
}

std::vector<json::Object*> inRootOrderToChange(json::Object& doc) {
    json::Value* blocks = doc.if_contains("blocks");
    if (!blocks || !blocks->is_object()) return {};
    for (const auto& m : blocks->as_object())
        if (!m.value().is_object()) throw FormatError(QStringLiteral("a block that is not an object"));
    // The order is the read-only walk's; the blocks are this document's own.
    std::vector<json::Object*> out;
    for (const json::Object* b : inRootOrder(doc)) out.push_back(const_cast<json::Object*>(b));
    return out;
}

void renameBlocks(json::Object& doc, const std::function<QString()>& newId) {
    std::unordered_map<std::string, std::string> renamed;
    if (json::Value* blocks = doc.if_contains("blocks"); blocks && blocks->is_object()) {
        json::Object fresh;
        for (auto& [oldId, block] : blocks->as_object()) {
            const QString id = newId();
            json::Value b = block;
            if (b.is_object()) b.as_object()["id"] = json::str(id);
            renamed[std::string(oldId)] = id.toStdString();
            fresh[id.toStdString()] = std::move(b);
        }
        *blocks = std::move(fresh);
    }
    if (json::Value* root = doc.if_contains("root"); root && root->is_array())
        for (json::Value& id : root->as_array())
            if (id.is_string())
                if (auto it = renamed.find(std::string(id.as_string())); it != renamed.end()) id = json::String(it->second);
}

void setBody(json::Object& doc, json::Array root, json::Object blocks) {
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
}

json::Object bodyOf(std::vector<json::Object> blocksInOrder) {
    json::Array root;
    json::Object byId;
    root.reserve(blocksInOrder.size());
    for (json::Object& b : blocksInOrder) {
        const json::Value* id = b.if_contains("id");
        if (!id || !id->is_string()) throw FormatError(QStringLiteral("a block without an id"));
        root.emplace_back(id->get_string());
        byId[id->get_string()] = std::move(b);
    }
    json::Object body;
    setBody(body, std::move(root), std::move(byId));
    return body;
}

void putBlocks(json::Object& doc, json::Array root, json::Object blocks, Put where) {
    // Read strictly first: a damaged root or block map is never written over.
    const json::Array* ownRoot = json::optArray(doc, "root");
    const json::Object* ownBlocks = json::optObject(doc, "blocks");
    if (where == Put::instead) {
        setBody(doc, std::move(root), std::move(blocks));
        return;
    }
    json::Array own = ownRoot ? *ownRoot : json::Array();
    json::Array whole = std::move(where == Put::before ? root : own);
    for (json::Value& id : where == Put::before ? own : root) whole.push_back(std::move(id));
    json::Object all = ownBlocks ? *ownBlocks : json::Object();
    for (auto& m : blocks) all[m.key()] = std::move(m.value());
    setBody(doc, std::move(whole), std::move(all));
}

std::optional<std::vector<const json::Object*>> storedBlocksOf(const json::Object& doc) {
    const auto blocks = doc.find("blocks");
    if (blocks == doc.end() || blocks->value().is_null()) return std::vector<const json::Object*>();
    if (blocks->value().is_object()) return inRootOrder(doc);
    if (!blocks->value().is_array()) return std::nullopt;
    std::vector<const json::Object*> out;
    out.reserve(blocks->value().get_array().size());
    for (const json::Value& b : blocks->value().get_array())
        if (b.is_object()) out.push_back(&b.get_object());
    return out;
}

std::vector<const json::Object*> inRootOrderOrListed(const json::Object& doc) {
    const auto blocks = doc.find("blocks");
    if (blocks != doc.end() && blocks->value().is_null()) throw TypeError(QStringLiteral("blocks is neither a list nor a map"));
    auto found = storedBlocksOf(doc);
    if (!found) throw TypeError(QStringLiteral("blocks is neither a list nor a map"));
    return std::move(*found);
}

}  // namespace skerrow::doc
