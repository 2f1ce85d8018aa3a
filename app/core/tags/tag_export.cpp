#include "core/tags/tag_export.h"

#include "core/tags/tag_service_v2.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

bool present(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it != o.end() && !it->value().is_null();
}

QString optionalString(const json::Object& o, std::string_view key, const char* what) {
    if (!present(o, key)) return {};
    const json::Value& v = o.at(key);
    if (!v.is_string()) throw FormatError(QStringLiteral("\"%1\" is not a string").arg(QString::fromLatin1(what)));
    return json::toQString(v.get_string());
}

}  // namespace

json::Object TagNodeExport::toJson() const {
    json::Object o;
    o["tag_id"] = json::str(tagId);
    o["name"] = json::str(name);
    if (!parents.isEmpty()) o["parents"] = json::strArray(parents);
    return o;
}

TagNodeExport TagNodeExport::fromJson(const json::Object& o) {
    TagNodeExport t;
    t.tagId = optionalString(o, "tag_id", "tag_id");
    t.name = optionalString(o, "name", "name");
    if (const auto it = o.find("parents"); it != o.end() && it->value().is_array())
        for (const json::Value& p : it->value().get_array())
            if (p.is_string()) t.parents << json::toQString(p.get_string());
    return t;
}

QString exportTimeText(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString suggestedExportFileName(const QDate& localDay) {
    return QStringLiteral("skerrow_tags_%1.json").arg(localDay.toString(QStringLiteral("yyyy-MM-dd")));
}

json::Object TagExportData::toJson() const {
    json::Object o;
    o["version"] = version;
    o["exported_at"] = json::str(exportTimeText(exportedAt));
    json::Array list;
    for (const TagNodeExport& t : tags) list.emplace_back(t.toJson());
    o["tags"] = std::move(list);
    json::Object st;
    for (const auto& [id, style] : styles) st[json::str(id)] = style.toJson();
    o["styles"] = std::move(st);
    return o;
}

TagExportData TagExportData::fromJson(const json::Object& o, const QDateTime& readAt) {
    TagExportData d;
    if (present(o, "version")) {
        const std::optional<std::int64_t> v = json::integerValue(o.at("version"));
        if (!v) throw FormatError(QStringLiteral("\"version\" is not an integer"));
        d.version = *v;
    }
    const QString at = optionalString(o, "exported_at", "exported_at");
    d.exportedAt = at.isEmpty() ? QDateTime() : QDateTime::fromString(at, Qt::ISODateWithMs);
    if (!d.exportedAt.isValid()) d.exportedAt = readAt;
    if (present(o, "tags")) {
        const json::Value& v = o.at("tags");
        if (!v.is_array()) throw FormatError(QStringLiteral("\"tags\" is not a list"));
        for (const json::Value& e : v.get_array()) {
            if (!e.is_object()) throw FormatError(QStringLiteral("an entry of \"tags\" is not an object"));
            d.tags << TagNodeExport::fromJson(e.get_object());
        }
    }
    if (present(o, "styles")) {
        const json::Value& v = o.at("styles");
        if (!v.is_object()) throw FormatError(QStringLiteral("\"styles\" is not an object"));
        for (const auto& member : v.get_object()) {
            if (!member.value().is_object())
                throw FormatError(QStringLiteral("the style of %1 is not an object").arg(json::toQString(member.key())));
            d.styles.insert(json::toQString(member.key()), TagStyle::fromJson(member.value().get_object()));
        }
    }
    return d;
}

QByteArray TagExportData::toFileBytes() const {
    QByteArray bytes = json::writeIndentedUtf8(toJson(), 2);
    while (bytes.endsWith('\n')) bytes.chop(1);
    return bytes;
}

TagExportData TagExportData::fromFileBytes(const QByteArray& bytes, const QDateTime& readAt) {
    const json::Value v = json::parseUtf8(bytes);
    if (!v.is_object()) throw FormatError(QStringLiteral("the file does not hold a JSON object"));
    return fromJson(v.get_object(), readAt);
}

TagExportData collectTagExport(const TagServiceV2& service, const QDateTime& now) {
    TagExportData d;
    d.exportedAt = now;
    for (const TagNode& n : service.allTags()) d.tags << TagNodeExport{n.tagId, n.name, n.parents};
    d.styles = service.tagStyles();
    return d;
}

QCoro::Task<TagImportResult> importTagData(TagServiceV2& service, TagExportData data) {
    TagImportResult r;
    const qint64 now = Clock::current().nowMs();
    QList<TagNodeExport> added;
    service.beginBatch();
    std::exception_ptr failure;
    try {
        for (const TagNodeExport& t : data.tags) {
            if (t.tagId.trimmed().isEmpty()) {
                r.errors << QStringLiteral("Tag %1: %2").arg(t.name, QStringLiteral("no tag_id"));
                continue;
            }
            if (service.graph().node(t.tagId)) {
                ++r.skipped;
                continue;
            }
            try {
                TagNode node = TagNode::make(t.name.isEmpty() ? t.tagId : t.name, t.tagId);
                node.createdAt = now;
                co_await service.addTagNode(node);
                ++r.imported;
                added << t;
            } catch (const std::exception& e) {
                r.errors << QStringLiteral("Tag %1: %2").arg(t.tagId, errorText(e));
            }
        }
        // Links after every tag is in, through the graph's checks; last first keeps the order.
        for (const TagNodeExport& t : added)
            for (qsizetype i = t.parents.size() - 1; i >= 0; --i) {
                try {
                    co_await service.addParent(t.tagId, t.parents[i]);
                } catch (const std::exception& e) {
                    r.errors << QStringLiteral("Tag %1: %2").arg(t.tagId, errorText(e));
                }
            }
        for (const auto& [id, style] : data.styles) {
            try {
                co_await service.setStyle(id, style);
                ++r.stylesImported;
            } catch (const std::exception& e) {
                r.errors << QStringLiteral("Style %1: %2").arg(id, errorText(e));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await service.endBatch();
    if (failure) std::rethrow_exception(failure);
    co_return r;
}

}  // namespace skerrow
