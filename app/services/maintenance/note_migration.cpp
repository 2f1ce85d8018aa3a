#include "services/maintenance/note_migration.h"

#include "config/s.h"
#include "core/document/doc_conversions.h"
#include "models/document/draft_document.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("G");

NoteMigrationResult started(const QString& id, const QString& title) {
    NoteMigrationResult r;
    r.noteId = id;
    r.title = title;
    r.timestamp = migrationTimestamp(Clock::current().nowMs());
    return r;
}

json::Object primaryDocument(const IndexRecord& record, const json::Object& body, qint64 nowMs) {
    json::Object meta{{"title", json::str(record.title)},
                      {"created_at", record.created},
                      {"updated_at", nowMs},
                      {"status", record.hidden ? "hidden" : "active"},
                      {"pinned", record.pinned},
                      {"kind", json::str(record.kind)},
                      {"sort_hints", json::Object{}},
                      {"flags", json::Object{}}};
    json::Object doc{{"payload_kind", "blocks_v2_primary"}, {"root", body.at("root")}, {"blocks", body.at("blocks")}};
    json::Array assignments;
    for (const QString& tag : record.tags)
        assignments.emplace_back(json::Object{{"tag_id", json::str(tag)},
                                              {"kind", "static"},
                                              {"source", "user"},
                                              {"confirmed", true},
                                              {"created_at", nowMs}});
    return json::Object{
        {"format", "qvnote.primary"},
        {"schema_version", 2},
        {"note_id", json::str(record.id)},
        {"meta", std::move(meta)},
        {"doc", std::move(doc)},
        {"security", json::Object{{"secondary_lock", json::Object{{"required", record.hasNp},
                                                                   {"title_visible", true},
                                                                   {"cache_policy", "session"}}},
                                  {"access", json::Object{}},
                                  {"rules_version", 1}}},
        {"resources", json::Object{{"registry_version", 1}, {"items", json::Object{}}, {"inline_refs", json::Array{}},
                                   {"attachments", json::Array{}}}},
        {"refs", json::Object{{"declared", json::Object{}}}},
        {"tags", json::Object{{"assignments", std::move(assignments)},
                              {"policy", json::Object{{"dynamic_enabled", true}, {"allow_multi_parent", false}}},
                              {"styles", json::Object{}}}}};
}

}  // namespace

json::Object legacyBodyDocument(const QString& legacyText) {
    docconv::FrontMatterSplit split = docconv::splitFrontMatter(legacyText);
    // The line break that closed the front matter is not the body's.
    if (split.frontMatter && split.body.startsWith(QLatin1Char('\n'))) split.body.remove(0, 1);
    json::Object block = doc::rawMarkdownBlock(doc::kRawMarkdownBlockId, split.body);
    block["attrs"] = json::Object{};
    json::Array root;
    root.emplace_back(json::str(doc::kRawMarkdownBlockId));
    json::Object blocks;
    blocks[doc::kRawMarkdownBlockId.toStdString()] = std::move(block);
    json::Object out;
    out["root"] = std::move(root);
    out["blocks"] = std::move(blocks);
    return out;
}

QString legacyDocumentHash(const json::Object& body) { return sha256Hex(json::writeUtf8(body)); }

NoteMigration& NoteMigration::instance() {
    static NoteMigration migration;
    return migration;
}

QCoro::Task<NoteMigrationResult> NoteMigration::migrateNote(std::shared_ptr<VaultSession> session, QString noteId,
                                                           bool dryRun, std::optional<QString> notePassword) {
    if (!session) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::shared_ptr<EncryptedRepo> store = session->storeShared();
    try {
        const QList<IndexRecord> records = co_await store->list();
        const IndexRecord* record = nullptr;
        for (const IndexRecord& r : records)
            if (r.id == noteId) record = &r;
        if (!record) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
        const IndexRecord rec = *record;
        NoteMigrationResult result = started(rec.id, rec.title);
        if (store->primaryJsonExists(rec.id)) {
            result.success = true;
            result.skipped = true;
            co_return result;
        }
        if (rec.hasNp && !notePassword) {
            result.requiresNp = true;
            result.errorReason = QStringLiteral("Requires secondary password");
            co_return result;
        }
        QString text;
        try {
            text = co_await store->readPlain(rec.id, notePassword);
        } catch (const std::exception& e) {
            result.errorReason = QStringLiteral("Read failed: ") + errorText(e);
            co_return result;
        }
        result.oldSizeBytes = text.toUtf8().size();
        const json::Object body = legacyBodyDocument(text);
        result.docHash = legacyDocumentHash(body);
        if (dryRun) {
            result.success = true;
            result.newSizeBytes = json::writeUtf8(body).size();
            co_return result;
        }
        json::Object primary = primaryDocument(rec, body, Clock::current().nowMs());
        result.newSizeBytes = json::writeUtf8(primary).size();
        notes::WriteDocumentRequest write{rec.id, std::move(primary)};
        co_await session->notes().writeDocument(std::move(write));
        log::info(kTag, QStringLiteral("Migrated note: %1 (%2)").arg(rec.id, rec.title));
        result.success = true;
        co_return result;
    } catch (const std::exception& e) {
        NoteMigrationResult failed = started(noteId, localizedOrEnglish(QStringLiteral("Unknown"), QStringLiteral("未知")));
        failed.errorReason = localizedOrEnglish(QStringLiteral("Migration failed: "), QStringLiteral("迁移失败: ")) + errorText(e);
        co_return failed;
    }
}

QCoro::Task<MigrationReport> NoteMigration::migrateAll(std::shared_ptr<VaultSession> session, bool dryRun,
                                                      Progress progress, NotePasswords passwords) {
    if (running_) throw StateError(ErrorCode::conflict, QStringLiteral("Migration already in progress"));
    running_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{running_};
    if (!session) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::shared_ptr<EncryptedRepo> store = session->storeShared();
    MigrationReport report;
    report.startedAt = migrationTimestamp(Clock::current().nowMs());
    report.dryRun = dryRun;
    const QList<IndexRecord> records = co_await store->list();
    int position = 0;
    for (const IndexRecord& r : records) {
        ++position;
        if (progress) progress(position, int(records.size()), r.id, r.title);
        std::optional<QString> password;
        if (r.hasNp && passwords) password = passwords(r.id);
        report.results << co_await migrateNote(session, r.id, dryRun, password);
    }
    report.completedAt = migrationTimestamp(Clock::current().nowMs());
    report.summary = MigrationReport::summarize(report.results);
    report.save(store->rootPath());
    log::info(kTag, QStringLiteral("Migration report saved"));
    co_return report;
}

}  // namespace skerrow
