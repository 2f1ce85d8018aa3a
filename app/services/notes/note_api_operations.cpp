#include "services/notes/note_api_operations.h"

#include "config/s.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "core/tags/tag_service_v2.h"
#include "core/vault/agent_api_notes.h"
#include "markdown/markdown_reader.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <cmath>
#include <variant>

namespace skerrow {

namespace {

constexpr int kPrepareGroup = 4;
constexpr int kWriteGroup = 8;

StateError vaultNotUnlocked() {
    return StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
}

std::shared_ptr<EncryptedRepo> unlockedStore(const NoteService& notes) {
    auto repo = notes.store();
    if (!repo->masterKey()) throw vaultNotUnlocked();
    return repo;
}

QString titleFrom(const std::optional<QString>& title) {
    if (!title || title->isEmpty()) return NoteCreationService::defaultTitle();
    return InputSanitizer::sanitizeTitle(*title);
}

// Optional metadata keys of a new note, in their fixed order.
struct MetaInputs {
    std::optional<QString> headerPreset;
    std::optional<QString> subtitle;
    std::optional<bool> dropCap;
    std::optional<QString> coverImageId;
    std::optional<QString> dueDate;
    std::optional<QString> taskStatus;
    std::optional<QString> taskPriority;
    std::optional<QString> paperStyle;
};

NoteTaskFields taskFieldsOf(const MetaInputs& in) {
    NoteTaskFields f;
    if (in.dueDate) f.dueDateMs = agentapi::parseTimeMs(*in.dueDate);
    f.status = in.taskStatus;
    f.priority = in.taskPriority;
    return f;
}

void putOptionalMeta(json::Object& meta, const MetaInputs& in) {
    if (in.headerPreset) meta["header_preset_id"] = json::str(*in.headerPreset);
    if (in.subtitle) meta["subtitle"] = json::str(InputSanitizer::sanitizeSubtitle(*in.subtitle));
    if (in.dropCap) meta["drop_cap_enabled"] = *in.dropCap;
    if (in.coverImageId) meta["cover_image_id"] = json::str(*in.coverImageId);
    if (in.paperStyle) {
        json::Object style;
        style["paper_style"] = json::str(*in.paperStyle);
        meta["style_override"] = std::move(style);
    }
}

json::Array tagResults(const TagServiceV2& tags, const QStringList& tagIds) {
    json::Array out;
    for (const QString& id : tagIds) {
        json::Object t;
        t["id"] = json::str(id);
        const std::optional<TagNode> node = tags.getTag(id);
        t["name"] = json::str(node ? node->name : id);
        out.emplace_back(std::move(t));
    }
    return out;
}

json::Object createdResult(const IndexRecord& record, const json::Array& tags) {
    json::Object r;
    r["id"] = json::str(record.id);
    r["title"] = json::str(record.title);
    r["tags"] = tags;
    r["kind"] = json::str(record.kind);
    r["createdMs"] = std::int64_t(record.created);
    return r;
}

struct ConvertedDoc {
    InitialDoc doc;
    bool truncated = false;
    double keptFraction = 1.0;
};

// The editor's dialect reads the program's own Markdown whole, as a paste or an import would.
ConvertedDoc editorDocFromMarkdown(const QString& content) {
    doc::NodeIdSource ids;
    ConvertedDoc out;
    out.doc.inlineMathSpans = true;
    for (json::Object& block : markdown::readMarkdown(content, ids).objects()) {
        const QString id = doc::blockId(block);
        if (id.isEmpty() || out.doc.blocks.contains(json::str(id))) continue;
        out.doc.root.push_back(id);
        out.doc.blocks[json::str(id)] = std::move(block);
    }
    return out;
}

// The converter writes inline formulas as spans, never as "$" in the text: the document says
// so, or its "$5 and $10" would read as a formula when opened.
ConvertedDoc fromConverted(const MarkdownBlocksResult& converted) {
    ConvertedDoc out{InitialDoc{converted.blocks, converted.root}, converted.truncated, converted.keptFraction};
    out.doc.inlineMathSpans = true;
    return out;
}

// Agent dialect: MarkdownTooLarge for tables beyond the converter's bounds.
ConvertedDoc docFromMarkdown(const QString& content, markdown::Dialect dialect,
                             const MarkdownToBlocks::WikiResolver& resolve) {
    if (dialect == markdown::Dialect::editor) return editorDocFromMarkdown(content);
    return fromConverted(MarkdownToBlocks::convert(content, resolve));
}


QCoro::Task<std::shared_ptr<const MarkdownBlocksResult>> convertShared(QString content, MarkdownToBlocks::WikiResolver resolve) {
    MarkdownBlocksResult converted = co_await MarkdownToBlocks::convertInWorker(std::move(content), std::move(resolve));
    co_return std::make_shared<const MarkdownBlocksResult>(std::move(converted));
}

// A note that holds only the start of its Markdown says so, with the share it holds.
void putTruncation(json::Object& result, const ConvertedDoc& converted) {
    if (!converted.truncated) return;
    result["truncated"] = true;
    result["keptFraction"] = std::round(converted.keptFraction * 1000.0) / 1000.0;
}

// One item of a batch, read strictly: each key a text or a truth value, or absent.
struct BatchItem {
    std::optional<QString> title, content, kind, headerPreset, subtitle, coverImageId, dueDate, taskStatus, taskPriority,
        paperStyle;
    std::optional<bool> pinned, dropCap;
};

BatchItem readItem(const json::Object& o) {
    BatchItem i;
    i.title = json::optString(o, "title");
    i.content = json::optString(o, "content");
    i.kind = json::optString(o, "kind");
    i.pinned = json::optBool(o, "pinned");
    i.headerPreset = json::optString(o, "headerPreset");
    i.subtitle = json::optString(o, "subtitle");
    i.dropCap = json::optBool(o, "dropCap");
    i.coverImageId = json::optString(o, "coverImageId");
    i.dueDate = json::optString(o, "dueDate");
    i.taskStatus = json::optString(o, "taskStatus");
    i.taskPriority = json::optString(o, "taskPriority");
    i.paperStyle = json::optString(o, "paperStyle");
    return i;
}

struct BatchPrep {
    QString title;
    std::optional<IndexRecord> record;
    QString targetPath;
    QString encryptedJson;
    json::Object successResult;
    std::optional<QString> failure;
};

// Everything of one item that needs no store: runs on a worker, inputs by copy.
// converted: the item's content as blocks, or the text of the error that refused it.
using BatchConversion = std::variant<std::monostate, std::shared_ptr<const MarkdownBlocksResult>, QString>;

BatchPrep prepareBatchNote(NoteCreationService& creation, const crypto::SecretKey& masterKey, const QStringList& tagIds, const json::Array& tagJson,
                           const BatchConversion& conversion, const QString& vaultPath,
                           const json::Object& item) {
    BatchPrep prep;
    if (auto title = item.find("title"); title != item.end() && title->value().is_string())
        prep.title = json::toQString(title->value().get_string());
    try {
        const BatchItem in = readItem(item);
        const QString title = titleFrom(in.title);
        prep.title = title;
        const QString kind = in.kind.value_or(QStringLiteral("journal"));
        NoteCreationResult created =
            creation.createInMemory(kind, masterKey, tagIds, title, vaultPath);
        IndexRecord& record = created.record;
        if (const QString* refused = std::get_if<QString>(&conversion)) throw StateError(*refused);
        const auto* blocks = std::get_if<std::shared_ptr<const MarkdownBlocksResult>>(&conversion);
        const ConvertedDoc converted = blocks && *blocks ? fromConverted(**blocks)
                                                         : ConvertedDoc{NoteCreationService::emptyDocument()};
        const InitialDoc& doc = converted.doc;
        json::Object meta;
        meta["title"] = json::str(title);
        meta["created_at"] = std::int64_t(record.created);
        meta["updated_at"] = std::int64_t(record.created);
        meta["status"] = "active";
        meta["pinned"] = in.pinned.value_or(false);
        meta["kind"] = json::str(kind);
        const MetaInputs inputs{in.headerPreset, in.subtitle, in.dropCap, in.coverImageId, in.dueDate,
                                in.taskStatus, in.taskPriority, in.paperStyle};
        putOptionalMeta(meta, inputs);
        NoteApiOperations::applyTaskFields(record, meta, taskFieldsOf(inputs));
        meta["sort_hints"] = json::Object();
        meta["flags"] = json::Object();
        const json::Object document =
            NoteCreationService::buildDocument(record.id, std::move(meta), doc, record.tags, record.created);
        prep.encryptedJson = crypto::encryptTextWithDek(created.dek, json::write(document));
        prep.targetPath = QDir(created.entry->vaultDir()).filePath(QStringLiteral("notes/") + record.id + QStringLiteral(".json.enc"));
        prep.successResult = createdResult(record, tagJson);
        prep.successResult["status"] = 201;
        putTruncation(prep.successResult, converted);
        prep.record = record;
    } catch (const std::exception& e) {
        prep.failure = errorText(e);
    }
    return prep;
}

json::Object failureResult(const BatchPrep& prep) {
    json::Object r;
    r["title"] = json::str(prep.title);
    r["error"] = json::str(prep.failure.value_or(QString()));
    r["status"] = 500;
    return r;
}

}  // namespace

QStringList NoteApiOperations::tagIdsFor(TagServiceV2& tags, const QStringList& names) {
    QStringList ids;
    for (const QString& name : names) {
        const QString clean = InputSanitizer::sanitizeTagName(name);
        if (!clean.isEmpty()) ids.push_back(tags.ensureTagSync(clean));
    }
    return ids;
}

void NoteApiOperations::applyTaskFields(IndexRecord& record, json::Object& meta, const NoteTaskFields& fields) {
    if (fields.dueDateMs) {
        meta["due_date_ms"] = std::int64_t(*fields.dueDateMs);
        record.setDueDateMs(fields.dueDateMs);
    }
    if (fields.status) record.setTaskStatus(fields.status);
    if (fields.priority) record.setTaskPriority(fields.priority);
}

PreparedNote NoteApiOperations::prepareNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                                            std::optional<QString> title, ApiCreateOptions options) {
    auto repo = unlockedStore(notes_);
    const bool hasContent = content && !content->isEmpty();
    // First, so that refused Markdown creates no tags either.
    std::optional<ConvertedDoc> converted;
    if (hasContent && options.converted && options.dialect == markdown::Dialect::agent)
        converted = fromConverted(*options.converted);
    else if (hasContent)
        converted = docFromMarkdown(*content, options.dialect, options.resolveWikiLink);
    const QString finalTitle = titleFrom(title);
    TagServiceV2& tags = notes_.tags();
    const QStringList tagIds = tagIdsFor(tags, tagNames.value_or(QStringList()));
    PreparedNote prepared{
        notes_.creation().createInMemory(options.kind, *repo->masterKey(), tagIds, finalTitle, repo->rootPath()),
        {}, {}};
    if (hasContent) prepared.created.entry->setBody(*content);

    json::Object overrides;
    if (options.pinned) overrides["pinned"] = true;
    const MetaInputs inputs{options.headerPreset, options.subtitle, options.dropCap, options.coverImageId,
                            options.dueDate, options.taskStatus, options.taskPriority, options.paperStyle};
    putOptionalMeta(overrides, inputs);
    applyTaskFields(prepared.created.record, overrides, taskFieldsOf(inputs));
    prepared.persist.deferIndexSave = options.deferIndexSave;
    if (!overrides.empty()) prepared.persist.metaOverrides = std::move(overrides);
    if (converted) prepared.persist.initialDoc = converted->doc;
    prepared.result = createdResult(prepared.created.record, tagResults(tags, tagIds));
    if (converted) putTruncation(prepared.result, *converted);
    return prepared;
}

