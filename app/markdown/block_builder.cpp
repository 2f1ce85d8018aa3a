#include "markdown/block_builder.h"

#include "utils/encoding.h"

#include <algorithm>

namespace skerrow::markdown {

namespace {

json::Object laidOut(const QString& id, const QString& type, json::Value content, std::optional<json::Object> attrs,
                     AttrsPlace place, const boost::json::storage_ptr& storage) {
    json::Object b(storage);
    b.reserve(attrs ? 4 : 3);
    b.emplace("id", json::str(id, storage));
    b.emplace("type", json::str(type, storage));
    if (place == AttrsPlace::beforeContent && attrs) b.emplace("attrs", std::move(*attrs));
    b.emplace("content", std::move(content));
    if (place == AttrsPlace::afterContent && attrs) b.emplace("attrs", std::move(*attrs));
    return b;
}

}  // namespace

QString BlockBuilder::nextId() { return ids_ ? ids_->next() : uuidV4(); }

json::Object BlockBuilder::text(const QString& type, const doc::FormatText& content, std::optional<json::Object> attrs,
                                AttrsPlace place, const boost::json::storage_ptr& storage) {
    return textWithId(nextId(), type, content, std::move(attrs), place, storage);
}

json::Object BlockBuilder::text(const QString& type, const QString& text, json::Array spans,
                                std::optional<json::Object> attrs) {
    json::Object content = doc::textToJson(doc::FormatText{text, {}});
    content["spans"] = std::move(spans);
    return laidOut(nextId(), type, std::move(content), std::move(attrs), AttrsPlace::afterContent, {});
}

json::Object BlockBuilder::object(const QString& type, json::Object content, std::optional<json::Object> attrs,
                                  AttrsPlace place) {
    return objectWithId(nextId(), type, std::move(content), std::move(attrs), place);
}

json::Object BlockBuilder::textWithId(const QString& id, const QString& type, const doc::FormatText& content,
                                      std::optional<json::Object> attrs, AttrsPlace place,
                                      const boost::json::storage_ptr& storage) {
    return laidOut(id, type, doc::textToJson(content, storage), std::move(attrs), place, storage);
}

json::Object BlockBuilder::objectWithId(const QString& id, const QString& type, json::Object content,
                                        std::optional<json::Object> attrs, AttrsPlace place) {
    return laidOut(id, type, std::move(content), std::move(attrs), place, {});
}

json::Object BlockBuilder::headingAttrs(int level) {
    json::Object attrs;
    attrs["level"] = std::clamp(level, 1, 6);
    return attrs;
}

json::Object BlockBuilder::listItemAttrs(const QString& listType, int indent, bool numbered) {
    json::Object attrs;
    attrs["list_type"] = json::str(listType);
    if (numbered) attrs["number"] = 1;
    attrs["indent"] = indent;
    return attrs;
}

json::Object BlockBuilder::todoAttrs(bool checked, int indent) {
    json::Object attrs;
    attrs["checked"] = checked;
    attrs["indent"] = indent;
    return attrs;
}

json::Object BlockBuilder::codeAttrs(const QString& language) {
    json::Object attrs;
    attrs["language"] = json::str(language);
    return attrs;
}

}  // namespace skerrow::markdown
