#include "core/derived/index_document.h"

namespace skerrow::indexdoc {

namespace {

const json::Object& emptyObject() {
    static const json::Object none;
    return none;
}

void addObjects(const json::Array& items, BlockList& out) {
    out.reserve(out.size() + items.size());
    for (const json::Value& v : items)
        if (v.is_object()) out.push_back(&v.get_object());
}

}  // namespace

BlockList blocks(const json::Object& doc) {
    BlockList out;
    auto body = doc.find("doc");
    if (body == doc.end() || !body->value().is_object()) return out;
    auto it = body->value().get_object().find("blocks");
    if (it == body->value().get_object().end()) return out;
    if (it->value().is_object()) {
        out.reserve(it->value().get_object().size());
        for (const auto& member : it->value().get_object())
            if (member.value().is_object()) out.push_back(&member.value().get_object());
    } else if (it->value().is_array()) {
        addObjects(it->value().get_array(), out);
    }
    return out;
}

BlockList children(const json::Object& block) {
    BlockList out;
    if (const json::Array* items = json::optArray(block, "children")) addObjects(*items, out);
    return out;
}

qint64 updatedAt(const json::Object& doc, qint64 fallback) {
    const json::Object& meta = section(doc, "meta");
    return json::optIntTruncating(meta, "updated_at").value_or(fallback);
}

QString title(const json::Object& doc) {
    return json::stringOr(section(doc, "meta"), "title", QStringLiteral("Untitled"));
}

const json::Object& section(const json::Object& doc, std::string_view key) {
    const json::Object* o = json::optObject(doc, key);
    return o ? *o : emptyObject();
}

}  // namespace skerrow::indexdoc
