#include "services/notes/note_creation_service.h"

#include "config/s.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "models/primary_note_document.h"
#include "services/process/signal_service.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace skerrow {

namespace {

// The block writer's text block (key order id, type, content, attrs).
json::Object block(const QString& id, const QString& type, const QString& text, json::Object attrs) {
    return doc::textBlock(id, type, doc::FormatText{text, {}}, std::move(attrs));
}

json::Object lineBlock(const QString& id, const QString& line) {
    // "." of these patterns never takes a line break or carriage return, so a line that
    // ends with "\r" falls through to a rule tested on the trimmed line.
    static const auto opts = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression todo(QStringLiteral(R"(^(\s*)- \[([ xX])\]\s+([^\r\n]*)$)"), opts);
    static const QRegularExpression heading(QStringLiteral(R"(^(#{1,6})\s+([^\r\n]*)$)"), opts);
    static const QRegularExpression ordered(QStringLiteral(R"(^(\s*)([0-9]+)\.\s+([^\r\n]*)$)"), opts);
    static const QRegularExpression unordered(QStringLiteral(R"(^(\s*)[-*+]\s+([^\r\n]*)$)"), opts);
    static const QRegularExpression quote(QStringLiteral(R"(^>\s*([^\r\n]*)$)"), opts);
    const QString trimmed = line.trimmed();
    auto indent = [](const QRegularExpressionMatch& m) { return std::int64_t(m.capturedLength(1) / 2); };
    if (auto m = todo.match(line); m.hasMatch()) {
        json::Object attrs;
        attrs["checked"] = m.captured(2).trimmed().toLower() == QLatin1String("x");
        attrs["indent"] = indent(m);
        return block(id, doc::block::todoItem, m.captured(3), std::move(attrs));
    }
    if (auto m = heading.match(trimmed); m.hasMatch()) {
        json::Object attrs;
        attrs["level"] = std::int64_t(m.capturedLength(1));
        return block(id, doc::block::heading, m.captured(2), std::move(attrs));
    }
    if (auto m = ordered.match(line); m.hasMatch()) {
        json::Object attrs;
        attrs["list_type"] = "ordered";
        attrs["indent"] = indent(m);
        return block(id, doc::block::listItem, m.captured(3), std::move(attrs));
    }
    if (auto m = unordered.match(line); m.hasMatch()) {
        json::Object attrs;
        attrs["list_type"] = "unordered";
        attrs["indent"] = indent(m);
        return block(id, doc::block::listItem, m.captured(2), std::move(attrs));
    }
    if (auto m = quote.match(trimmed); m.hasMatch()) return block(id, doc::block::blockquote, m.captured(1), {});
    return block(id, doc::block::paragraph, line, {});
}

}  // namespace

QString NoteCreationService::defaultTitle() {
    const QDateTime now = Clock::current().now().toLocalTime();
    return QStringLiteral("%1-%2").arg(now.date().year()).arg(now.toString(QStringLiteral("MM-dd HH:mm")));
}

InitialDoc NoteCreationService::linesToBlocks(const QString& content) {
    InitialDoc doc;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const QString id = uuidV4();
        doc.root.push_back(id);
        doc.blocks[json::str(id)] = lineBlock(id, line);
    }
    return doc;
}

InitialDoc NoteCreationService::emptyDocument() {
    InitialDoc doc;
    const QString id = uuidV4();
    doc.root.push_back(id);
    doc.blocks[json::str(id)] = block(id, doc::block::paragraph, QString(), {});
    return doc;
}


json::Object NoteCreationService::buildDocument(const QString& noteId, json::Object meta, const InitialDoc& initial,
                                                const QStringList& tagIds, qint64 createdMs) {
    // The skeleton gives the fixed sections in their order; meta, doc and tags are this note's own.
    json::Object doc = primaryDocumentSkeleton(noteId, QString(), QString(), createdMs, QStringLiteral("-"));
    doc["meta"] = std::move(meta);
    json::Object body;
    body["payload_kind"] = kPrimaryPayloadKind;
    doc::setBody(body, json::strArray(initial.root), initial.blocks);
    if (initial.inlineMathSpans) body[doc::kInlineMathMember] = doc::kInlineMathSpans;
    doc["doc"] = std::move(body);
    json::Array assignments;
    for (const QString& tagId : tagIds) {
        json::Object a;
        a["tag_id"] = json::str(tagId);
        a["kind"] = "static";
        a["source"] = "user";
        a["confirmed"] = true;
        a["created_at"] = std::int64_t(createdMs);
        assignments.emplace_back(std::move(a));
    }
    json::Object& tags = doc["tags"].as_object();
    tags["assignments"] = std::move(assignments);
    return doc;
}

