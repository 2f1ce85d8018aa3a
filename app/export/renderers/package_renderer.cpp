#include "export/renderers/package_renderer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <cmath>

#include "archive/zip_archive.h"
#include "models/document/draft_document.h"
#include "models/primary_note_document.h"
#include "utils/errors.h"

namespace skerrow {

namespace exporting {
Q_DECLARE_LOGGING_CATEGORY(lcExport)
}

namespace {

void writeZip(QIODevice* device, const QList<ZipEntry>& entries, const CancelToken* cancel) {
    const std::unique_ptr<zip::Writer> archive = zip::library().writer(device, true);
    if (!archive->open()) throw IoError(QStringLiteral("Cannot create the archive"));
    const QDateTime now = QDateTime::currentDateTime();
    const QFile::Permissions mode0644 =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    for (const ZipEntry& e : entries) {
        if (cancel) cancel->throwIfCancelled();
        if (!archive->beginEntry({e.name, now, mode0644, zip::kDeflated, 1}))
            throw IoError(QStringLiteral("Cannot write ") + e.name);
        const IoError failed(QStringLiteral("Cannot write ") + e.name);
        if (e.file) {
            QFile in(e.file->path());
            if (!in.open(QIODevice::ReadOnly)) throw failed;
            while (!in.atEnd()) {
                if (cancel) cancel->throwIfCancelled();
                const QByteArray chunk = in.read(ExportRunFile::kChunkBytes);
                if (chunk.isEmpty() || archive->write(chunk.constData(), chunk.size()) != chunk.size()) throw failed;
            }
        } else if (archive->write(e.bytes.constData(), e.bytes.size()) != e.bytes.size()) {
            throw failed;
        }
        archive->endEntry();
        if (archive->entryError() != zip::kOk) throw failed;
    }
    archive->close();
    if (archive->error() != zip::kOk) throw IoError(QStringLiteral("Cannot finish the archive"));
}

}  // namespace

QByteArray writeZipArchive(const QList<ZipEntry>& entries) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    writeZip(&buffer, entries, nullptr);
    return out;
}

void writeZipArchiveInto(const QString& path, const QList<ZipEntry>& entries, const CancelToken* cancel) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw IoError(QStringLiteral("Cannot write the temporary file ") + path);
    writeZip(&out, entries, cancel);
    if (!out.flush()) throw IoError(QStringLiteral("Cannot write the temporary file ") + path);
}

std::shared_ptr<ExportRunFile> writeZipArchiveFile(const QList<ZipEntry>& entries) {
    std::shared_ptr<ExportRunFile> archive = ExportRunFile::create();
    writeZipArchiveInto(archive->path(), entries);
    return archive;
}

namespace {

std::int64_t epochMs(const QDateTime& t) {
    return t.isValid() ? std::int64_t(t.toMSecsSinceEpoch()) : 0;
}

}  // namespace

json::Object PackageRenderer::generateIndex(const QList<ExportDocument>& docs) {
    json::Array items;
    for (const ExportDocument& d : docs) {
        const ExportMetadata& m = d.metadata;
        json::Object item;
        item["id"] = json::str(d.noteId);
        item["kind"] = json::str(m.kind && !m.kind->isEmpty() ? *m.kind : QStringLiteral("note"));
        item["title"] = json::str(m.title);
        if (!m.aliases.isEmpty()) item["aliases"] = json::strArray(m.aliases);
        item["tags"] = json::strArray(m.tags);
        item["pinned"] = m.pinned;
        item["hidden"] = false;
        item["created"] = epochMs(m.created);
        item["updated"] = epochMs(m.updated);
        items.emplace_back(std::move(item));
    }
    json::Object index;
    index["items"] = std::move(items);
    return index;
}

json::Object PackageRenderer::packageDocument(const json::Object& loaded, const QString& noteId) {
    if (isPrimaryDocumentAccepted(loaded)) {
        json::Object doc = loaded;
        // The export's loader lends a stored document the draft reader's payload member.
        doc.erase("payload_kind");
        return doc;
    }
    json::Object doc;
    doc["format"] = kPrimaryFormat;
    doc["schema_version"] = kPrimarySchemaVersion;
    doc["note_id"] = json::str(noteId);
    if (const json::Object* meta = json::optObject(loaded, "meta")) doc["meta"] = *meta;
    json::Object body;
    body["payload_kind"] = kPrimaryPayloadKind;
    if (const json::Object* draftBody = json::optObject(loaded, "doc"))
        for (const auto& member : *draftBody)
            if (member.key() != "payload_kind") body[member.key()] = member.value();
    doc["doc"] = std::move(body);
    return doc;
}

