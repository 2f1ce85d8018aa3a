#include "export/models/export_document_json.h"

#include <QJsonArray>

namespace skerrow {

namespace {

QJsonValue valueOf(const QVariant& v);

QJsonObject spanJson(const ExportSpan& s) {
    QJsonObject o{{QStringLiteral("type"), valueName(s.type)},
                  {QStringLiteral("start"), s.start},
                  {QStringLiteral("end"), s.end}};
    if (s.data) o.insert(QStringLiteral("data"), valueOf(*s.data));
    return o;
}

QJsonValue valueOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<ExportSpan>()) return spanJson(v.value<ExportSpan>());
    if (v.typeId() == QMetaType::QVariantMap) {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) o.insert(it.key(), valueOf(it.value()));
        return o;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QJsonArray a;
        for (const QVariant& e : v.toList()) a.append(valueOf(e));
        return a;
    }
    return QJsonValue::fromVariant(v);
}

QJsonArray textsOf(const QStringList& l) { return QJsonArray::fromStringList(l); }

}  // namespace

QJsonObject exportDocumentToJson(const ExportDocument& doc) {
    const ExportMetadata& m = doc.metadata;
    QJsonObject meta{{QStringLiteral("title"), m.title},
                     {QStringLiteral("tags"), textsOf(m.tags)},
                     {QStringLiteral("aliases"), textsOf(m.aliases)},
                     {QStringLiteral("pinned"), m.pinned}};
    if (m.kind) meta.insert(QStringLiteral("kind"), *m.kind);
    QJsonArray blocks;
    for (const ExportBlock& b : doc.blocks) {
        QJsonArray spans;
        for (const ExportSpan& s : b.content.spans) spans.append(spanJson(s));
        QJsonObject o{{QStringLiteral("id"), b.id},
                      {QStringLiteral("type"), valueName(b.type)},
                      {QStringLiteral("level"), b.level},
                      {QStringLiteral("content"),
                       QJsonObject{{QStringLiteral("text"), b.content.text}, {QStringLiteral("spans"), spans}}},
                      {QStringLiteral("data"), valueOf(b.data)}};
        if (b.listNumber) o.insert(QStringLiteral("listNumber"), *b.listNumber);
        blocks.append(o);
    }
    QJsonArray resources;
    for (const ResolvedResource& r : doc.resources.items()) {
        QJsonObject o{{QStringLiteral("id"), r.id},
                      {QStringLiteral("mime"), r.mimeType},
                      {QStringLiteral("bytes"), qint64(r.bytes.size())},
                      {QStringLiteral("fileName"), r.suggestedFileName()}};
        if (r.width) o.insert(QStringLiteral("width"), *r.width);
        if (r.height) o.insert(QStringLiteral("height"), *r.height);
        resources.append(o);
    }
    return {{QStringLiteral("noteId"), doc.noteId},
            {QStringLiteral("metadata"), meta},
            {QStringLiteral("blocks"), blocks},
            {QStringLiteral("resources"), resources},
            {QStringLiteral("decorations"), int(doc.decorations.size())}};
}

}  // namespace skerrow
