#include "services/notes/note_drafts.h"

#include "platform/app_paths.h"
#include "services/notes/legacy_note_text.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>

namespace skerrow {

SaveManager& NoteDrafts::writer() {
    if (!writer_) writer_ = std::make_unique<SaveManager>();
    return *writer_;
}

QString NoteDrafts::draftRootDir() {
    const QString dir = QDir(AppPaths::appDataDir()).filePath(QStringLiteral("drafts"));
    fileio::ensureDir(dir);
    return dir;
}

QString NoteDrafts::draftKeyForNote(const NoteEntry& entry) { return sha256HexOfText(entry.storedPath({})); }

QString NoteDrafts::draftFileForNote(const NoteEntry& entry) {
    return QDir(draftRootDir()).filePath(draftKeyForNote(entry) + QStringLiteral(".draft.json.enc"));
}

QString NoteDrafts::computeBaseMarkdownHash(const NoteEntry& entry, const TagNames& names) {
    return sha256HexOfText(LegacyNoteText::serialize(entry.meta, entry.text, names));
}

bool NoteDrafts::isDraftMatchingBase(const QString& draftJson, const NoteEntry& entry, const TagNames& names) {
    json::Value parsed;
    try {
        parsed = json::parse(draftJson);
    } catch (const AppError&) {
        return false;
    }
    if (!parsed.is_object()) return false;
    const json::Object& draft = parsed.get_object();
    auto it = draft.find("base_markdown_hash");
    if (it == draft.end() || !it->value().is_string() || it->value().get_string().empty()) return false;
    return json::toQString(it->value().get_string()) == computeBaseMarkdownHash(entry, names);
}

QCoro::Task<void> NoteDrafts::saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt) {
    const QString file = draftFileForNote(*entry);
    const quint64 seq = ++nextDraft_;
    newestDraft_.insert(file, seq);
    const std::shared_ptr<State> state = state_;
    const quint64 epoch = state->epoch;
    // The key is taken here, where the store lives; reading, stamping and encrypting a large
    // draft happen on a worker, so that typing in a long note does not wait on them.
    std::optional<crypto::SecretKey> dek;
    if (encrypt) dek = requireStore(store_)->draftPayloadDek(entry->id());
    const qint64 now = Clock::current().nowMs();
    ++state->preparing;
    std::optional<QByteArray> text;
    try {
        // The tags are named here: the worker never reads the tag service.
        text = co_await stampInWorker(std::move(draftJson), entry->meta, entry->meta.tags(*names_), entry->text, now,
                                      std::move(dek));
    } catch (...) {
        --state->preparing;
        throw;
    }
    --state->preparing;
    // Stopped or gone while the worker ran: nothing of the owner is touched.
    if (epoch != state->epoch) throw SaveCancelledError();
    if (!text) co_return;  // not a draft document: nothing to keep
    // A newer draft of the note started after this one: it carries everything this one had.
    if (newestDraft_.value(file) != seq) co_return;
    newestDraft_.remove(file);
    co_await writer().save(file, std::move(*text));
}

QCoro::Task<void> NoteDrafts::settle() {
    const std::shared_ptr<State> state = state_;
    while (state->preparing > 0) co_await yieldToEventLoop();
    if (writer_) co_await writer_->settle();
}

// Not a coroutine: the worker's closure is built here, outside any coroutine frame.
QCoro::Task<std::optional<QByteArray>> NoteDrafts::stampInWorker(QString draftJson, NoteMeta meta, QStringList tagNames,
                                                              QString body, qint64 nowMs,
                                                              std::optional<crypto::SecretKey> dek) {
    return runInWorker([draftJson = std::move(draftJson), meta = std::move(meta), tagNames = std::move(tagNames),
                        body = std::move(body), nowMs, dek = std::move(dek)]() -> std::optional<QByteArray> {
        return stampedDraft(draftJson, meta, tagNames, body, nowMs, dek);
    });
}

std::optional<QByteArray> NoteDrafts::stampedDraft(const QString& draftJson, const NoteMeta& meta, const QStringList& tagNames,
                                                const QString& body, qint64 nowMs,
                                                const std::optional<crypto::SecretKey>& dek) {
    json::Object draft;
    try {
        json::Value parsed = json::parse(draftJson);
        if (!parsed.is_object()) return std::nullopt;
        draft = std::move(parsed.get_object());
    } catch (const AppError&) {
        return std::nullopt;
    }
    auto absentOrNull = [&draft](std::string_view key) {
        auto it = draft.find(key);
        return it == draft.end() || it->value().is_null();
    };
    if (absentOrNull("format")) draft["format"] = "qvnote.draft";
    if (absentOrNull("schema_version")) draft["schema_version"] = 1;
    draft["base_markdown_hash"] = json::str(sha256HexOfText(LegacyNoteText::serializeNamed(meta, tagNames, body)));
    draft["updated_at"] = std::int64_t(nowMs);
    // Each form holds the note whole: each goes as soon as the next is made, and none is a text
    // (the sealed draft is made from the document's bytes and stays bytes to the file).
    QByteArray bytes = json::writeTextBytes(draft);
    draft = json::Object();
    if (!dek) return bytes;
    return crypto::encryptBytesWithDekUtf8(*dek, std::move(bytes));
}

QCoro::Task<std::optional<QString>> NoteDrafts::tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                        std::optional<QString> npPassword) {
    const QString file = draftFileForNote(*entry);
    if (!QFile::exists(file)) co_return std::nullopt;
    const QString text = decodeUtf8Strict(fileio::readAll(file));
    if (!decrypt) co_return text;
    if (entry->meta.hasNp && !npPassword) co_return std::nullopt;
    try {
        auto repo = requireStore(store_);
        QString plain = co_await repo->decryptDraftPayloadWithNoteDek(entry->id(), text, npPassword);
        co_return plain;
    } catch (const std::exception& e) {
        log::info(QStringLiteral("NoteService"), QStringLiteral("draft not readable: ") + errorText(e));
        co_return std::nullopt;
    }
}

void NoteDrafts::deleteDraft(const NoteEntry& entry) {
    const QString file = draftFileForNote(entry);
    if (QFile::exists(file) && !QFile::remove(file))
        throw IoError(QStringLiteral("Cannot delete %1").arg(file));
}

}  // namespace skerrow