QCoro::Task<json::Object> NoteApiOperations::persistPrepared(PreparedNote prepared) {
    json::Object result = std::move(prepared.result);
    co_await notes_.creation().persistToStorage(std::move(prepared.created), std::move(prepared.persist));
    co_return result;
}

QCoro::Task<json::Object> NoteApiOperations::createNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                                                        std::optional<QString> title, ApiCreateOptions options) {
    if (options.dialect == markdown::Dialect::agent && content && !content->isEmpty() && !options.converted) {
        unlockedStore(notes_);  // a locked vault refuses before any work
        std::shared_ptr<const MarkdownBlocksResult> converted = co_await convertShared(*content, options.resolveWikiLink);
        options.converted = std::move(converted);
    }
    PreparedNote prepared = prepareNote(std::move(content), std::move(tagNames), std::move(title), std::move(options));
    json::Object result = co_await persistPrepared(std::move(prepared));
    co_return result;
}

QCoro::Task<json::Object> NoteApiOperations::createNoteBatch(json::Array items,
                                                             MarkdownToBlocks::WikiResolver resolveWikiLink) {
    auto repo = unlockedStore(notes_);
    NoteCreationService& creation = notes_.creation();
    TagServiceV2& tags = notes_.tags();
    const QString vaultPath = repo->rootPath();
    const crypto::SecretKey masterKey = *repo->masterKey();

    // Tags first, one item after another, before anything is prepared.
    std::vector<QStringList> tagIds;
    std::vector<json::Array> tagJson;
    for (const auto& item : items) {
        const json::Object& o = json::asObject(item, "batch item");
        QStringList names;
        if (const json::Array* list = json::optArray(o, "tags")) names = json::toStringList(*list, "tags");
        tagIds.push_back(tagIdsFor(tags, names));
        tagJson.push_back(tagResults(tags, tagIds.back()));
    }

    const int n = int(items.size());
    // The contents convert on workers; their wiki links resolve here, where the note list is.
    std::vector<BatchConversion> conversions(static_cast<size_t>(n));
    for (int start = 0; start < n; start += kPrepareGroup) {
        std::vector<std::pair<int, QCoro::Task<MarkdownBlocksResult>>> group;
        for (int i = start; i < std::min(n, start + kPrepareGroup); ++i) {
            const json::Object& o = items[size_t(i)].as_object();
            const auto content = o.find("content");
            if (content == o.end() || !content->value().is_string() || content->value().get_string().empty()) continue;
            group.emplace_back(i, MarkdownToBlocks::convertInWorker(json::toQString(content->value().get_string()), resolveWikiLink));
        }
        for (auto& [i, task] : group) {
            try {
                MarkdownBlocksResult converted = co_await task;
                conversions[size_t(i)] = std::make_shared<const MarkdownBlocksResult>(std::move(converted));
            } catch (const std::exception& e) {
                conversions[size_t(i)] = errorText(e);
            }
        }
    }
    std::vector<BatchPrep> preps(static_cast<size_t>(n));
    for (int start = 0; start < n; start += kPrepareGroup) {
        std::vector<QCoro::Task<BatchPrep>> group;
        for (int i = start; i < std::min(n, start + kPrepareGroup); ++i) {
            auto work = [&creation, masterKey, ids = tagIds[size_t(i)], tj = tagJson[size_t(i)], vaultPath,
                         conversion = conversions[size_t(i)], item = items[size_t(i)].as_object()] {
                return prepareBatchNote(creation, masterKey, ids, tj, conversion, vaultPath, item);
            };
            group.push_back(runInWorker(std::move(work)));
        }
        for (int k = 0; k < int(group.size()); ++k) preps[size_t(start + k)] = co_await group[size_t(k)];
    }

    std::vector<int> sound;
    for (int i = 0; i < n; ++i)
        if (!preps[size_t(i)].failure) sound.push_back(i);
    for (size_t start = 0; start < sound.size(); start += kWriteGroup) {
        std::vector<std::pair<int, QCoro::Task<void>>> writes;
        for (size_t k = start; k < std::min(sound.size(), start + kWriteGroup); ++k) {
            BatchPrep& p = preps[size_t(sound[k])];
            writes.emplace_back(sound[k], repo->atomicSave(p.targetPath, p.encryptedJson));
        }
        for (auto& [i, write] : writes) {
            try {
                co_await write;
            } catch (const std::exception& e) {
                preps[size_t(i)].failure = errorText(e);
            }
        }
    }

    // Records enter the index in item order, under the master key in force now.
    json::Array results;
    int successCount = 0;
    const std::optional<crypto::SecretKey>& currentKey = repo->masterKey();
    if (!currentKey) throw vaultNotUnlocked();
    for (BatchPrep& p : preps) {
        if (p.failure) {
            results.emplace_back(failureResult(p));
            continue;
        }
        IndexRecord record = *p.record;
        if (!currentKey->equals(masterKey)) {
            const std::optional<json::Object> wrap = record.wrap("mk");
            const crypto::SecretKey dek = crypto::unwrapDek(masterKey, crypto::Wrapped::fromJson(*wrap));
            record.wraps["mk"] = crypto::wrapDek(*currentKey, dek.bytes()).toJson();
        }
        repo->insertIndexRecord(record);
        results.emplace_back(p.successResult);
        ++successCount;
    }
    if (successCount > 0) co_await repo->saveIndex();
    for (const BatchPrep& p : preps)
        if (!p.failure) notes_.publish(NoteChangeKind::created, p.record->id);
    json::Object out;
    out["results"] = std::move(results);
    out["successCount"] = successCount;
    co_return out;
}

