#include "services/tabs/note_flows.h"

#include "config/s.h"
#include "core/editor/blocks/block_kind.h"
#include "models/document/document_body.h"
#include "services/notes/file_service.h"
#include "services/notes/note_creation_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <unordered_map>

namespace skerrow::tabs {

namespace {

constexpr int kHeadingLines = 15;
constexpr int kTitleMax = 60;

QString shortened(const QString& title) { return title.size() <= kTitleMax ? title : title.left(kTitleMax); }

qint64 msOf(QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); }
QDate firstDay() { return QDate(1970, 1, 1); }
QDate lastDay() { return QDate(2100, 1, 1); }

}  // namespace

std::optional<QString> titleFromContent(const QString& content) {
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+"));
    static const QRegularExpression hashes(QStringLiteral("^#+\\s*"));
    static const QRegularExpression punctuation(
        QStringLiteral("^(`{3,}|~{3,}|[-*_=]{3,}|[>\\s#*\\-+`_~|\\\\]+)$"));
    static const QRegularExpression zhPreamble(
        QStringLiteral("^(当然|好的|以下是|下面是|如下是|根据您|为您|我为您|这是|以下为|下面为)"));
    static const QRegularExpression enPreamble(
        QStringLiteral("^(sure|certainly|of course|here (is|are)|below (is|are)|as requested|as asked|"
                       "i have (created|generated|written|drafted|prepared)|the following (is|are)|please find)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marks[] = {
        QRegularExpression(QStringLiteral("^#+\\s*")),       QRegularExpression(QStringLiteral("^>\\s*")),
        QRegularExpression(QStringLiteral("^\\d+\\.\\s+")),  QRegularExpression(QStringLiteral("^[-*+]\\s+")),
        QRegularExpression(QStringLiteral("^\\*{1,3}|_{1,3}")),
    };
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (int i = 0; i < std::min<int>(kHeadingLines, int(lines.size())); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || !heading.match(line).hasMatch()) continue;
        const QString title = QString(line).remove(hashes).trimmed();
        if (!title.isEmpty()) return shortened(title);
    }
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || punctuation.match(line).hasMatch() || zhPreamble.match(line).hasMatch() ||
            enPreamble.match(line).hasMatch())
            continue;
        QString title = line;
        for (const QRegularExpression& m : marks) title.remove(m);
        title = title.trimmed();
        if (!title.isEmpty()) return shortened(title);
    }
    return std::nullopt;
}

