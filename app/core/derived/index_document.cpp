#include "core/derived/index_document.h"

#include "core/editor/blocks/block_kind.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"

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
    const json::Object* body = doc::objectMember(doc, "doc");
    if (!body) return {};
    return doc::storedBlocksOf(*body).value_or(BlockList());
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