QString PackageRenderer::safeAttachmentName(const QString& suggested) {
    QString name;
    name.reserve(suggested.size());
    for (QChar c : suggested) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':' || u < 0x20 || u == 0x7F) name += u'_';
        else name += c;
    }
    name = name.trimmed();
    if (name.isEmpty() || name.count(u'.') == name.size()) return QStringLiteral("attachment");
    return name;
}

QString PackageRenderer::uniqueName(const QString& name, const QSet<QString>& taken) {
    if (!taken.contains(name)) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken.contains(candidate)) return candidate;
    }
}

QCoro::Task<std::shared_ptr<ExportRunFile>> PackageRenderer::renderPackage(QList<ExportDocument> docs, ExportContext ctx) {
    QList<ZipEntry> entries;
    json::Object index = generateIndex(docs);
    index["format_version"] = 2;
    entries.append({QStringLiteral("index.partial.json"), json::writeUtf8(index)});
    for (const ExportDocument& d : docs) {
        ctx.cancelToken().throwIfCancelled();
        std::optional<json::Object> loaded;
        try {
            loaded = co_await ctx.loadDraftJson()(d.noteId);
        } catch (const std::exception& e) {
            // The note is written from its export document instead.
            qCDebug(exporting::lcExport).noquote()
                << QStringLiteral("[Export] loadDraftJson failed for ") + d.noteId + QStringLiteral(": ") +
                       QString::fromUtf8(e.what());
        }
        const QString base = QStringLiteral("notes/") + d.noteId;
        if (loaded && !loaded->empty())
            entries.append({base + QStringLiteral(".json"), json::writeUtf8(packageDocument(*loaded, d.noteId))});
        else
            entries.append({base + QStringLiteral(".md"), markdown_.renderText(d, ctx.options()).toUtf8()});
        QSet<QString> taken;
        const QString folder = QStringLiteral("notes/attachments/") + d.noteId + u'/';
        for (const ResolvedResource& r : d.resources.items()) {
            const QString name = uniqueName(safeAttachmentName(r.suggestedFileName()), taken);
            taken.insert(name);
            entries.append({folder + name, r.bytes, r.file});
        }
    }
    // The worker knows the file by its path alone, so the artifact is its only holder and the
    // file goes as soon as the artifact does.
    std::shared_ptr<ExportRunFile> archive = ExportRunFile::create();
    auto zip = [entries = std::move(entries), path = archive->path(), cancel = ctx.cancelToken()] {
        writeZipArchiveInto(path, entries, &cancel);
        return true;
    };
    co_await onWorker(std::move(zip));
    co_return archive;
}

QCoro::Task<QByteArray> PackageRenderer::renderToBytes(ExportDocument doc, ExportContext ctx) {
    QList<ExportDocument> docs;
    docs.append(std::move(doc));
    std::shared_ptr<ExportRunFile> archive = co_await renderPackage(std::move(docs), std::move(ctx));
    co_return archive->readAll();
}

QCoro::Task<ExportArtifact> PackageRenderer::renderDocument(ExportDocument doc, ExportContext ctx) {
    const QString title = doc.metadata.title;
    const QString name = suggestFileName(doc);
    QList<ExportDocument> docs;
    docs.append(std::move(doc));
    std::shared_ptr<ExportRunFile> archive = co_await renderPackage(std::move(docs), std::move(ctx));
    ExportArtifact a{title, std::nullopt, std::nullopt, name};
    a.file = std::move(archive);
    co_return a;
}

QCoro::Task<std::optional<ExportArtifact>> PackageRenderer::renderBatch(QList<ExportDocument> docs, ExportContext ctx) {
    const qsizetype n = docs.size();
    const QString name = suggestBatchFileName(docs, ctx);
    std::shared_ptr<ExportRunFile> archive = co_await renderPackage(std::move(docs), std::move(ctx));
    ExportArtifact a{QString::number(n) + QStringLiteral(" Notes"), std::nullopt, std::nullopt, name};
    a.file = std::move(archive);
    co_return a;
}

QString PackageRenderer::suggestBatchFileName(const QList<ExportDocument>& docs, const ExportContext& ctx) const {
    return sanitizeFileName(ctx.vaultName(), QStringLiteral("notes")) + u'_' + QString::number(docs.size()) + u'_' +
           timestamp() + QStringLiteral(".qvn");
}

}  // namespace skerrow