NoteCreationResult NoteCreationService::createInMemory(const QString& kindText, const crypto::SecretKey& masterKey,
                                                       const QStringList& tagIds, const QString& title,
                                                       const QString& vaultPath) {
    const qint64 now = Clock::current().nowMs();
    const QString id = uuidV4();
    crypto::SecretKey dek(crypto::randBytes(crypto::kKeyBytes));

    IndexRecord record;
    record.id = id;
    record.kind = kindText;
    record.title = title;
    record.tags = tagIds;
    record.created = now;
    record.updated = now;
    record.wraps["mk"] = crypto::wrapDek(masterKey, dek.bytes()).toJson();

    NoteMetaOptions o;
    o.enc = true;
    o.alg = QStringLiteral("aes-gcm");
    o.updatedMs = now;
    NoteMeta meta(title, false, migrateKind(kindText), now, tagIds, std::move(o));
    auto entry = std::make_shared<NoteEntry>(QDir(vaultPath).filePath(QStringLiteral("notes/%1.md.enc").arg(id)),
                                             std::move(meta), QString(), now);
    return NoteCreationResult{std::move(entry), std::move(record), std::move(dek)};
}

QList<IndexRecord> NoteCreationService::persistingRecords() const {
    QList<IndexRecord> out;
    for (const auto& [key, record] : persisting_) out.push_back(record);
    return out;
}

QCoro::Task<void> NoteCreationService::persistToStorage(NoteCreationResult result, PersistOptions options) {
    const quint64 key = nextPersist_++;
    Completion<void> done;
    inflight_.emplace(key, done);
    persisting_.emplace(key, result.record);
    const QString noteId = result.record.id;
    Failed kept{result, options};
    std::exception_ptr failure;
    try {
        co_await doPersist(std::move(result), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    inflight_.erase(key);
    persisting_.erase(key);
    if (failure)
        failed_.insert(noteId, std::move(kept));
    else
        failed_.remove(noteId);
    if (failure) {
        done.fail(failure);
        std::rethrow_exception(failure);
    }
    done.complete();
}

bool NoteCreationService::isPersisting(const QString& noteId) const {
    for (const auto& [key, record] : persisting_)
        if (record.id == noteId) return true;
    return false;
}

QCoro::Task<void> NoteCreationService::awaitPersistOf(QString noteId) {
    std::vector<Completion<void>> running;
    for (const auto& [key, record] : persisting_)
        if (record.id == noteId)
            if (auto it = inflight_.find(key); it != inflight_.end()) running.push_back(it->second);
    for (auto& done : running) co_await done;
}

QCoro::Task<void> NoteCreationService::retryPersist(QString noteId) {
    if (isPersisting(noteId)) {
        co_await awaitPersistOf(noteId);
        co_return;
    }
    const auto it = failed_.constFind(noteId);
    if (it == failed_.constEnd()) co_return;
    Failed again = *it;
    co_await persistToStorage(std::move(again.result), std::move(again.options));
}

QCoro::Task<void> NoteCreationService::awaitInflightPersists() {
    std::vector<Completion<void>> running;
    for (const auto& [key, done] : inflight_) running.push_back(done);
    std::exception_ptr first;
    for (auto& done : running) {
        try {
            co_await done;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

QCoro::Task<void> NoteCreationService::doPersist(NoteCreationResult result, PersistOptions options) {
    try {
        auto keep = requireStore(store_);
        IndexRecord record = result.record;
        const qint64 created = record.created;

        InitialDoc initial;
        if (options.initialDoc)
            initial = *options.initialDoc;
        else if (!options.initialContent.isEmpty())
            initial = linesToBlocks(options.initialContent);
        else
            initial = emptyDocument();

        json::Object meta = primaryDocumentMeta(record.title, record.kind, created);
        if (options.metaOverrides)
            for (const auto& member : *options.metaOverrides) meta[member.key()] = member.value();
        const json::Object doc = buildDocument(record.id, std::move(meta), initial, record.tags, created);
        const QString sealed = crypto::encryptTextWithDek(result.dek, json::write(doc));
        const QString path = QDir(result.entry->vaultDir()).filePath(QStringLiteral("notes/") + record.id + QStringLiteral(".json.enc"));
        co_await keep->atomicSave(path, sealed);

        // Wrapped again under the master key in force now: a password change may have run meanwhile.
        if (!keep->masterKey()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        record.wraps["mk"] = crypto::wrapDek(*keep->masterKey(), result.dek.bytes()).toJson();
        keep->insertIndexRecord(record);
        if (!options.deferIndexSave) co_await keep->saveIndex();
        if (changes_) changes_(NoteChangeKind::created, record.id, std::make_shared<const json::Object>(doc));
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(
            SignalType::error, localized(QStringLiteral("Note persist failed: "), QStringLiteral("笔记持久化失败: ")) + errorText(e));
        throw;
    }
}

}  // namespace skerrow