void NoteApiOperations::refuseWhileEdited(const QString& noteId) const {
    if (notes_.isNoteBusy(noteId))
        throw StateError(ErrorCode::conflict, localized(QStringLiteral("Note is being edited, try again later: ") + noteId,
                                   QStringLiteral("笔记正在编辑中，请稍后再试: ") + noteId));
}

QCoro::Task<void> NoteApiOperations::editContent(Edit edit, QString content, QString noteId,
                                                 MarkdownToBlocks::WikiResolver resolveWikiLink) {
    refuseWhileEdited(noteId);
    auto repo = notes_.store();
    auto guard = co_await notes_.writeQueue(noteId).lock();
    refuseWhileEdited(noteId);  // an editor save may have started while waiting for the queue
    std::optional<json::Object> found = co_await repo->readPrimaryJson(noteId);
    if (!found) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
    json::Object doc = std::move(*found);
    const MarkdownBlocksResult converted = co_await MarkdownToBlocks::convertInWorker(content, resolveWikiLink);
    refuseWhileEdited(noteId);  // an editor may have opened the note while the text converted
    if (converted.truncated)
        log::error(QStringLiteral("NoteService"), QStringLiteral("Markdown for %1 cut to %2 blocks (%3% of its text)")
                                                      .arg(noteId)
                                                      .arg(converted.root.size())
                                                      .arg(qRound(converted.keptFraction * 100)));

    json::Object body;
    if (const json::Object* existing = json::optObject(doc, "doc")) body = *existing;
    const doc::Put where = edit == Edit::prepend  ? doc::Put::before
                           : edit == Edit::append ? doc::Put::after
                                                  : doc::Put::instead;
    doc::putBlocks(body, json::strArray(converted.root), converted.blocks, where);
    doc["doc"] = std::move(body);
    if (auto meta = doc.find("meta"); meta != doc.end() && meta->value().is_object())
        meta->value().as_object()["updated_at"] = std::int64_t(Clock::current().nowMs());
    auto written = std::make_shared<const json::Object>(doc);
    // The record is stamped with the edit (a mutator, even one that changes nothing, has the store
    // stamp "updated" and save the index), as every other write of the note's text does.
    EncryptedRepo::RecordMutator stamp = [](IndexRecord&) {};
    co_await repo->writePrimaryJson(noteId, std::move(doc), std::nullopt, std::move(stamp));
    notes_.countOutsideWrite(noteId);
    notes_.clearPrimaryJsonCache(noteId);
    notes_.publish(NoteChangeKind::written, noteId, std::move(written));
}

QCoro::Task<void> NoteApiOperations::deleteNote(QString noteId) {
    refuseWhileEdited(noteId);
    auto repo = notes_.store();
    auto guard = co_await notes_.writeQueue(noteId).lock();
    refuseWhileEdited(noteId);
    co_await repo->moveToTrash(noteId);
    notes_.clearPrimaryJsonCache(noteId);
    notes_.cleanupDebounceState(noteId);
    notes_.publish(NoteChangeKind::trashed, noteId);
}

}  // namespace skerrow
