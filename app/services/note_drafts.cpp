#include "services/note_drafts.h"

#include "platform/app_paths.h"
#include "services/current_store.h"
#include "services/legacy_note_text.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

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

QString NoteDrafts::draftKeyForNote(const NoteEntry& entry) { return sha256HexOfText(entry.file); }

QString NoteDrafts::draftFileForNote(const NoteEntry& entry) {
    return QDir(draftRootDir()).filePath(draftKeyForNote(entry) + QStringLiteral(".draft.json.enc"));
}

QString NoteDrafts::computeBaseMarkdownHash(const NoteEntry& entry) {
    return sha256HexOfText(LegacyNoteText::serialize(entry.meta, entry.text));
}

bool NoteDrafts::isDraftMatchingBase(const QString& draftJson, const NoteEntry& entry) {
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
    return json::toQString(it->value().get_string()) == computeBaseMarkdownHash(entry);
}

QCoro::Task<void> NoteDrafts::saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt) {
    const QString file = draftFileForNote(*entry);
    const QString baseHash = computeBaseMarkdownHash(*entry);
    json::Object draft;
    try {
        json::Value parsed = json::parse(draftJson);
        if (!parsed.is_object()) co_return;
        draft = std::move(parsed.get_object());
    } catch (const AppError&) {
        co_return;  // not a draft document: nothing to keep
    }
    auto absentOrNull = [&draft](std::string_view key) {
        auto it = draft.find(key);
        return it == draft.end() || it->value().is_null();
    };
    if (absentOrNull("format")) draft["format"] = "qvnote.draft";
    if (absentOrNull("schema_version")) draft["schema_version"] = 1;
    draft["base_markdown_hash"] = json::str(baseHash);
    draft["updated_at"] = std::int64_t(Clock::current().nowMs());
    QString text = json::write(draft);
    if (encrypt) text = currentStore()->encryptDraftPayloadWithNoteDek(text, entry->id());
    co_await writer().save(file, text);
}

QCoro::Task<std::optional<QString>> NoteDrafts::tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                        std::optional<QString> npPassword) {
    const QString file = draftFileForNote(*entry);
    if (!QFile::exists(file)) co_return std::nullopt;
    const QString text = decodeUtf8Strict(fileio::readAll(file));
    if (!decrypt) co_return text;
    if (entry->meta.hasNp && !npPassword) co_return std::nullopt;
    try {
        auto repo = currentStore();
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