PreparedNote prepareNewNote(VaultSession& session, const QString& content, const QStringList& tagNames) {
    if (!session.isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
    if (!session.store().isUnlocked())
        throw StateError(ErrorCode::locked, localized(QStringLiteral("Vault not unlocked"), QStringLiteral("仓库未解锁")));
    notes::CreateRequest request;
    const bool hasContent = !content.trimmed().isEmpty();
    request.title = (hasContent ? titleFromContent(content) : std::nullopt).value_or(NoteCreationService::defaultTitle());
    if (hasContent) request.markdown = content;
    request.tagNames = tagNames;
    return session.notes().prepareCreate(std::move(request));
}

QCoro::Task<NewNote> createNoteFromContent(std::shared_ptr<VaultSession> session, QString content,
                                           QStringList tagNames) {
    if (!session) throw StateError(QStringLiteral("FileService not initialized"));
    PreparedNote prepared = prepareNewNote(*session, content, tagNames);
    const NewNote made{prepared.created.record.id, prepared.created.record.title};
    co_await session->notes().persistCreated(std::move(prepared));
    co_return made;
}

QString duplicateTitle(const QString& sourceTitle) {
    const QString base = sourceTitle.trimmed().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题"))
                                                         : sourceTitle;
    return base + QStringLiteral(" - ") + localized(QStringLiteral("Copy"), QStringLiteral("副本"));
}

json::Object duplicateDocument(const json::Object& source, const QString& title, qint64 nowMs) {
    // A deep copy: the source document is shared with caches and must not change.
    json::Object copy = json::parseObject(json::write(source));
    if (json::Value* meta = copy.if_contains("meta"); meta && meta->is_object()) {
        json::Object& m = meta->as_object();
        m["title"] = json::str(title);
        m["created_at"] = nowMs;
        m["updated_at"] = nowMs;
        m["pinned"] = false;
    }
    if (json::Value* doc = copy.if_contains("doc"); doc && doc->is_object())
        doc::renameBlocks(doc->as_object(), [] { return uuidV4(); });
    if (copy.contains("derived")) copy["derived"] = nullptr;
    return copy;
}

QCoro::Task<DuplicateResult> duplicateNote(std::shared_ptr<VaultSession> session, QString sourceId) {
    if (!session || !session->isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
    EncryptedRepo& store = session->store();
    const std::optional<IndexRecord> record = store.findRecord(sourceId);
    if (!record || record->trashed) throw StateError(ErrorCode::notFound, localized(QStringLiteral("File not found"), QStringLiteral("文件未找到")));
    // Pending edits of the source go into the copy, also a save of them being written now.
    if (const std::optional<NoteId> id = NoteId::tryFrom(sourceId)) co_await session->notes().settle(*id);
    const std::optional<QString> password = session->notes().notePasswordFor(sourceId, std::nullopt);
    const bool protectedNote = store.hasNotePassword(sourceId);
    // The copy would otherwise be readable without the password that guards the source.
    if (protectedNote && !password)
        throw StateError(ErrorCode::notePasswordRequired,
                         localized(QStringLiteral("Open the note with its note password first, then duplicate it"),
                                   QStringLiteral("请先用笔记密码打开此笔记，再复制")));
    notes::ReadRequest read{sourceId, password};
    const std::optional<json::Object> source = co_await session->notes().read(std::move(read));
    if (!source) throw StateError(ErrorCode::notFound, localized(QStringLiteral("File not found"), QStringLiteral("文件未找到")));

    DuplicateResult result;
    result.title = duplicateTitle(record->title);
    const json::Object copy = duplicateDocument(*source, result.title, Clock::current().nowMs());

    notes::CreateRequest create;
    create.title = result.title;
    create.tagNames = record->tags;
    create.options.kind = record->kind;
    // The document's write below saves the index with the copy's record: one save, not two.
    create.options.deferIndexSave = true;
    const notes::CreateResult made = co_await session->notes().create(std::move(create));
    result.noteId = made.noteId;

    // Attachment bytes are stored under each note's own key: read them from the source and
    // store them again under the copy.
    // A named list: a temporary ranged over across the loop's waits is not safe with GCC 12.
    const QStringList names = store.listAttachmentNames(sourceId);
    for (const QString& name : names) {
        QByteArray bytes = co_await store.readAttachment(sourceId, name, password);
        co_await store.saveAttachment(std::move(bytes), result.noteId, name);
        ++result.attachments;
    }
    if (protectedNote) {
        notes::NotePasswordRequest lock{result.noteId, *password, store.getNpHint(sourceId), std::nullopt};
        co_await session->notes().setNotePassword(std::move(lock));
        session->files().cacheNpPassword(result.noteId, *password);
    }
    notes::WriteDocumentRequest write{result.noteId, copy};
    co_await session->notes().writeDocument(std::move(write));
    co_return result;
}

qint64 createdOnDay(std::optional<qint64> createdMs, QDate day) {
    QTime time(0, 0);
    if (createdMs && *createdMs > 0) time = QDateTime::fromMSecsSinceEpoch(*createdMs).time();
    const qint64 earliest = msOf(firstDay(), QTime(0, 0));
    const qint64 latest = msOf(lastDay(), QTime(0, 0)) - 1;
    return std::clamp(msOf(day, time), earliest, latest);
}

QDate createdPickerStart(std::optional<qint64> createdMs, const QString& filePath) {
    QDate start;
    if (createdMs && *createdMs > 0) {
        start = QDateTime::fromMSecsSinceEpoch(*createdMs).date();
    } else {
        const QFileInfo info(filePath);
        QDateTime earliest = info.lastModified();
        const QDateTime changed = info.metadataChangeTime();
        if (changed.isValid() && (!earliest.isValid() || changed < earliest)) earliest = changed;
        start = earliest.isValid() ? earliest.date() : Clock::current().now().date();
    }
    return std::clamp(start, firstDay(), lastDay());
}

QCoro::Task<qint64> changeCreatedAt(std::shared_ptr<VaultSession> session, QString noteId, QDate day) {
    if (!session || !session->isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
    co_await session->notes().setCreatedDate(noteId, day);
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    co_return record ? record->created : createdOnDay(std::nullopt, day);
}

}  // namespace skerrow::tabs
